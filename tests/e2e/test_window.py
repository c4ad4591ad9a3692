#!/usr/bin/python3
"""End-to-end tests of the Mercavela window on a real X server.

The program runs on a private Xvfb with its own D-Bus session and AT-SPI
bus. Everything the tests see they read the way a screen reader does, through
AT-SPI (pyatspi); everything they do goes in as real input through the X
server (xdotool, XTEST). Closing a window sends WM_DELETE_WINDOW, exactly what
a window manager sends when the player clicks the close box.

Usage: test_window.py <path to mercavela> [unittest arguments]

Needs Debian's /usr/bin/python3 with python3-pyatspi, and xvfb, xdotool,
dbus, at-spi2-core, imagemagick (import) and libx11-6.
"""

import atexit
import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

EXECUTABLE = None

POLL_INTERVAL = 0.05  # seconds between two looks
DEADLINE = 20.0  # seconds until a condition counts as never met

WINDOW_GEOMETRY = (404, 121, 559, 335)  # x, y, width, height on the screen

FRESH_MARKET = ["Pfeffer  100", "Muskat  30", "Nelken  50", "Vanille  20", "Zimt  10"]
FRESH_CARGO = ["Pfeffer  0", "Muskat  0", "Nelken  0", "Vanille  0", "Zimt  0",
               "----------", "Geld: 1000"]
PORTS = ["Alexandria", "Tunesien", "Venedig", "Rom", "Barcelona"]

DIALOG_TITLE = "mercavela"
DIALOG_TAIL = ("\n\nPress OK to ignore and risk data corruption."
               "\nPress Cancel to kill the program.")

# What a leaked sanitizer report starts with; none may appear on stderr.
SANITIZER_MARKERS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                     "runtime error:", "SUMMARY: UndefinedBehaviorSanitizer")


# --------------------------------------------------------------------------
# Waiting


def wait_for(look, what, deadline=DEADLINE):
    """Calls look() every POLL_INTERVAL until it returns something true and
    returns that. Fails with what and the last answer (or the last error) when
    the deadline passes first."""
    end = time.monotonic() + deadline
    last = None
    while True:
        try:
            last = look()
            if last:
                return last
        except Exception as error:  # the UI may be rebuilding under us
            last = f"{type(error).__name__}: {error}"
        if time.monotonic() >= end:
            raise AssertionError(f"gave up after {deadline:.0f} s waiting for {what}; "
                                 f"last look: {last!r}")
        time.sleep(POLL_INTERVAL)


# --------------------------------------------------------------------------
# Processes: everything started here is in its own process group and ends
# with it, also when a test fails or the run is interrupted.

_started = []


def start_process(args, **kwargs):
    process = subprocess.Popen(args, start_new_session=True, **kwargs)
    _started.append(process)
    return process


def stop_process(process, grace=5.0):
    """Ends process and everything in its process group. The group is only
    signalled while its leader is not yet reaped, so its id cannot have been
    handed to anyone else."""
    if process not in _started:
        return
    _started.remove(process)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        if process.poll() is not None:
            return
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=grace)
            return
        except subprocess.TimeoutExpired:
            continue
    process.wait()


def stop_all():
    for process in reversed(list(_started)):
        stop_process(process, grace=2.0)


def _on_signal(signum, _frame):
    stop_all()
    os._exit(128 + signum)


atexit.register(stop_all)
for _sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    signal.signal(_sig, _on_signal)


# --------------------------------------------------------------------------
# The desktop: X server, D-Bus session and the accessibility bus.


def first_line(pipe):
    """The first line a starting server writes to pipe, or "" if it writes
    nothing before the deadline or ends."""
    ready, _, _ = select.select([pipe], [], [], DEADLINE)
    line = pipe.readline() if ready else ""
    return (line.decode() if isinstance(line, bytes) else line).strip()


