#!/usr/bin/python3
"""End-to-end tests of the Mercavela window on a Wayland compositor.

The program runs natively on Wayland (Qt's wayland platform plugin) on a
private headless weston, with its own XDG_RUNTIME_DIR, D-Bus session and
AT-SPI bus, and no DISPLAY, so it has no X server to fall back to. Wayland
gives a test no way to send input into another program's window, so the tests
play entirely through AT-SPI, as an assistive technology does: list entries
are picked with their action, the quantity box is set through its editable
text, buttons are pressed with their action, and everything is read back
through AT-SPI.

The compositor places windows itself, so where the window opens is not
checked here; its size is.

Usage: test_wayland.py <path to mercavela> [unittest arguments]

Needs Debian's /usr/bin/python3 with python3-pyatspi, and weston, qt6-wayland,
dbus, at-spi2-core and imagemagick (convert).
"""

import glob
import os
import shutil
import socket
import subprocess
import tempfile

import harness
from harness import DIALOG_TAIL, DIALOG_TITLE, FRESH_CARGO, FRESH_MARKET, PORTS

EXECUTABLE = None
DESKTOP = None

LSAN_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "wayland-lsan.supp")

SCREEN_SIZE = (1024, 768)
WINDOW_SIZE = (559, 335)  # width, height of the client area

# The program's price source starts from the same seed every run.
FIRST_DRAW_MARKET = ["Pfeffer, Preis 104", "Muskat, Preis 22", "Nelken, Preis 127",
                     "Vanille, Preis 395", "Zimt, Preis 204"]


# No panel and a dark background, so the only white on the screen is the
# window's client area.
WESTON_INI = """\
[core]
idle-time=0

[shell]
panel-position=none
background-color=0xff204060
"""

# Variables of the caller's own session that would lead the program, or
# pyatspi, to another display or bus than the private ones.
FOREIGN = ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "AT_SPI_BUS_ADDRESS",
           "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
           "QT_WAYLAND_SHELL_INTEGRATION", "QT_WAYLAND_DECORATION", "QT_SCALE_FACTOR",
           "QT_SCREEN_SCALE_FACTORS", "SESSION_MANAGER", "GTK_THEME")


# --------------------------------------------------------------------------
# The desktop: a headless weston, a D-Bus session and the accessibility bus.


class WaylandDesktop:
    """A private headless weston with a D-Bus session bus; env is the
    environment a program on it gets. It has the harness's desktop interface:
    directory, env, stop() and close()."""

    SOCKET = "mercavela-wayland"

    def __init__(self):
        self.directory = tempfile.mkdtemp(prefix="mercavela-wayland-")
        self.runtime = os.path.join(self.directory, "runtime")
        os.mkdir(self.runtime)
        os.chmod(self.runtime, 0o700)  # whatever the umask says
        self.weston = None
        self.dbus = None
        self.bus_address = None
        self.env = None

    def start(self):
        try:
            self._start_weston()
            self._start_dbus()
        except BaseException:
            self.stop()
            raise

    def _base_env(self):
        env = {name: value for name, value in os.environ.items() if name not in FOREIGN}
        env.update(XDG_RUNTIME_DIR=self.runtime)
        return env

    def _start_weston(self):
        config = os.path.join(self.directory, "weston.ini")
        with open(config, "w") as ini:
            ini.write(WESTON_INI)
        self.log = os.path.join(self.directory, "weston.log")
        width, height = SCREEN_SIZE
        with open(os.path.join(self.directory, "weston.stderr"), "wb") as stderr:
            # The pixman renderer draws into memory, so screenshots show the
            # window; --debug lets weston-screenshooter take them.
            self.weston = harness.start_process(
                ["weston", "--backend=headless-backend.so", f"--socket={self.SOCKET}",
                 "--idle-time=0", f"--config={config}", "--use-pixman", "--debug",
                 f"--width={width}", f"--height={height}", f"--log={self.log}"],
                env=self._base_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=stderr)
        harness.wait_for(self._weston_listens, "weston to listen on its socket")

    def _weston_listens(self):
        if self.weston.poll() is not None:
            raise RuntimeError(f"weston ended with {self.weston.returncode}:\n"
                               f"{self.weston_log()}")
        path = os.path.join(self.runtime, self.SOCKET)
        if not os.path.exists(path):
            return False
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            probe.connect(path)
        return True

    def weston_log(self):
        try:
            with open(self.log, errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return "(no log)"

    def _start_dbus(self):
        # The session bus starts the accessibility bus launcher and the
        # registry on demand; they stay in the bus daemon's process group.
        self.dbus = harness.start_process(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self._base_env())
        address = harness.first_line(self.dbus.stdout)
        self.dbus.stdout.close()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        self.bus_address = address
        self.env = dict(self._base_env(), WAYLAND_DISPLAY=self.SOCKET,
                        DBUS_SESSION_BUS_ADDRESS=address)

    def screenshot(self):
        """A PNG of the whole output, taken by weston-screenshooter; its path."""
        shots = tempfile.mkdtemp(prefix="shot-", dir=self.directory)
        subprocess.run(["weston-screenshooter"], cwd=shots, env=self.env, check=True,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=harness.DEADLINE)
        [picture] = glob.glob(os.path.join(shots, "*.png"))
        return picture

    def stop(self):
        for process in (self.dbus, self.weston):
            if process is not None:
                harness.stop_process(process)
        shutil.rmtree(self.directory, ignore_errors=True)

    def close(self):
        """Ends every program still running, then the desktop itself."""
        harness.stop_all()
        self.stop()


def open_wayland_desktop():
    """Starts the Wayland desktop and points this process's AT-SPI client at
    its bus; pyatspi is imported once the buses exist."""
    harness.install_cleanup()
    desktop = WaylandDesktop()
    desktop.start()
    try:
        for name in FOREIGN:
            os.environ.pop(name, None)
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=desktop.bus_address,
                          XDG_RUNTIME_DIR=desktop.runtime)
        import pyatspi
    except BaseException:
        desktop.close()
        raise
    harness.atspi = pyatspi
    return desktop


