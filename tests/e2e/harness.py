"""Drives the Mercavela window on a private desktop, for the end-to-end
tests and the screenshot script.

A desktop is a private display server with its own D-Bus session and AT-SPI
bus: Xvfb alone (X11Desktop), Xvfb under Openbox (OpenboxDesktop), Xvfb with
the Orca screen reader (ScreenReaderDesktop) or a headless weston
(WaylandDesktop). Everything a caller sees it reads the way a
screen reader does, through AT-SPI (pyatspi); on X11 everything it does goes
in as real input through the X server (xdotool, XTEST). Closing a window
sends WM_DELETE_WINDOW, exactly what a window manager sends when the player
clicks the close box.

Importing this module starts nothing, registers nothing and changes no
environment; open_desktop() does all of that, and imports pyatspi once the
buses it talks to exist.

Needs Debian's /usr/bin/python3 with python3-pyatspi, and dbus, at-spi2-core,
imagemagick and libx11-6; on X11 xvfb, xdotool and x11-utils (xprop), under
a window manager openbox, with a screen reader orca, on Wayland weston and
qt6-wayland.
"""

import atexit
import collections
import configparser
import ctypes
import ctypes.util
import glob
import os
import re
import select
import shlex
import shutil
import signal
import socket
import subprocess
import tempfile
import sys
import time
import unittest
import warnings

POLL_INTERVAL = 0.05  # seconds between two looks
DEADLINE = 20.0  # seconds until a condition counts as never met

# What a fresh game's entries say through AT-SPI (their accessible texts;
# the lists show "Pfeffer  100", "----------", "Geld: 1000"), and the error
# dialog's title.
FRESH_MARKET = ["Pfeffer, Preis 100", "Muskat, Preis 30", "Nelken, Preis 50", "Vanille, Preis 20",
                "Zimt, Preis 10"]
FRESH_CARGO = ["Pfeffer, 0 Einheiten", "Muskat, 0 Einheiten", "Nelken, 0 Einheiten",
               "Vanille, 0 Einheiten", "Zimt, 0 Einheiten", "Trennlinie", "Geld 1000"]
PORTS = ["Alexandria", "Tunesien", "Venedig", "Rom", "Barcelona"]

DIALOG_TITLE = "mercavela"

# What a leaked sanitizer report starts with; none may appear on stderr.
SANITIZER_MARKERS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                     "runtime error:", "SUMMARY: UndefinedBehaviorSanitizer")

atspi = None  # pyatspi, imported by open_desktop once the buses exist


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
# with it, also when a test fails or the run is interrupted (once
# open_desktop has arranged that).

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


_cleanup_installed = False


def install_cleanup():
    """From here on, leaving Python or being told to stop ends everything
    started here."""
    global _cleanup_installed
    if _cleanup_installed:
        return
    _cleanup_installed = True
    atexit.register(stop_all)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, _on_signal)


# --------------------------------------------------------------------------
# Desktops. Each kind is a private display server with its own runtime
# directory, D-Bus session bus and accessibility bus, plus the session
# programs the kind adds (a window manager, a screen reader). Every kind
# starts with start() and ends with close(), or as a context manager; a
# test names only the kind it needs (ProgramTest.DESKTOP).

SCREEN_SIZE = (1024, 768)  # width, height unless a test asks for another

# Variables of the caller's own session that would lead a program, or this
# process, to another display, bus, look or scale than the desktop's own.
FOREIGN = ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "AT_SPI_BUS_ADDRESS",
           "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
           "QT_WAYLAND_SHELL_INTEGRATION", "QT_WAYLAND_DECORATION", "QT_SCALE_FACTOR",
           "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "SESSION_MANAGER", "GTK_THEME")

E2E_DIRECTORY = os.path.dirname(os.path.abspath(__file__))


def first_line(pipe):
    """The first line a starting server writes to pipe, or "" if it writes
    nothing before the deadline or ends."""
    ready, _, _ = select.select([pipe], [], [], DEADLINE)
    line = pipe.readline() if ready else ""
    return (line.decode() if isinstance(line, bytes) else line).strip()


