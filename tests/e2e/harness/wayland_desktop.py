"""A desktop on a private headless weston, played through AT-SPI actions.

Wayland gives a test no way to send input into another program's window,
so the player's moves go in as an assistive technology makes them: list
entries are picked with their action, a text box is set through its
editable text, and buttons are pressed with their action.
"""

import glob
import json
import os
import re
import shutil
import socket
import subprocess
import tempfile

from .accessibility import do_action
from .desktop import Desktop
from .waiting import DEADLINE, wait_for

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
    # Qt's wayland plugin starts Mesa's EGL, whose driver leaves a leak behind
    # when it is unloaded (tests/lsan.supp). Only the full unwinder follows
    # the leak's stack through the unloaded driver to the frames of
    # libEGL_mesa that the suppression names; the frame-pointer one stops in
    # the driver, where nothing can be named.
    asan_options = "fast_unwind_on_malloc=0"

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

    def save_screen(self, path):
        shutil.copyfile(self.screenshot(), path)

    # The player's moves, through AT-SPI.

    def select(self, item):
        """Selects item through the entry's own action."""
        do_action(item, "Toggle")

    def press(self, button):
        do_action(button, "Press")

    def replace_text(self, read_box, text):
        """Sets the box's text as a whole."""
        box = read_box().queryEditableText()
        if not box.setTextContents(text):
            raise RuntimeError(f"the text box refused {text!r}")


# Every window floats at the size it asks for, with no border or title bar,
# so the window's box on the output is its surface's.
SWAY_CONFIG = """\
output HEADLESS-1 resolution {width}x{height} scale {scale}
default_border none
default_floating_border none
for_window [app_id=".*"] floating enable
"""


class ScaledSwayDesktop(WaylandDesktop):
    """A private headless sway whose output a player has set to a fractional
    scale. Sway offers the scale through wp_fractional_scale_v1, and draws
    what a client renders at that scale pixel for pixel; sway is root's own
    here, so no other user's session is reached."""

    SCALE = 1.5
    SOCKET = "wayland-1"  # the first name sway tries

    def _start_display(self):
        config = os.path.join(self.directory, "sway.config")
        width, height = self.screen
        with open(config, "w") as text:
            text.write(SWAY_CONFIG.format(width=width, height=height, scale=self.SCALE))
        self.log = os.path.join(self.directory, "sway.log")
        # The pixman renderer draws into memory, so no GPU is needed.
        env = dict(self.base_env(), WLR_BACKENDS="headless", WLR_RENDERER="pixman")
        with open(self.log, "wb") as log:
            self.weston = self._start(["sway", "--config", config], env=env,
                                      stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        wait_for(self._weston_listens, "sway to listen on its socket")
        [ipc] = wait_for(lambda: glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock")),
                         "sway's IPC socket")
        return {"WAYLAND_DISPLAY": self.SOCKET, "SWAYSOCK": ipc}

    def logs(self):
        return [*super().logs(), self.log]

    def window_box(self, pid):
        """The (x, y, width, height) on the output, in logical pixels, of the
        window of process pid, or None while sway shows none."""
        tree = json.loads(subprocess.run(["swaymsg", "--raw", "-t", "get_tree"], env=self.env,
                                         check=True, capture_output=True, text=True,
                                         timeout=DEADLINE).stdout)
        nodes = [tree]
        while nodes:
            node = nodes.pop()
            if node.get("pid") == pid and node.get("visible"):
                rect = node["rect"]
                return rect["x"], rect["y"], rect["width"], rect["height"]
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def window_picture(self, box):
        """A picture of box (logical pixels on the output) at the output's
        scale, as binary PPM."""
        x, y, width, height = box
        return subprocess.run(["grim", "-t", "ppm", "-g", f"{x},{y} {width}x{height}", "-"],
                              env=self.env, check=True, capture_output=True,
                              timeout=DEADLINE).stdout

    def screenshot(self):
        """A PNG of the whole output, taken by grim; its path."""
        picture = os.path.join(tempfile.mkdtemp(prefix="shot-", dir=self.directory), "screen.png")
        subprocess.run(["grim", picture], env=self.env, check=True, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=DEADLINE)
        return picture
