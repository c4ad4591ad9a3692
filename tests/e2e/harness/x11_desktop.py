"""Desktops on a private Xvfb, bare or under Openbox, with real X input (xdotool).

Every click, key and typed text goes in through the X server (XTEST), as a
player's own would. Closing a window sends WM_DELETE_WINDOW, exactly what a
window manager sends when the player clicks the close box.
"""

import os
import subprocess

from .accessibility import atspi, extents, states
from .desktop import Desktop, first_line
from .waiting import DEADLINE, wait_for
from .xlib import send_delete_window, x_box, x_frame, x_keyboard_frame
from .xtools import centre, xdotool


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

    def set_x_resources(self, resources):
        """Sets the X resources of the screen, as a desktop session loads
        them with xrdb when it starts (GNOME and KDE put the scale they offer
        there, as Xft.dpi): resources is the text xrdb would load, such as
        "Xft.dpi: 144", and None takes them all away. Programs read them
        when they start."""
        if resources is None:
            command = ["xprop", "-root", "-remove", "RESOURCE_MANAGER"]
        else:
            command = ["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s",
                       "-set", "RESOURCE_MANAGER", resources.rstrip("\n") + "\n"]
        subprocess.run(command, env=self.env, check=True, capture_output=True, timeout=DEADLINE)

    def save_screen(self, path):
        subprocess.run(["import", "-display", self.display, "-window", "root", "png:" + path],
                       check=True, capture_output=True, timeout=DEADLINE)

    # Real input through the X server.

    def click_at(self, x, y):
        xdotool("mousemove", "--sync", x, y, "click", "1")

    def click(self, box):
        """Clicks the middle of box, (x, y, width, height) on the screen."""
        self.click_at(*centre(box))

    def click_in_window(self, window, x, y):
        """Clicks the point (x, y) of the X window window."""
        left, top, _, _ = x_box(window)
        self.click_at(left + x, top + y)

    def move_pointer(self, x, y):
        xdotool("mousemove", "--sync", x, y)

    def park_pointer(self):
        """Moves the pointer to a corner of the screen away from every window,
        so no control shows its hover look. (xdotool's --sync would wait for a
        move that never comes when the pointer is there already.)"""
        xdotool("mousemove", 1000, 750)
        wait_for(lambda: "x:1000 y:750 " in xdotool("getmouselocation"),
                 "the pointer in the corner")

    def keys(self, *names):
        """Presses the keys names (xdotool names, such as "ctrl+a") in turn."""
        xdotool("key", "--clearmodifiers", *names)

    def type_text(self, text):
        xdotool("type", "--delay", "20", text)

    def focus_window(self, window):
        """Gives the X window window the keyboard focus."""
        xdotool("windowfocus", "--sync", window)

    def wait_for_focus(self, window):
        """Waits until keys go to the X window window (see x_keyboard_frame),
        which the program gives the focus itself."""
        wait_for(lambda: self._keys_reach(window), f"the keyboard focus in window {window}")

    def _keys_reach(self, window):
        frame = x_keyboard_frame()
        if frame != x_frame(window):
            raise LookupError(f"keys go to window {frame}")
        return True

    def close_window(self, window):
        """Closes the X window window as a window manager's close box does."""
        send_delete_window(window)

    # The player's moves, by pointer and keyboard.

    def select(self, item):
        self.click(extents(item))

    def press(self, button):
        self.click(extents(button))

    def replace_text(self, read_box, text):
        """Clicks into the box, selects all of it and types text over it."""
        self.click(extents(read_box()))
        wait_for(lambda: states(read_box()).contains(atspi.STATE_FOCUSED),
                 "focus in the text box")
        self.keys("ctrl+a")
        if text:
            self.type_text(text)
        else:
            self.keys("BackSpace")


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