class Desktop:
    """What every kind of desktop shares. A kind gives its display server
    (_start_display) and may add session programs (_start_session), which
    start once the buses are up. directory holds the logs; env is the
    environment a program on the desktop gets, program_env() what it adds on
    top of that."""

    platform = None  # Qt's platform plugin for programs on this desktop

    def __init__(self, screen=SCREEN_SIZE):
        self.screen = screen
        self.directory = tempfile.mkdtemp(prefix="mercavela-e2e-")
        self.runtime = os.path.join(self.directory, "runtime")
        os.mkdir(self.runtime)
        os.chmod(self.runtime, 0o700)  # whatever the umask says
        self.processes = []  # the desktop's own, in the order they started
        self.display_env = {}  # what a client needs to reach the display
        self.bus_address = None
        self.env = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_exception):
        self.close()

    def start(self):
        if self.env is not None:
            return
        try:
            self.display_env = self._start_display()
            self._start_bus()
            self._start_session()
        except BaseException:
            self.stop()
            raise

    def _start_display(self):
        """Starts the display server; returns the variables that reach it."""
        raise NotImplementedError

    def _start_session(self):
        """Starts what runs on the desktop besides the programs under test."""

    def _start(self, args, **kwargs):
        process = start_process(args, **kwargs)
        self.processes.append(process)
        return process

    def base_env(self):
        """The caller's environment without its own session, on this
        desktop's display and runtime directory."""
        env = {name: value for name, value in os.environ.items() if name not in FOREIGN}
        env.update(self.display_env, XDG_RUNTIME_DIR=self.runtime)
        return env

    def _start_bus(self):
        # The session bus starts the accessibility bus launcher and the
        # registry on demand; they stay in the bus daemon's process group.
        dbus = self._start(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.base_env())
        address = first_line(dbus.stdout)
        dbus.stdout.close()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        self.bus_address = address
        self.env = dict(self.base_env(), DBUS_SESSION_BUS_ADDRESS=address)

    def program_env(self):
        """What a program on this desktop gets on top of env."""
        return {"QT_QPA_PLATFORM": self.platform}

    def stop(self):
        """Ends the desktop's own processes, the last started first."""
        for process in reversed(self.processes):
            stop_process(process)
        self.processes.clear()
        self.env = None
        shutil.rmtree(self.directory, ignore_errors=True)

    def close(self):
        """Ends every program still running, then the desktop itself."""
        stop_all()
        self.stop()


