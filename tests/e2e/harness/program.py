"""One run of the program: read through AT-SPI, played with its desktop's input.

A kind of program differs from another only in how it is started and how it
is seen to be up (see WineProgram); its end, its output and its X windows
are the same for all.
"""

import os
import subprocess

from .accessibility import Dialog, Screen, atspi
from .processes import start_process
from .waiting import DEADLINE, wait_for
from .xtools import x_windows


class Program:
    """One run of executable on desktop, up with its window. name names its
    stderr log; on_start gets the process the moment it exists, to arrange
    its end; env adds to or overrides the desktop's environment."""

    def __init__(self, desktop, executable, name, on_start, env=None):
        self.desktop = desktop
        self.log = os.path.join(desktop.directory, f"{name}.stderr")
        self._main_window = None
        full_env = dict(desktop.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        **desktop.program_env())
        # Sanitizer builds: every report fails the run, leaks included.
        full_env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
        full_env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        if desktop.asan_options:
            full_env["ASAN_OPTIONS"] += ":" + desktop.asan_options
        full_env.update(env or {})
        command, directory = self._command(executable)
        with open(self.log, "wb") as stderr:
            self.process = start_process(command, env=full_env, cwd=directory,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=stderr)
        on_start(self.process)
        self._wait_until_up()

    def _command(self, executable):
        """The command that runs executable, and the directory it runs in
        (None: this process's)."""
        return [executable], None

    def _wait_until_up(self):
        """Waits until the program is up with its window."""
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
        """Picks entry in the list named list_name and waits for it to be selected."""
        self.desktop.select(self.read().lists[list_name].item(entry))
        return self.screen(lambda s: s.lists[list_name].selected() == [entry],
                           f"{entry!r} selected in {list_name!r}")

    def replace_quantity(self, text):
        """Replaces what the quantity box holds with text and waits for the box
        to show it."""
        self.desktop.replace_text(lambda: self.read().quantity_box, text)
        return self.screen(lambda s: s.quantity == text, f"the quantity box showing {text!r}")

    def press(self, button):
        self.desktop.press(self.read().buttons[button])

    def wait_for_exit(self):
        """The exit code once the program has ended by itself."""
        try:
            return self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program still runs {DEADLINE:.0f} s on") from None

    def x_windows(self, title):
        """The program's visible X windows named exactly title."""
        return x_windows(self.process.pid, title)

    def find_window(self, title):
        """The program's one visible X window named exactly title, or None
        while there is none."""
        self.check_running()
        windows = self.x_windows(title)
        if len(windows) > 1:
            raise LookupError(f"{len(windows)} windows named {title!r}: {windows}")
        return windows[0] if windows else None

    def main_x_window(self):
        """The X window of the program's main window, once there is one."""
        if self._main_window is None:
            self._main_window = wait_for(lambda: self.find_window("Mercavela"),
                                         "the window on the X server")
        return self._main_window

    def loaded_libraries(self):
        """The file names of the shared libraries the program has loaded."""
        with open(f"/proc/{self.process.pid}/maps") as maps:
            return {os.path.basename(line.split()[-1]) for line in maps
                    if "/" in line}

    def environment(self):
        """The environment the program runs with."""
        with open(f"/proc/{self.process.pid}/environ", "rb") as environ:
            pairs = [entry.split(b"=", 1) for entry in environ.read().split(b"\0") if entry]
        return {name.decode(): value.decode(errors="replace") for name, value in pairs}
