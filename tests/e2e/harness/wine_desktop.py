"""The Windows build under Wine on a private Xvfb, with a Wine prefix of its own.

Wine puts no program on the AT-SPI bus: a test reads a Wine window the way a
sighted player does, from the X server (its windows, their titles and
boxes) and from pictures of the screen, and plays it with the real X input
of X11Desktop. The prefix is made when the desktop starts, in the desktop's
temporary directory, and goes with it; or else it is the one
MERCAVELA_WINEPREFIX names, such as one a program was installed into,
which stays.

Keys take two steps under Wine. With no window manager, the X server's
focus stays PointerRoot, so a key goes to whichever of Wine's X windows is
under the pointer; Wine then hands it to the window that has Windows'
keyboard focus, whatever the X window. A program's own hidden window can
hold that focus: Wine's SetParent activates even a hidden window, and Qt's
Windows style makes one that way the first time it draws a list entry
picked or under the pointer. Keys typed then reach no shown window, until
a click or a shell gives the focus back (focus_window).
"""

import os
import shlex
import subprocess

from .program import Program
from .waiting import DEADLINE, wait_for
from .x11_desktop import X11Desktop
from .xtools import x_windows, xdotool


def wine_environment(path):
    """Wine's environment from the file at path (the build's cmake/wine.env):
    one NAME='value' a line, as sh reads it."""
    env = {}
    with open(path) as file:
        for number, line in enumerate(file, 1):
            words = shlex.split(line, comments=True)
            if not words:
                continue
            name, equals, value = words[0].partition("=")
            if len(words) != 1 or not equals or not name.isidentifier():
                raise ValueError(f"{path}:{number}: not one NAME='value': {line.strip()!r}")
            env[name] = value
    return env


class WineProgram(Program):
    """One run of a Windows executable under Wine on a WineDesktop. It is up
    once its window titled "Mercavela" shows on the X server; Wine puts it
    on no AT-SPI bus, so it is read from its X windows and pictures of the
    screen, never through read()."""

    def _command(self, executable):
        # In its own folder, as a Start-menu entry starts it.
        return [self.desktop.wine, executable], os.path.dirname(executable)

    def _wait_until_up(self):
        self.main_x_window()

    def x_windows(self, title):
        # Wine's windows carry the process id of Wine's own loader, so the
        # name alone picks them.
        return x_windows(None, title)

    def read(self):
        raise RuntimeError("a program under Wine is not on the AT-SPI bus: read its X windows "
                           "and pictures of the screen")