class X11Desktop(Desktop):
    """A private Xvfb and nothing else on it: no window manager, so a window
    opens exactly where it asks to and has no frame."""

    platform = "xcb"

    def _start_display(self):
        width, height = self.screen
        read_end, write_end = os.pipe()
        with open(os.path.join(self.directory, "xvfb.log"), "wb") as log:
            self._start(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                         f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
                        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = first_line(pipe)  # the server writes it once it listens
        if not number:
            raise RuntimeError("Xvfb did not start; see xvfb.log")
        self.display = ":" + number
        return {"DISPLAY": self.display}


class OpenboxDesktop(X11Desktop):
    """Xvfb under Debian's Openbox with its stock configuration: windows get
    a frame and a title bar with a close button, and a window asking for a
    position is put there."""

    def _start_session(self):
        # The caller's own Openbox configuration stays out of it.
        config = os.path.join(self.directory, "config")
        os.mkdir(config)
        with open(os.path.join(self.directory, "openbox.log"), "wb") as log:
            self.window_manager = self._start(
                ["openbox", "--sm-disable"], env=dict(self.env, XDG_CONFIG_HOME=config),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
        wait_for(self._managing, "Openbox to manage the screen")

    def _managing(self):
        if self.window_manager.poll() is not None:
            raise RuntimeError(f"openbox ended with {self.window_manager.returncode}")
        check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                               capture_output=True, text=True, timeout=DEADLINE).stdout
        return "window id #" in check


class ScreenReaderDesktop(X11Desktop):
    """Xvfb with Debian's Orca screen reader, logging everything it would
    speak to a debug file. Speech goes nowhere: SPEECHD_ADDRESS names a
    socket that does not exist, so Orca runs without a speech server (a
    speech-dispatcher without an audio device can block it) and still logs
    each utterance.

    Orca writes its log through a buffer and flushes it only when it exits,
    which it does on the next input event after a signal; so transcript()
    ends Orca and reads the whole log. Until then wait_until_quiet() watches
    the log grow. Orca drops a queued event once a newer one of its kind
    comes from the same object, so a test waits after each key, as a player
    waits to hear what the key brought."""

    QUIET = 0.8  # seconds without a new line in Orca's log that count as Orca idle

    def _start_session(self):
        self.orca_log = os.path.join(self.directory, "orca.log")
        prefs = os.path.join(self.directory, "orca")
        os.mkdir(prefs)
        env = dict(self.env, HOME=self.directory,
                   SPEECHD_ADDRESS="unix_socket:" + os.path.join(self.directory, "no-speech"))
        with open(os.path.join(self.directory, "orca.out"), "wb") as out:
            self.orca = self._start(["orca", "--user-prefs", prefs, "--debug-file", self.orca_log],
                                    env=env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT)
        wait_for(self._orca_listens, "Orca listening on the accessibility bus")

    def _orca_listens(self):
        """Whether Orca has registered for focus events with the registry."""
        if self.orca.poll() is not None:
            raise RuntimeError(f"orca ended with {self.orca.returncode}")
        bus = subprocess.run(
            ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
             "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            env=self.env, capture_output=True, text=True, timeout=DEADLINE).stdout.strip()
        if not bus:
            return False
        events = subprocess.run(
            ["dbus-send", f"--bus={bus}", "--print-reply", "--dest=org.a11y.atspi.Registry",
             "/org/a11y/atspi/registry", "org.a11y.atspi.Registry.GetRegisteredEvents"],
            env=self.env, capture_output=True, text=True, timeout=DEADLINE).stdout
        return "focused" in events.lower()

    def wait_until_quiet(self):
        """Waits until Orca's log has not grown for QUIET seconds."""
        size, since = -1, time.monotonic()
        end = since + DEADLINE
        while time.monotonic() < end:
            time.sleep(0.1)
            now = os.path.getsize(self.orca_log) if os.path.exists(self.orca_log) else 0
            if now != size:
                size, since = now, time.monotonic()
            elif time.monotonic() - since >= self.QUIET:
                return
        raise AssertionError("Orca never fell quiet")

    def transcript(self):
        """Ends Orca and returns its log as records in order: ("key", name)
        for each key press it processed, ("speech", text) for each
        utterance."""
        os.kill(self.orca.pid, signal.SIGTERM)
        for _ in range(10):  # Orca acts on the signal at its next input event
            time.sleep(0.5)
            keys("shift")
            try:
                self.orca.wait(timeout=2)
                break
            except subprocess.TimeoutExpired:
                continue
        stop_process(self.orca)
        records = []
        with open(self.orca_log, errors="replace") as log:
            for line in log:
                if match := re.search(r"^vvvvv PROCESS ATSPI_KEY_PRESSED_EVENT: '([^']*)'", line):
                    records.append(("key", match.group(1)))
                elif match := re.search(r"SPEECH OUTPUT: '(.*)'", line):
                    records.append(("speech", match.group(1)))
        return records


# No panel and a dark background, so the only white on the screen is the
# window's client area.
WESTON_INI = """\
[core]
idle-time=0

[shell]
panel-position=none
background-color=0xff204060
"""


class WaylandDesktop(Desktop):
    """A private headless weston, with no X server a program could fall back
    to."""

    platform = "wayland"
    SOCKET = "mercavela-wayland"

    def _start_display(self):
        config = os.path.join(self.directory, "weston.ini")
        with open(config, "w") as ini:
            ini.write(WESTON_INI)
        self.log = os.path.join(self.directory, "weston.log")
        width, height = self.screen
        with open(os.path.join(self.directory, "weston.stderr"), "wb") as stderr:
            # The pixman renderer draws into memory, so screenshots show the
            # window; --debug lets weston-screenshooter take them. The log
            # records what every client asks of weston (the proto scope).
            self.weston = self._start(
                ["weston", "--backend=headless-backend.so", f"--socket={self.SOCKET}",
                 "--idle-time=0", f"--config={config}", "--use-pixman", "--debug",
                 "--logger-scopes=log,proto",
                 f"--width={width}", f"--height={height}", f"--log={self.log}"],
                env=self.base_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=stderr)
        wait_for(self._weston_listens, "weston to listen on its socket")
        return {"WAYLAND_DISPLAY": self.SOCKET}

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

    def app_ids(self, title):
        """The app ids that the top-level windows titled title have given
        weston so far, as its log records them."""
        # Weston 10 writes "client 0x5622 rq ...", weston 14 adds "(PID 42)".
        requests = re.findall(r"client (\w+)(?: \(PID \d+\))? rq (xdg_toplevel@\d+)\."
                              r"(set_title|set_app_id)\(\"(.*)\"\)$", self.weston_log(),
                              re.MULTILINE)
        titles = {(client, toplevel): text for client, toplevel, request, text in requests
                  if request == "set_title"}
        return [text for client, toplevel, request, text in requests
                if request == "set_app_id" and titles.get((client, toplevel)) == title]

    def screenshot(self):
        """A PNG of the whole output, taken by weston-screenshooter; its path."""
        shots = tempfile.mkdtemp(prefix="shot-", dir=self.directory)
        subprocess.run(["weston-screenshooter"], cwd=shots, env=self.env, check=True,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE)
        [picture] = glob.glob(os.path.join(shots, "*.png"))
        return picture


_opened = None  # the desktop this process reads AT-SPI from


def open_desktop(kind=X11Desktop, **options):
    """Starts a desktop of kind (made with options) and points this process
    at it: pyatspi, xdotool and ImageMagick read the display and the bus
    address from our own environment. pyatspi is imported here, once the
    buses exist. libatspi stays with the first accessibility bus it reached,
    so a process opens one desktop in its life."""
    global atspi, _opened
    if _opened is not None:
        raise RuntimeError("this process already opened a desktop and AT-SPI would keep "
                           "reading that one; run each desktop's tests in a process of "
                           "their own")
    install_cleanup()
    desktop = kind(**options)
    desktop.start()
    try:
        for name in FOREIGN:
            os.environ.pop(name, None)
        os.environ.update(desktop.display_env, DBUS_SESSION_BUS_ADDRESS=desktop.bus_address,
                          XDG_RUNTIME_DIR=desktop.runtime)
        import pyatspi
    except BaseException:
        desktop.close()
        raise
    atspi = pyatspi
    _opened = desktop
    return desktop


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


def park_pointer():
    """Moves the pointer to a corner of the screen away from every window,
    so no control shows its hover look. (xdotool's --sync would wait for a
    move that never comes when the pointer is there already.)"""
    xdotool("mousemove", 1000, 750)
    wait_for(lambda: "x:1000 y:750 " in xdotool("getmouselocation"),
             "the pointer in the corner")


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


# --------------------------------------------------------------------------
# Talking to the X server directly, through libX11


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
                ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


_IS_VIEWABLE = 2  # map_state of a window that is mapped and all of whose ancestors are
_xlib_library = None


def _xlib():
    global _xlib_library
    if _xlib_library is None:
        xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_long, ctypes.POINTER(_XEvent)]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xlib.XFree.argtypes = [ctypes.c_void_p]
        xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                    ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                    ctypes.POINTER(ctypes.c_uint)]
        xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                              ctypes.POINTER(_XWindowAttributes)]
        xlib.XTranslateCoordinates.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong)]
        _xlib_library = xlib
    return _xlib_library