class Desktop:
    def __init__(self):
        self.directory = tempfile.mkdtemp(prefix="mercavela-e2e-")
        self.runtime = os.path.join(self.directory, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.xvfb = None
        self.dbus = None
        self.env = None

    def start(self):
        try:
            self._start_x()
            self._start_dbus()
        except BaseException:
            self.stop()
            raise

    def _start_x(self):
        read_end, write_end = os.pipe()
        with open(os.path.join(self.directory, "xvfb.log"), "wb") as log:
            self.xvfb = start_process(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = first_line(pipe)  # the server writes it once it listens
        if not number:
            raise RuntimeError("Xvfb did not start; see xvfb.log")
        self.display = ":" + number

    def _start_dbus(self):
        # The session bus starts the accessibility bus launcher and the
        # registry on demand; they stay in the bus daemon's process group.
        self.dbus = start_process(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            env=dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime))
        address = first_line(self.dbus.stdout)
        self.dbus.stdout.close()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
                     "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "SESSION_MANAGER"):
            env.pop(name, None)
        env.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=address,
                   XDG_RUNTIME_DIR=self.runtime)
        self.env = env
        # pyatspi and xdotool read these from our own environment.
        os.environ.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=address,
                          XDG_RUNTIME_DIR=self.runtime)

    def stop(self):
        for process in (self.dbus, self.xvfb):
            if process is not None:
                stop_process(process)
        shutil.rmtree(self.directory, ignore_errors=True)


DESKTOP = None
atspi = None  # pyatspi, imported once the buses exist


def open_desktop(executable):
    """Starts the desktop the program runs on; pyatspi comes after it."""
    global DESKTOP, EXECUTABLE, atspi
    EXECUTABLE = os.path.abspath(executable)
    DESKTOP = Desktop()
    DESKTOP.start()
    import pyatspi
    atspi = pyatspi


def setUpModule():
    open_desktop(EXECUTABLE)


def tearDownModule():
    if DESKTOP is not None:
        DESKTOP.stop()


# --------------------------------------------------------------------------
# Input through the X server


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True,
                          text=True, timeout=DEADLINE).stdout


def click_at(x, y):
    xdotool("mousemove", "--sync", x, y, "click", "1")


def centre(extents):
    x, y, width, height = extents
    return x + width // 2, y + height // 2


def click(extents):
    click_at(*centre(extents))


def keys(*names):
    xdotool("key", "--clearmodifiers", *names)


def type_text(text):
    xdotool("type", "--delay", "20", text)


def x_windows(pid, title):
    """The visible X windows of process pid named exactly title."""
    # xdotool matches names case-insensitively, so it only narrows the search.
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid),
                             "--name", f"^{title}$"], capture_output=True, text=True,
                            timeout=DEADLINE)
    windows = [int(line) for line in result.stdout.split()]
    return [window for window in windows
            if xdotool("getwindowname", window).rstrip("\n") == title]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def close_window(window):
    """Asks window to close the way a window manager does: a WM_PROTOCOLS
    client message carrying WM_DELETE_WINDOW."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(_XEvent)]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(os.environ["DISPLAY"].encode())
    if not display:
        raise RuntimeError("cannot open the X display")
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            raise RuntimeError("XSendEvent failed")
        xlib.XSync(display, 0)
    finally:
        xlib.XCloseDisplay(display)


def screen_pixels(extents):
    """The RGB pixels of a screen rectangle, row by row."""
    x, y, width, height = extents
    ppm = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                          "-depth", "8", "ppm:-"], check=True, capture_output=True,
                         timeout=DEADLINE).stdout
    # P6 header: magic, width, height, maximum value, one whitespace byte.
    fields, position = [], 0
    while len(fields) < 4:
        while ppm[position:position + 1].isspace():
            position += 1
        start = position
        while not ppm[position:position + 1].isspace():
            position += 1
        fields.append(ppm[start:position])
    data = ppm[position + 1:]
    if fields[0] != b"P6" or int(fields[1]) * int(fields[2]) * 3 != len(data):
        raise RuntimeError(f"unexpected screen grab {fields!r}")
    return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]


# --------------------------------------------------------------------------
# Reading the screen the way a screen reader does


def states(accessible):
    return accessible.getState()


def extents(accessible):
    box = accessible.queryComponent().getExtents(atspi.DESKTOP_COORDS)
    return (box.x, box.y, box.width, box.height)


class ListView:
    def __init__(self, accessible):
        self.accessible = accessible
        self.items = list(accessible)

    def texts(self):
        return [item.name for item in self.items]

    def selected(self):
        return [item.name for item in self.items if states(item).contains(atspi.STATE_SELECTED)]

    def item(self, text):
        for item in self.items:
            if item.name == text:
                return item
        raise LookupError(f"no entry {text!r} in {self.accessible.name!r}: {self.texts()}")


class Screen:
    """One reading of the program's windows."""

    def __init__(self, application):
        self.window = None
        self.dialogs = []
        for top in application:
            role = top.getRole()
            if role in (atspi.ROLE_ALERT, atspi.ROLE_DIALOG):
                self.dialogs.append(top)
            elif top.name == "Mercavela":
                self.window = top
        if self.window is None:
            raise LookupError("the window is not there")
        self.lists, self.buttons, self.labels, self.texts = {}, {}, [], {}
        for child in self.window:
            role = child.getRole()
            if role == atspi.ROLE_LIST:
                self.lists[child.name] = ListView(child)
            elif role == atspi.ROLE_PUSH_BUTTON:
                self.buttons[child.name] = child
            elif role == atspi.ROLE_LABEL:
                self.labels.append(child)
            elif role == atspi.ROLE_TEXT:
                self.texts[child.name] = child

    market = property(lambda self: self.lists["Marktplatz"])
    cargo = property(lambda self: self.lists["Laderaum"])
    ports = property(lambda self: self.lists["Zielhafen"])

    @property
    def quantity_box(self):
        return self.texts["Menge"]

    @property
    def quantity(self):
        return self.quantity_box.queryText().getText(0, -1)

    @property
    def port_label(self):
        matches = [label for label in self.labels if label.description == "Aktueller Hafen"]
        if len(matches) != 1:
            raise LookupError(f"{len(matches)} labels describe the current port")
        return matches[0].name

    def game(self):
        """Everything the player can read about the game, selections included."""
        return {
            "market": self.market.texts(), "market selected": self.market.selected(),
            "cargo": self.cargo.texts(), "cargo selected": self.cargo.selected(),
            "ports": self.ports.texts(), "ports selected": self.ports.selected(),
            "quantity": self.quantity, "port": self.port_label,
        }