class WineDesktop(X11Desktop):
    """A bare Xvfb and a Wine prefix, fresh unless MERCAVELA_WINEPREFIX
    names one to use. wine and wineserver are Wine's programs (from
    MERCAVELA_WINE and MERCAVELA_WINESERVER, or the PATH); Wine's
    environment is the build's, from the file MERCAVELA_WINE_ENV names; a
    Windows program's DLLs are found beside it. Where Windows' keyboard
    focus is, the build's probe tells (MERCAVELA_FOCUS_PROBE)."""

    platform = "windows"
    reads_accessibility = False
    program_kind = WineProgram

    def __init__(self, **options):
        if not os.environ.get("MERCAVELA_WINE_ENV"):
            raise RuntimeError("MERCAVELA_WINE_ENV names no file of Wine's environment "
                               "(the build's cmake/wine.env, which ctest names)")
        self.wine_settings = wine_environment(os.environ["MERCAVELA_WINE_ENV"])
        self.focus_probe = os.environ.get("MERCAVELA_FOCUS_PROBE")
        if not self.focus_probe:
            raise RuntimeError("MERCAVELA_FOCUS_PROBE names no probe of Windows' keyboard focus "
                               "(the build's e2e_focus_probe.exe, which ctest names)")
        super().__init__(**options)
        self.wine = os.environ.get("MERCAVELA_WINE", "wine")
        self.wineserver = os.environ.get("MERCAVELA_WINESERVER", "wineserver")
        self.given_prefix = os.environ.get("MERCAVELA_WINEPREFIX")
        self.prefix = self.given_prefix or os.path.join(self.directory, "wine")

    def wine_env(self):
        return dict(self.wine_settings, WINEPREFIX=self.prefix)

    def _start_bus(self):
        # Wine talks to no session bus, and nothing reads AT-SPI here.
        self.env = self.base_env()

    def _start_session(self):
        if self.given_prefix:
            if not os.path.isfile(os.path.join(self.prefix, "system.reg")):
                raise RuntimeError(f"MERCAVELA_WINEPREFIX names no Wine prefix: {self.prefix}")
            return
        os.mkdir(self.prefix)
        env = dict(self.env, **self.wine_env())
        with open(os.path.join(self.directory, "wineboot.log"), "wb") as log:
            subprocess.run([self.wine, "wineboot", "--init"], env=env, stdin=subprocess.DEVNULL,
                           stdout=log, stderr=log, check=True, timeout=10 * DEADLINE)
        subprocess.run([self.wineserver, "-w"], env=env, check=True, timeout=10 * DEADLINE)

    def program_env(self):
        return dict(self.wine_env(), QT_QPA_PLATFORM=self.platform)

    def set_display_scale(self, dots_per_inch):
        """Sets the display's scale in the prefix, as Windows' display
        settings do: LogPixels, 96 dots per inch at 100 % (120 at 125 %, 144
        at 150 %); None goes back to Windows' own 100 %. Programs started
        afterwards see it."""
        key = r"HKCU\Control Panel\Desktop"
        if dots_per_inch is None:
            command = ["reg", "delete", key, "/v", "LogPixels", "/f"]
        else:
            command = ["reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD",
                       "/d", str(dots_per_inch), "/f"]
        env = dict(self.env, **self.wine_env())
        subprocess.run([self.wine, *command], env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, check=dots_per_inch is not None, timeout=10 * DEADLINE)
        subprocess.run([self.wineserver, "-w"], env=env, check=True, timeout=10 * DEADLINE)

    def keyboard_focus(self, activate=None):
        """Where Windows' keyboard focus is: the foreground window's title,
        whether it is shown and whether the focus is in it, as a dict, or
        None while no window is in the foreground. With activate, the shown
        window titled so is made the foreground window first."""
        command = [self.wine, self.focus_probe, *(["--activate", activate] if activate else [])]
        result = subprocess.run(command, env=dict(self.env, **self.wine_env()),
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=DEADLINE)
        if result.returncode not in (0, 1):
            raise RuntimeError(f"the focus probe failed with {result.returncode}: {result.stderr}")
        if result.returncode == 1:
            return None
        fields = dict(line.split("=", 1) for line in result.stdout.splitlines())
        return {"title": fields["title"], "visible": fields["visible"] == "1",
                "focused": fields["focused"] == "1"}

    def focus_window(self, window):
        """Gives the X window window Windows' keyboard focus, as a taskbar
        button does, and waits until keys go to it. A program's hidden
        window may have taken the focus while the program answered earlier
        input (see above), so this comes once the window shows that answer,
        and before the keys."""
        self.keyboard_focus(activate=self._title(window))
        self.wait_for_focus(window)

    def wait_for_focus(self, window):
        """Waits until keys go to the X window window: it is under the
        pointer, where X sends them to Wine (X11Desktop.wait_for_focus), and
        Windows' keyboard focus is in it."""
        title = self._title(window)
        wait_for(lambda: self._keys_reach(window) and self._focused(title),
                 f"the keyboard focus in the window {title!r}")

    @staticmethod
    def _title(window):
        return xdotool("getwindowname", window).rstrip("\n")

    def _focused(self, title):
        focus = self.keyboard_focus()
        if not (focus and focus["title"] == title and focus["visible"] and focus["focused"]):
            raise LookupError(f"Windows' keyboard focus: {focus}")
        return True

    def stop(self):
        # Whatever still runs in the prefix ran on this desktop, a given
        # prefix's programs too.
        if os.path.isdir(self.prefix):
            subprocess.run([self.wineserver, "-k"], env=dict(os.environ, **self.wine_env()),
                           capture_output=True, timeout=DEADLINE)
        super().stop()