class _XDisplay:
    """A connection to the X server of DISPLAY for the length of a with."""

    def __enter__(self):
        self.xlib = _xlib()
        self.display = self.xlib.XOpenDisplay(os.environ["DISPLAY"].encode())
        if not self.display:
            raise RuntimeError("cannot open the X display")
        return self

    def __exit__(self, *_exception):
        self.xlib.XCloseDisplay(self.display)

    def tree(self, window):
        """(root, parent, children) of window, the children bottom first."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.xlib.XQueryTree(self.display, window, ctypes.byref(root),
                                    ctypes.byref(parent), ctypes.byref(children),
                                    ctypes.byref(count)):
            raise RuntimeError(f"no window {window:#x}")
        listed = [children[index] for index in range(count.value)]
        if children:
            self.xlib.XFree(children)
        return root.value, parent.value, listed

    def box(self, window):
        """(x, y, width, height) of window on the screen, and whether it is
        viewable."""
        attributes = _XWindowAttributes()
        if not self.xlib.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            raise RuntimeError(f"no window {window:#x}")
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.xlib.XTranslateCoordinates(self.display, window, attributes.root, 0, 0,
                                        ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        return ((x.value, y.value, attributes.width, attributes.height),
                attributes.map_state == _IS_VIEWABLE)


def x_frame(window):
    """The window a window manager put window into (the top-level window
    holding it), or window itself when no window manager framed it."""
    with _XDisplay() as x:
        while True:
            root, parent, _ = x.tree(window)
            if parent == root:
                return window
            window = parent


def x_box(window):
    """(x, y, width, height) of window on the screen."""
    with _XDisplay() as x:
        return x.box(window)[0]


def x_viewable_boxes(window):
    """The boxes on the screen of window's viewable descendants, in no
    particular order."""
    with _XDisplay() as x:
        boxes, pending = [], [window]
        while pending:
            for child in x.tree(pending.pop())[2]:
                box, viewable = x.box(child)
                if viewable:
                    boxes.append(box)
                    pending.append(child)
        return boxes


def close_window(window):
    """Asks window to close the way a window manager does: a WM_PROTOCOLS
    client message carrying WM_DELETE_WINDOW."""
    with _XDisplay() as x:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x.xlib.XInternAtom(x.display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x.xlib.XInternAtom(x.display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x.xlib.XSendEvent(x.display, window, 0, 0, ctypes.byref(event)):
            raise RuntimeError("XSendEvent failed")
        x.xlib.XSync(x.display, 0)


def x_property(window, name):
    """What xprop prints for the property name of window."""
    return subprocess.run(["xprop", "-id", str(window), name], check=True,
                          capture_output=True, text=True, timeout=DEADLINE).stdout


# --------------------------------------------------------------------------
# Colours on the screen

_HISTOGRAM_ROW = re.compile(r"^\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)")
_RECTANGLE_MARK = "-- rectangle"


def _crop(box):
    """ImageMagick options printing the mark and then the histogram of box."""
    x, y, width, height = box
    return ["-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8",
            "-print", _RECTANGLE_MARK + "\n", "-format", "%c", "-write", "histogram:info:-"]


def _colour_counts(command, boxes, picture):
    """Runs ImageMagick's command on picture, which prints a mark and a
    histogram for each of boxes in turn, and returns one Counter of RGB
    colours per box."""
    output = subprocess.run(command, input=picture, check=True, capture_output=True,
                            timeout=DEADLINE).stdout.decode()
    counts = []
    for line in output.splitlines():
        if line == _RECTANGLE_MARK:
            counts.append(collections.Counter())
        elif match := _HISTOGRAM_ROW.match(line):
            count, *rgb = map(int, match.groups())
            counts[-1][tuple(rgb)] += count
    if [count.total() for count in counts] != [width * height for _, _, width, height in boxes]:
        raise RuntimeError(f"unexpected histograms of {boxes}:\n{output}")
    return counts


def screen_colours(box):
    """How many pixels of each RGB colour a screen rectangle (x, y, width,
    height) holds now, as a Counter."""
    return picture_colours(grab_window(), [box])[0]


def grab_window(window="root"):
    """A picture of an X window, the whole screen by default, as PPM bytes."""
    return subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"],
                          check=True, capture_output=True, timeout=DEADLINE).stdout


def settled(grab):
    """What grab() returns once it has stopped changing: a change shows on the
    screen a moment after it shows through AT-SPI, so grabs are taken until
    two in a row agree."""
    previous = [None]

    def same_again():
        current = grab()
        same = current == previous[0]
        previous[0] = current
        return same

    wait_for(same_again, "the screen to stop changing")
    return previous[0]


def picture_colours(picture, boxes):
    """screen_colours for each of boxes, in a picture of the whole screen
    that grab_window took (PPM bytes), counted by one run of ImageMagick."""
    command = ["convert", "ppm:-", "-write", "mpr:screen", "+delete"]
    for box in boxes:
        command += ["(", "mpr:screen", *_crop(box), ")"]
    return _colour_counts([*command, "null:"], boxes, picture)


def relative_luminance(rgb):
    """WCAG 2 relative luminance of an sRGB colour with 8-bit channels."""
    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = map(linear, rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast_ratio(first, second):
    """WCAG 2 contrast ratio of two colours, from 1 to 21."""
    lighter, darker = sorted((relative_luminance(first), relative_luminance(second)),
                             reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


def text_contrast(colours):
    """(background, text, ratio) for a rectangle showing text: the background
    is its most common colour, the text the colour standing out most from it."""
    background = colours.most_common(1)[0][0]
    text = max(colours, key=lambda colour: contrast_ratio(colour, background))
    return background, text, contrast_ratio(text, background)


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
    """One run of executable on desktop, up with its window. name names its
    stderr log; on_start gets the process the moment it exists, to arrange
    its end; env adds to or overrides the desktop's environment."""

    def __init__(self, desktop, executable, name, on_start, env=None):
        self.log = os.path.join(desktop.directory, f"{name}.stderr")
        full_env = dict(desktop.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        **desktop.program_env())
        # Sanitizer builds: every report fails the run, leaks included.
        full_env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
        full_env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        full_env.update(env or {})
        with open(self.log, "wb") as stderr:
            self.process = start_process([executable], env=full_env, stdin=subprocess.DEVNULL,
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
        """The exit code once the program has ended by itself."""
        try:
            return self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program still runs {DEADLINE:.0f} s on") from None

    def main_x_window(self):
        windows = wait_for(lambda: x_windows(self.process.pid, "Mercavela"),
                           "the window on the X server")
        assert len(windows) == 1, windows
        return windows[0]


# --------------------------------------------------------------------------
# The program as installed


class Installation:
    """The build under test installed into a temporary prefix (cmake
    --install), as a package puts it on a system: the desktop entry and the
    program its Exec line starts."""

    def __init__(self, build_directory):
        self.prefix = tempfile.mkdtemp(prefix="mercavela-installed-")
        subprocess.run(["cmake", "--install", build_directory, "--prefix", self.prefix],
                       check=True, capture_output=True, timeout=120)
        applications = os.path.join(self.prefix, "share", "applications")
        [name] = os.listdir(applications)
        self.desktop_entry_path = os.path.join(applications, name)
        self.desktop_id = name.removesuffix(".desktop")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str  # keys are case-sensitive
        entry.read(self.desktop_entry_path, encoding="utf-8")
        self.desktop_entry = entry["Desktop Entry"]

    def executable(self):
        """The installed program the desktop entry's Exec line starts."""
        command = shlex.split(self.desktop_entry["Exec"])[0]
        if os.path.isabs(command):
            # The entry names the program where this install put it.
            if os.path.commonpath([command, self.prefix]) != self.prefix:
                raise LookupError(f"Exec names {command!r}, outside the install at {self.prefix}")
            return command
        for directory, _, files in os.walk(self.prefix):
            path = os.path.join(directory, command)
            if command in files and os.access(path, os.X_OK):
                return path
        raise LookupError(f"no installed program {command!r} under {self.prefix}")

    def remove(self):
        shutil.rmtree(self.prefix, ignore_errors=True)


# --------------------------------------------------------------------------
# Test cases


class ProgramTest(unittest.TestCase):
    """Tests that each start the program afresh on one desktop, which the
    class opens before its first test and closes after its last. A subclass
    names the kind of desktop (DESKTOP, on a screen of SCREEN) and the class
    that runs the program there (PROGRAM) and nothing else of its set-up."""

    DESKTOP = None  # a kind of desktop: X11Desktop, OpenboxDesktop, WaylandDesktop,
    # ScreenReaderDesktop
    SCREEN = SCREEN_SIZE
    PROGRAM = Program
    executable = None  # the program under test, set by run_tests()

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = open_desktop(cls.DESKTOP, screen=cls.SCREEN)
        cls.addClassCleanup(cls.desktop.close)

    def start(self, env=None, executable=None):
        """A fresh run of the program (the one under test unless executable
        names another), ended when the test ends; env adds to the desktop's
        environment."""
        name = self.id().rsplit(".", 1)[-1]
        return self.PROGRAM(self.desktop, executable or self.executable, name,
                            lambda process: self.addCleanup(stop_process, process), env=env)

    def install(self):
        """The build under test installed, removed when the test ends. The
        build directory comes from MERCAVELA_BUILD_DIR; without it the test
        is skipped."""
        build_directory = os.environ.get("MERCAVELA_BUILD_DIR")
        if not build_directory:
            self.skipTest("MERCAVELA_BUILD_DIR names no build directory to install from")
        installation = Installation(build_directory)
        self.addCleanup(installation.remove)
        return installation

    def run_cases(self, cases, check):
        """Runs check(program, *case) for each case of the table, each in a
        program of its own."""
        for case in cases:
            with self.subTest(case=case):
                program = self.start()
                try:
                    check(program, *case)
                finally:
                    stop_process(program.process)

    def assertFreshGame(self, screen):
        """The reading shows a game as it starts: nothing bought, nothing
        selected, "0" in the box, in Alexandria, and no dialog."""
        self.assertEqual(screen.game(), {
            "market": FRESH_MARKET, "market selected": [],
            "cargo": FRESH_CARGO, "cargo selected": [],
            "ports": PORTS, "ports selected": [],
            "quantity": "0", "port": "Alexandria",
        })
        self.assertEqual(sorted(screen.buttons),
                         sorted(["kaufen", "verkaufen", "weitersegeln"]))
        self.assertEqual(screen.dialogs, [])

    def assertStandardErrorDialog(self, dialog):
        """dialog is the standard error dialog as a screen reader finds it:
        titled with the program's name, one message and the buttons OK, the
        default, and Cancel in this order. Its exact text is the unit tests'
        to check. (Qt tells AT-SPI nothing of modality; only real input can
        show it.)"""
        self.assertEqual(dialog.title, DIALOG_TITLE)
        self.assertEqual(len(dialog.labels), 1, "one message")
        self.assertTrue(dialog.labels[0].name, "the message reads as empty")
        self.assertEqual([button.name for button in dialog.buttons], ["OK", "Cancel"])
        self.assertEqual([states(button).contains(atspi.STATE_IS_DEFAULT)
                          for button in dialog.buttons], [True, False], "OK is the default")

    def assertNoSanitizerReport(self, program):
        log = program.stderr()
        for marker in SANITIZER_MARKERS:
            self.assertNotIn(marker, log, f"sanitizer report on stderr:\n{log}")

    def assertEnded(self, program):
        """The program ends by itself with exit code 0 and no sanitizer report."""
        code = program.wait_for_exit()
        self.assertEqual(code, 0, f"exit code {code}; stderr:\n{program.stderr()}")
        self.assertNoSanitizerReport(program)


# --------------------------------------------------------------------------
# The command line of an end-to-end test script:
#   <script> <path to mercavela> [unittest arguments]


def executable_argument():
    """The program under test, from the first argument."""
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} <path to mercavela> [unittest arguments]")
    executable = os.path.abspath(sys.argv[1])
    if not os.access(executable, os.X_OK):
        sys.exit(f"{executable} is not an executable")
    return executable


def run_tests():
    """Runs the calling script's tests on the program the first argument
    names, with the arguments after it."""
    ProgramTest.executable = executable_argument()
    # Our own warnings stay visible; pyatspi's deprecations of libatspi calls
    # and gi's import machinery are not ours to fix.
    warnings.simplefilter("default")
    warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")
    warnings.filterwarnings("ignore", category=ImportWarning)
    unittest.main(module="__main__", argv=[sys.argv[0], *sys.argv[2:]], verbosity=2, warnings=False)