class Dialog:
    def __init__(self, accessible):
        self.accessible = accessible
        self.title = accessible.name
        self.labels, self.buttons, self.images = [], [], []
        self._collect(accessible)

    def _collect(self, parent):
        for child in parent:
            role = child.getRole()
            if role == atspi.ROLE_LABEL:
                self.labels.append(child)
            elif role == atspi.ROLE_PUSH_BUTTON:
                self.buttons.append(child)
            elif role in (atspi.ROLE_IMAGE, atspi.ROLE_ICON):
                self.images.append(child)
            else:
                self._collect(child)

    def button(self, text):
        return next(button for button in self.buttons if button.name == text)


# --------------------------------------------------------------------------
# One run of the program


class Program:
    """One run of the program, up with its window. on_start gets the process
    the moment it exists, to arrange its end."""

    def __init__(self, name, on_start):
        self.log = os.path.join(DESKTOP.directory, f"{name}.stderr")
        env = dict(DESKTOP.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        # Sanitizer builds: every report fails the run, leaks included.
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
        env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        with open(self.log, "wb") as stderr:
            self.process = start_process([EXECUTABLE], env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=stderr)
        on_start(self.process)
        self.application = wait_for(self._find_application, "the program on the AT-SPI bus")
        # Read what is there now, never what libatspi remembers from before.
        self.application.setCacheMask(atspi.cache.NONE)
        self.screen()  # the window with its lists is up

    def _find_application(self):
        self.check_running()
        for application in atspi.Registry.getDesktop(0):
            try:
                if application.get_process_id() == self.process.pid:
                    return application
            except Exception:
                pass  # a program that just ended
        return None

    def check_running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the program ended with {self.process.returncode}:\n"
                                 f"{self.stderr()}")

    def stderr(self):
        with open(self.log, errors="replace") as log:
            return log.read()

    def read(self):
        """A fresh Screen; raises while the window is not readable."""
        self.check_running()
        self.application.clearCache()
        screen = Screen(self.application)
        if len(screen.market.items) != 5 or len(screen.cargo.items) != 7:
            raise LookupError("the lists are being filled")
        return screen

    def screen(self, condition=lambda screen: True, what="the window"):
        """Waits until condition holds for a reading and returns that reading."""
        def look():
            screen = self.read()
            return screen if condition(screen) else None
        return wait_for(look, what)

    def dialog(self):
        screen = self.screen(lambda s: len(s.dialogs) == 1 and Dialog(s.dialogs[0]).buttons,
                             "the error dialog")
        return Dialog(screen.dialogs[0])

    def select(self, list_name, entry):
        """Clicks entry in the list named list_name and waits for it to be selected."""
        click(extents(self.read().lists[list_name].item(entry)))
        return self.screen(lambda s: s.lists[list_name].selected() == [entry],
                           f"{entry!r} selected in {list_name!r}")

    def replace_quantity(self, text):
        """Clicks into the quantity box, selects all of it and types text over it."""
        click(extents(self.read().quantity_box))
        self.screen(lambda s: states(s.quantity_box).contains(atspi.STATE_FOCUSED),
                    "focus in the quantity box")
        keys("ctrl+a")
        if text:
            type_text(text)
        else:
            keys("BackSpace")
        return self.screen(lambda s: s.quantity == text, f"the quantity box showing {text!r}")

    def press(self, button):
        click(extents(self.read().buttons[button]))

    def wait_for_exit(self):
        code = wait_for(lambda: self.process.poll() is not None and (self.process.returncode,),
                        "the program to end")[0]
        return code

    def main_x_window(self):
        windows = wait_for(lambda: x_windows(self.process.pid, "Mercavela"),
                           "the window on the X server")
        assert len(windows) == 1, windows
        return windows[0]


