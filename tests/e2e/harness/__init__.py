"""Drives the Mercavela window on a private desktop: the end-to-end tests' harness.

A desktop is a private display server with its own D-Bus session and AT-SPI
bus: Xvfb alone (X11Desktop), Xvfb under Openbox (OpenboxDesktop), Xvfb with
the Orca screen reader (ScreenReaderDesktop), a headless weston
(WaylandDesktop) or Xvfb with a Wine prefix for the Windows build
(WineDesktop, read from the X server and pictures, as Wine offers no
AT-SPI). Everything a caller sees it reads the way a screen reader
does, through AT-SPI (pyatspi). Everything it does goes in through the
desktop, which owns the input: real input through the X server on X11
(xdotool, XTEST), AT-SPI actions on Wayland.

Importing this package starts nothing, registers nothing and changes no
environment; open_desktop() does all of that, and imports pyatspi once the
buses it talks to exist.

The modules, each for one concern:
  waiting          wait_for and the deadline
  processes        started processes and their end
  desktop          the desktop every kind shares, and open_desktop
  x11_desktop      Xvfb, bare or under Openbox, with X input
  screen_reader    Xvfb with Orca, and what Orca said
  wayland_desktop  headless weston, with AT-SPI actions for input, and a
                   headless sway at a fractional scale
  wine_desktop     Xvfb and a Wine prefix, and one run of a Windows program
  xtools           xdotool and xprop
  xlib             libX11 through ctypes: window properties, window pictures
                   and startup notification messages
  pictures         screen pictures, their colours (ImageMagick) and pixels, icon files
  contrast         WCAG luminance and contrast
  accessibility    AT-SPI readings of the windows
  program          one run of the program
  installation     the build installed into a temporary prefix
  layout           the window's stored place and its controls' boxes, from the build
  scaled           what a picture of the window shows of its controls at a scale
  testcase         ProgramTest and the test scripts' command line

Needs Debian's /usr/bin/python3 with python3-pyatspi, and dbus, at-spi2-core,
imagemagick and libx11-6; on X11 xvfb, xdotool and x11-utils (xprop), under
a window manager openbox, with a screen reader orca, on Wayland weston and
qt6-wayland.
"""

from . import layout, scaled
from .accessibility import Dialog, ListView, Screen, atspi, do_action, extents, states
from .contrast import contrast_ratio, relative_luminance, text_contrast
from .desktop import SCREEN_SIZE, Desktop, open_desktop
from .installation import Installation
from .pictures import Picture, grab_window, icon_differences, picture_colours, screen_colours, settled
from .processes import start_process, stop_process
from .program import Program
from .screen_reader import ScreenReaderDesktop
from .testcase import (DIALOG_TITLE, FRESH_CARGO, FRESH_MARKET, PORTS, ProgramTest,
                       run_tests)
from .waiting import DEADLINE, wait_for
from .wayland_desktop import ScaledSwayDesktop, WaylandDesktop
from .wine_desktop import WineDesktop, WineProgram
from .x11_desktop import OpenboxDesktop, X11Desktop
from .xlib import (StartupMessages, x_box, x_box_within, x_cardinals, x_frame, x_picture,
                   x_viewable_boxes, x_window_icon)
from .xtools import centre, x_property, x_windows, xdotool

__all__ = [
    "DEADLINE", "DIALOG_TITLE", "FRESH_CARGO", "FRESH_MARKET", "PORTS", "SCREEN_SIZE",
    "Desktop", "Dialog", "Installation", "ListView", "OpenboxDesktop", "Picture", "Program",
    "ProgramTest", "ScaledSwayDesktop", "Screen", "ScreenReaderDesktop", "StartupMessages",
    "WaylandDesktop",
    "WineDesktop", "WineProgram", "X11Desktop",
    "atspi", "centre", "contrast_ratio", "do_action", "extents", "grab_window", "icon_differences",
    "layout", "open_desktop", "picture_colours", "relative_luminance", "run_tests", "scaled",
    "screen_colours",
    "settled", "start_process", "states", "stop_process", "text_contrast", "wait_for", "x_box",
    "x_box_within", "x_cardinals", "x_frame", "x_picture", "x_property", "x_viewable_boxes",
    "x_window_icon", "x_windows", "xdotool",
]
