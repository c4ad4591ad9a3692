"""What every private desktop shares (buses, environment, input), and open_desktop.

Each kind of desktop is a private display server with its own runtime
directory, D-Bus session bus and accessibility bus, plus the session
programs the kind adds (a window manager, a screen reader). Every kind
starts with start() and ends with close(), or as a context manager; a test
names only the kind it needs (ProgramTest.DESKTOP).

Input belongs to the desktop: each kind plays the program the way its
display server lets a player (or an assistive technology) do it, through
select, press and replace_text; a kind that takes real input adds its own
means (pointer and keys).
"""

import glob
import os
import select
import shutil
import subprocess
import tempfile

from .accessibility import atspi
from .processes import install_cleanup, start_process, stop_all, stop_process
from .program import Program
from .waiting import DEADLINE

SCREEN_SIZE = (1024, 768)  # width, height unless a test asks for another

# Variables of the caller's own session that would lead a program, or this
# process, to another display, bus, look or scale than the desktop's own.
FOREIGN = ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "AT_SPI_BUS_ADDRESS",
           "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
           "QT_WAYLAND_SHELL_INTEGRATION", "QT_WAYLAND_DECORATION", "QT_SCALE_FACTOR",
           "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "SESSION_MANAGER", "GTK_THEME")

E2E_DIRECTORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def first_line(pipe):
    """The first line a starting server writes to pipe, or "" if it writes
    nothing before the deadline or ends."""
    ready, _, _ = select.select([pipe], [], [], DEADLINE)
    line = pipe.readline() if ready else ""
    return (line.decode() if isinstance(line, bytes) else line).strip()


class Desktop:
    """What every kind of desktop shares. A kind gives its display server
    (_start_display) and may add session programs (_start_session), which
    start once the buses are up, and gives the input a player has there
    (select, press, replace_text). directory holds the logs; env is the
    environment a program on the desktop gets, program_env() what it adds on
    top of that; program_kind is the kind of Program that runs there."""

    platform = None  # Qt's platform plugin for programs on this desktop
    asan_options = ""  # what a sanitizer build run here adds to ASAN_OPTIONS
    reads_accessibility = True  # whether its programs are read through AT-SPI
    program_kind = Program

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

    # The player's moves, each given the accessibles it acts on.

    def select(self, item):
        """Picks item, an entry of a list."""
        raise NotImplementedError

    def press(self, button):
        """Presses button."""
        raise NotImplementedError

    def replace_text(self, read_box, text):
        """Replaces everything in a text box with text; read_box() reads the
        box afresh. The box may show text a moment later."""
        raise NotImplementedError

    def save_screen(self, path):
        """Writes a PNG picture of the whole screen to path."""
        raise NotImplementedError

    def logs(self):
        """The paths of the logs worth keeping when a test fails: every
        program's stderr; a kind adds its session programs' logs."""
        return sorted(glob.glob(os.path.join(self.directory, "*.stderr")))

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


_opened = None  # the desktop this process reads AT-SPI from


def open_desktop(kind, **options):
    """Starts a desktop of kind (made with options) and points this process
    at it: pyatspi, xdotool and ImageMagick read the display and the bus
    address from our own environment. pyatspi is imported here, once the
    buses exist. libatspi stays with the first accessibility bus it reached,
    so a process opens one desktop in its life."""
    global _opened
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
        os.environ.update(desktop.display_env, XDG_RUNTIME_DIR=desktop.runtime)
        if desktop.reads_accessibility:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = desktop.bus_address
            import pyatspi
            atspi.module = pyatspi
    except BaseException:
        desktop.close()
        raise
    _opened = desktop
    return desktop