# --------------------------------------------------------------------------
# The tests


class WindowTest(unittest.TestCase):
    maxDiff = None

    def start(self):
        name = self.id().rsplit(".", 1)[-1]
        return Program(name, lambda process: self.addCleanup(stop_process, process))

    def assertNoSanitizerReport(self, program):
        log = program.stderr()
        for marker in SANITIZER_MARKERS:
            self.assertNotIn(marker, log, f"sanitizer report on stderr:\n{log}")

    def assertEnded(self, program):
        code = program.wait_for_exit()
        self.assertEqual(code, 0, f"exit code {code}; stderr:\n{program.stderr()}")
        self.assertNoSanitizerReport(program)

    # (a)
    def test_fresh_game(self):
        program = self.start()
        screen = program.read()
        self.assertEqual(extents(screen.window), WINDOW_GEOMETRY)
        self.assertEqual(screen.game(), {
            "market": FRESH_MARKET, "market selected": [],
            "cargo": FRESH_CARGO, "cargo selected": [],
            "ports": PORTS, "ports selected": [],
            "quantity": "0", "port": "Alexandria",
        })
        self.assertEqual(sorted(screen.buttons),
                         sorted(["kaufen >>>", "<<< verkaufen", "weitersegeln"]))
        self.assertEqual(screen.dialogs, [])
        # The X server agrees on where the window is and how big it is.
        geometry = xdotool("getwindowgeometry", program.main_x_window())
        self.assertIn("Position: 404,121", geometry)
        self.assertIn("Geometry: 559x335", geometry)
        # An empty corner of the client area is white.
        x, y, width, height = WINDOW_GEOMETRY
        corner = screen_pixels((x + width - 30, y + height - 20, 20, 10))
        self.assertEqual(set(corner), {(255, 255, 255)})

    # (b)
    def test_buying_cinnamon_with_all_the_money(self):
        program = self.start()
        program.select("Marktplatz", "Zimt  10")
        program.screen(lambda s: s.quantity == "100", "the affordable quantity 100")

        program.press("kaufen >>>")
        screen = program.screen(lambda s: "Zimt  100" in s.cargo.texts(), "the cinnamon aboard")
        self.assertEqual(screen.cargo.texts(), ["Pfeffer  0", "Muskat  0", "Nelken  0",
                                                "Vanille  0", "Zimt  100", "----------",
                                                "Geld: 0"])
        self.assertEqual(screen.market.texts(), FRESH_MARKET)
        self.assertEqual(screen.market.selected(), [])
        self.assertEqual(screen.cargo.selected(), [])
        self.assertEqual(screen.port_label, "Alexandria")
        self.assertEqual(screen.dialogs, [])

    # (c), (d), (f), (g): the error dialog and each way of answering it.
    def test_invalid_quantity_dialog(self):
        cases = [
            # quantity text, how the player answers, whether the game goes on
            ("abc", "click OK", True),
            ("abc", "Return", True),
            ("", "click OK", True),
            ("abc", "click Cancel", False),
            ("abc", "Escape", False),
            ("abc", "close the dialog", False),
            ("", "Escape", False),
        ]
        for text, answer, goes_on in cases:
            with self.subTest(quantity=text, answer=answer):
                program = self.start()
                try:
                    self.check_invalid_quantity(program, text, answer, goes_on)
                finally:
                    stop_process(program.process)

    def check_invalid_quantity(self, program, text, answer, goes_on):
        program.select("Marktplatz", "Zimt  10")
        program.select("Zielhafen", "Venedig")
        before = program.replace_quantity(text).game()
        self.assertEqual(before["market selected"], ["Zimt  10"])

        program.press("kaufen >>>")
        dialog = program.dialog()
        self.assertEqual(dialog.title, DIALOG_TITLE)
        self.assertEqual([label.name for label in dialog.labels],
                         [f'"{text}" is an invalid integer.' + DIALOG_TAIL])
        self.assertEqual([button.name for button in dialog.buttons], ["OK", "Cancel"])
        ok, cancel = dialog.button("OK"), dialog.button("Cancel")
        self.assertTrue(states(ok).contains(atspi.STATE_IS_DEFAULT), "OK is the default")
        self.assertFalse(states(cancel).contains(atspi.STATE_IS_DEFAULT))
        self.assertLess(extents(ok)[0], extents(cancel)[0], "OK comes before Cancel")
        self.assertEqual(len(x_windows(program.process.pid, DIALOG_TITLE)), 1,
                         "one dialog window titled 'mercavela' on the X server")
        # The error icon: a red sign.
        self.assertEqual(len(dialog.images), 1)
        pixels = screen_pixels(extents(dialog.images[0]))
        red = sum(1 for r, g, b in pixels if r >= 200 and g <= 80 and b <= 80)
        self.assertGreater(red, len(pixels) // 4, "the dialog's icon is the red error sign")

        # The dialog is modal: a click on the market while it is up must reach
        # nothing. X delivers it before the answer, so once the dialog is gone
        # any effect it had would show.
        dialog_box = extents(dialog.accessible)
        pepper = extents(program.read().market.item("Pfeffer  100"))
        outside = (pepper[0] + 10, pepper[1] + pepper[3] // 2)
        self.assertFalse(dialog_box[0] <= outside[0] < dialog_box[0] + dialog_box[2] and
                         dialog_box[1] <= outside[1] < dialog_box[1] + dialog_box[3])
        click_at(*outside)

        if answer.startswith("click "):
            click(extents(dialog.button(answer.removeprefix("click "))))
        elif answer == "close the dialog":
            [window] = x_windows(program.process.pid, DIALOG_TITLE)
            close_window(window)
        else:
            # Keys go to the window that has the focus; with no window manager
            # that may follow the pointer, so it rests on the dialog.
            xdotool("mousemove", "--sync", *centre(extents(dialog.labels[0])))
            keys(answer)

        if goes_on:
            after = program.screen(lambda s: not s.dialogs, "the dialog to close")
            self.assertEqual(after.game(), before)
            self.assertNoSanitizerReport(program)
        else:
            self.assertEnded(program)

    # (e)
    def test_closing_the_window_ends_the_program(self):
        program = self.start()
        close_window(program.main_x_window())
        self.assertEnded(program)


def main():
    global EXECUTABLE
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} <path to mercavela> [unittest arguments]")
    EXECUTABLE = os.path.abspath(sys.argv[1])
    if not os.access(EXECUTABLE, os.X_OK):
        sys.exit(f"{EXECUTABLE} is not an executable")
    # Our own warnings stay visible; pyatspi's deprecations of libatspi calls
    # and gi's import machinery are not ours to fix.
    warnings.simplefilter("default")
    warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")
    warnings.filterwarnings("ignore", category=ImportWarning)
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2, warnings=False)


if __name__ == "__main__":
    main()
