"""The X command-line tools the harness runs: xdotool and xprop.

They reach the X server of DISPLAY, which open_desktop sets to the desktop's.
"""

import subprocess

from .waiting import DEADLINE


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True,
                          text=True, timeout=DEADLINE).stdout


def centre(extents):
    x, y, width, height = extents
    return x + width // 2, y + height // 2


def x_windows(pid, title):
    """The visible X windows of process pid (of any process when pid is None)
    named exactly title."""
    by_pid = [] if pid is None else ["--pid", str(pid)]
    # xdotool matches names case-insensitively, so it only narrows the search.
    result = subprocess.run(["xdotool", "search", "--onlyvisible", *by_pid,
                             "--name", f"^{title}$"], capture_output=True, text=True,
                            timeout=DEADLINE)
    windows = [int(line) for line in result.stdout.split()]
    return [window for window in windows
            if xdotool("getwindowname", window).rstrip("\n") == title]


def x_property(window, name):
    """What xprop prints for the property name of window."""
    return subprocess.run(["xprop", "-id", str(window), name], check=True,
                          capture_output=True, text=True, timeout=DEADLINE).stdout