def white_area(picture):
    """The bounding box of the pure white pixels of picture, as
    (width, height, x, y)."""
    box = subprocess.run(["convert", picture, "-fill", "black", "+opaque", "white",
                          "-format", "%@", "info:"],
                         check=True, capture_output=True, text=True,
                         timeout=harness.DEADLINE).stdout.strip()
    size, x, y = box.split("+")
    width, height = size.split("x")
    return int(width), int(height), int(x), int(y)


# --------------------------------------------------------------------------
# Playing through AT-SPI


def do_action(accessible, name):
    """Runs the action called name of accessible."""
    action = accessible.queryAction()
    names = [action.getName(index) for index in range(action.nActions)]
    if name not in names:
        raise LookupError(f"{accessible.name!r} has no action {name!r}: {names}")
    if not action.doAction(names.index(name)):
        raise RuntimeError(f"{accessible.name!r} refused its action {name!r}")


class WaylandProgram(harness.Program):
    """One run of the program on the Wayland desktop, played through AT-SPI."""

    def __init__(self, desktop, executable, name, on_start):
        # Sanitizer builds: Qt's wayland client leaks its globals' proxies
        # at exit; see the suppression file.
        lsan = ":".join(filter(None, [os.environ.get("LSAN_OPTIONS"),
                                      f"suppressions={LSAN_SUPPRESSIONS}",
                                      "print_suppressions=0"]))
        super().__init__(desktop, executable, name, on_start,
                         env={"QT_QPA_PLATFORM": "wayland", "LSAN_OPTIONS": lsan})

    def select(self, list_name, entry):
        """Selects entry in the list named list_name through the entry's own
        action and waits for it to be selected."""
        do_action(self.read().lists[list_name].item(entry), "Toggle")
        return self.screen(lambda s: s.lists[list_name].selected() == [entry],
                           f"{entry!r} selected in {list_name!r}")

    def replace_quantity(self, text):
        """Sets the quantity box's text as a whole."""
        box = self.read().quantity_box.queryEditableText()
        if not box.setTextContents(text):
            raise RuntimeError(f"the quantity box refused {text!r}")
        return self.screen(lambda s: s.quantity == text, f"the quantity box showing {text!r}")

    def press(self, button):
        do_action(self.read().buttons[button], "Press")

    def loaded_libraries(self):
        with open(f"/proc/{self.process.pid}/maps") as maps:
            return {os.path.basename(line.split()[-1]) for line in maps
                    if "/" in line}

    def environment(self):
        with open(f"/proc/{self.process.pid}/environ", "rb") as environ:
            pairs = [entry.split(b"=", 1) for entry in environ.read().split(b"\0") if entry]
        return {name.decode(): value.decode(errors="replace") for name, value in pairs}


# --------------------------------------------------------------------------
# The tests


def setUpModule():
    global DESKTOP
    DESKTOP = open_wayland_desktop()


def tearDownModule():
    if DESKTOP is not None:
        DESKTOP.close()


