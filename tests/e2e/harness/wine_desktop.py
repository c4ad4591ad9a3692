"""The Windows build under Wine on a private Xvfb, with a Wine prefix of its own.

Wine puts no program on the AT-SPI bus: a test reads a Wine window the way a
sighted player does, from the X server (its windows, their titles and
boxes) and from pictures of the screen, and plays it with the real X input
of X11Desktop. The prefix is made when the desktop starts, in the desktop's
temporary directory, and goes with it.
"""

import os
import subprocess

from .processes import start_process
from .waiting import DEADLINE, wait_for
from .x11_desktop import X11Desktop
from .xtools import x_windows

# No offers to download Wine's Mono and Gecko, no menu entries on the machine.
WINE_DLL_OVERRIDES = "mscoree,mshtml=;winemenubuilder.exe=d"


class WineDesktop(X11Desktop):
    """A bare Xvfb and a fresh Wine prefix. wine and wineserver are Wine's
    programs (from MERCAVELA_WINE and MERCAVELA_WINESERVER, or the PATH);
    a Windows program's DLLs are found beside it."""

    platform = "windows"
    reads_accessibility = False

    def __init__(self, **options):
        super().__init__(**options)
        self.wine = os.environ.get("MERCAVELA_WINE", "wine")
        self.wineserver = os.environ.get("MERCAVELA_WINESERVER", "wineserver")
        self.prefix = os.path.join(self.directory, "wine")

    def wine_env(self):
        return {"WINEPREFIX": self.prefix, "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": WINE_DLL_OVERRIDES}

    def _start_bus(self):
        # Wine talks to no session bus, and nothing reads AT-SPI here.
        self.env = self.base_env()

    def _start_session(self):
        os.mkdir(self.prefix)
        env = dict(self.env, **self.wine_env())
        with open(os.path.join(self.directory, "wineboot.log"), "wb") as log:
            subprocess.run([self.wine, "wineboot", "--init"], env=env, stdin=subprocess.DEVNULL,
                           stdout=log, stderr=log, check=True, timeout=10 * DEADLINE)
        subprocess.run([self.wineserver, "-w"], env=env, check=True, timeout=10 * DEADLINE)

    def program_env(self):
        return dict(self.wine_env(), QT_QPA_PLATFORM=self.platform)

    def stop(self):
        if os.path.isdir(self.prefix):
            subprocess.run([self.wineserver, "-k"], env=dict(os.environ, **self.wine_env()),
                           capture_output=True, timeout=DEADLINE)
        super().stop()


class WineProgram:
    """One run of a Windows executable under Wine on desktop, up with its
    window titled "Mercavela"; on_start gets the process the moment it
    exists, to arrange its end."""

    def __init__(self, desktop, executable, name, on_start):
        self.desktop = desktop
        self.log = os.path.join(desktop.directory, f"{name}.stderr")
        env = dict(desktop.env, **desktop.program_env())
        with open(self.log, "wb") as stderr:
            self.process = start_process([desktop.wine, executable], env=env,
                                         cwd=os.path.dirname(executable),
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=stderr)
        on_start(self.process)
        self.window = wait_for(lambda: self.find_window("Mercavela"), "the window on the X server")

    def stderr(self):
        with open(self.log, errors="replace") as log:
            return log.read()

    def check_running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the program ended with {self.process.returncode}:\n"
                                 f"{self.stderr()}")

    def find_window(self, title):
        """The one visible X window named exactly title, or None. (Wine's
        windows carry the process id of Wine's own loader, so the name alone
        picks them.)"""
        self.check_running()
        windows = x_windows(None, title)
        return windows[0] if len(windows) == 1 else None

    def wait_for_exit(self):
        """The exit code once the program has ended by itself."""
        try:
            return self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program still runs {DEADLINE:.0f} s on") from None