class WaylandTest(harness.ProgramTest):
    def start(self):
        name = self.id().rsplit(".", 1)[-1]
        program = WaylandProgram(DESKTOP, EXECUTABLE, name,
                                 lambda process: self.addCleanup(harness.stop_process, process))
        self.assertOnWayland(program)
        return program

    def assertOnWayland(self, program):
        """The program runs on Qt's wayland plugin and could not reach an X
        server even if it tried."""
        environment = program.environment()
        self.assertNotIn("DISPLAY", environment)
        self.assertEqual(environment.get("WAYLAND_DISPLAY"), WaylandDesktop.SOCKET)
        libraries = program.loaded_libraries()
        self.assertIn("libqwayland-generic.so", libraries, "Qt's wayland platform plugin")
        x11_qpa = [name for name in libraries
                   if name == "libqxcb.so" or name.startswith("libQt6XcbQpa.so")]
        self.assertEqual(x11_qpa, [], "Qt's X11 platform plugin is loaded")

    def assertGameBecomes(self, program, expected):
        """Waits until the game reads as expected, with no dialog up, and
        fails with the difference if it never does.

        A button's action clicks it a moment later, and a reading holds the
        list entries it found while their texts are fetched later: an entry
        the click has since replaced reads as "". So the whole reading must
        match at once, never one part and then the rest."""
        try:
            program.screen(lambda s: not s.dialogs and s.game() == expected,
                           "the game to read as expected")
            return
        except AssertionError as timeout:
            never = timeout
        self.assertEqual(program.read().game(), expected)  # fails with the difference
        raise never

    def test_fresh_game_shows_the_start_of_play(self):
        program = self.start()
        screen = program.read()
        self.assertFreshGame(screen)
        self.assertEqual(harness.extents(screen.window)[2:], WINDOW_SIZE)

        # On the compositor's own picture of the screen, the window's white
        # client area has the window's size.
        def shot():
            picture = DESKTOP.screenshot()
            return picture if white_area(picture)[:2] == WINDOW_SIZE else None
        picture = harness.wait_for(shot, f"a white {WINDOW_SIZE} window on the screenshot")
        keep = os.environ.get("MERCAVELA_WAYLAND_SCREENSHOT")
        if keep:
            shutil.copyfile(picture, keep)

    def test_selecting_a_good_suggests_what_the_money_buys(self):
        program = self.start()
        program.select("Marktplatz", "Zimt, Preis 10")
        program.screen(lambda s: s.quantity == "100", "the affordable quantity 100")

        program.press("kaufen")
        self.assertGameBecomes(program, {
            "market": FRESH_MARKET, "market selected": [],
            "cargo": [*FRESH_CARGO[:4], "Zimt, 100 Einheiten", "Trennlinie", "Geld 0"],
            "cargo selected": [],
            "ports": PORTS, "ports selected": [],
            "quantity": "100", "port": "Alexandria",
        })

    def test_sailing_shows_the_port_and_new_prices(self):
        program = self.start()
        program.select("Zielhafen", "Venedig")
        program.press("weitersegeln")
        self.assertGameBecomes(program, {
            "market": FIRST_DRAW_MARKET, "market selected": [],
            "cargo": FRESH_CARGO, "cargo selected": [],
            "ports": PORTS, "ports selected": ["Venedig"],
            "quantity": "0", "port": "Venedig",
        })

    def test_refused_quantity_asks_and_the_answer_decides(self):
        cases = [
            # quantity text, the button that answers, whether the game goes on
            ("abc", "OK", True),
            ("", "OK", True),
            ("abc", "Cancel", False),
        ]
        self.run_cases(cases, self.check_refused_quantity)

    def check_refused_quantity(self, program, text, answer, goes_on):
        program.select("Marktplatz", "Zimt, Preis 10")
        program.select("Zielhafen", "Venedig")
        before = program.replace_quantity(text).game()
        self.assertEqual(before["market selected"], ["Zimt, Preis 10"])

        program.press("kaufen")
        dialog = program.dialog()
        self.assertEqual(dialog.title, DIALOG_TITLE)
        self.assertEqual([label.name for label in dialog.labels],
                         [f'"{text}" is an invalid integer.' + DIALOG_TAIL])
        self.assertEqual([button.name for button in dialog.buttons], ["OK", "Cancel"])
        self.assertTrue(harness.states(dialog.button("OK")).contains(
            harness.atspi.STATE_IS_DEFAULT), "OK is the default")

        do_action(dialog.button(answer), "Press")
        if goes_on:
            program.screen(lambda s: not s.dialogs, "the dialog to close")
            # The handler is done once its dialog has gone; read afresh.
            self.assertEqual(program.read().game(), before)
            self.assertNoSanitizerReport(program)
        else:
            self.assertEnded(program)


if __name__ == "__main__":
    EXECUTABLE = harness.executable_argument()
    harness.run_tests()
