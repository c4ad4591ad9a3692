#!/usr/bin/python3
"""End-to-end tests of the Mercavela window under a real window manager.

Debian's Openbox, with its stock configuration, frames the window with a
title bar and a close button and puts a window that asks for a position
there. Each test class runs on a screen of its own size; AT-SPI stays with
the first desktop a process opens, so each class runs in a process of its
own (name it as the unittest argument).

Usage: test_window_manager.py <path to mercavela> [unittest arguments]

Needs openbox and x11-utils besides what the harness needs.
"""

import math
import re

import harness


def framed(program):
    """(client, frame): the program's window and the frame Openbox put it
    in, once it has."""
    client = program.main_x_window()
    frame = harness.wait_for(lambda: (frame := harness.x_frame(client)) != client and frame,
                             "Openbox to frame the window")
    return client, frame


def close_button(frame, client_box):
    """The box of the frame's close button. Openbox draws each title bar
    button as a small square window of its own above the client area; in
    the stock layout the close button is the rightmost of them."""
    client_top = client_box[1]
    buttons = [box for box in harness.x_viewable_boxes(frame)
               if box[2] == box[3] >= 8 and box[1] + box[3] <= client_top]
    if not buttons:
        raise LookupError("no title bar buttons on the frame")
    return max(buttons, key=lambda box: box[0])


def wm_class(window):
    """(instance, class) of window's WM_CLASS."""
    return tuple(re.findall(r'"((?:[^"\\]|\\.)*)"', harness.x_property(window, "WM_CLASS")))


class RoomyScreenTest(harness.ProgramTest):
    """A 1280x800 screen, where the framed window fits at its stored
    position."""

    DESKTOP = harness.OpenboxDesktop
    SCREEN = (1280, 800)

    def test_the_frame_opens_at_the_stored_position(self):
        program = self.start()
        client, frame = framed(program)
        # Openbox puts the frame's corner at the stored position; the inside
        # keeps the stored size.
        stored = harness.layout.stored_window()
        self.assertEqual(harness.x_box(frame)[:2], stored.position)
        self.assertEqual(harness.x_box(client)[2:], stored.size)

    def test_docks_match_the_window_to_its_desktop_entry(self):
        # On X11 docks and shells find a window's menu entry and icon by the
        # class in its WM_CLASS: the entry's StartupWMClass must name it.
        # The installed program runs as its entry starts it: Qt takes the
        # instance part from the command's name.
        installation = self.install()
        program = self.start(executable=installation.executable())
        client, _ = framed(program)
        instance, window_class = wm_class(client)
        self.assertEqual(installation.desktop_entry.get("StartupWMClass"), window_class,
                         f"WM_CLASS is {instance!r}, {window_class!r}")



def within(box, screen):
    x, y, width, height = box
    return x >= 0 and y >= 0 and x + width <= screen[0] and y + height <= screen[1]


class SmallScreenTest(harness.ProgramTest):
    """An 800x600 screen: at its stored position the right of the window
    would be off the screen, its close button with it. Clicking that button
    shows it is there, and closing through the window manager ends the
    program."""

    DESKTOP = harness.OpenboxDesktop
    SCREEN = (800, 600)
    SCALE = None  # Qt's scale factor for the program, as a text
    HEIGHT_FITS = True  # whether the window's height fits the screen's

    def test_the_whole_window_stays_on_the_screen(self):
        program = self.start(env={"QT_SCALE_FACTOR": self.SCALE} if self.SCALE else None)
        client, frame = framed(program)
        # The program brings the frame inside once Openbox has put it there.
        def frame_within():
            box = harness.x_box(frame)
            if not within(box, self.SCREEN):
                raise ValueError(f"the frame is at {box}")
            return box
        box = harness.wait_for(frame_within, f"the frame within the {self.SCREEN} screen")
        # It moved only as far as it had to: its right edge is the screen's,
        # and its top stays where it was stored if the height fits, or else
        # its bottom edge is the screen's. Scaled, positions pass through
        # logical pixels twice (the program's, the frame's), so they may be
        # off by two of them.
        scale = float(self.SCALE or 1)
        rounding = 0 if scale == 1 else math.ceil(2 * scale)
        x, y, width, height = box
        self.assertGreaterEqual(x + width, self.SCREEN[0] - rounding, box)
        if self.HEIGHT_FITS:
            self.assertLessEqual(abs(y - harness.layout.stored_window().y * scale), rounding, box)
        else:
            self.assertGreaterEqual(y + height, self.SCREEN[1] - rounding, box)
        button = close_button(frame, harness.x_box(client))
        self.assertTrue(within(button, self.SCREEN), button)
        self.desktop.click(button)
        self.assertEnded(program)


class ScaledLaptopScreenTest(SmallScreenTest):
    """A 1366x768 laptop screen at 150 %: 911 logical pixels across."""

    SCREEN = (1366, 768)
    SCALE = "1.5"


class DoubledScreenTest(SmallScreenTest):
    """A 1280x720 screen at 200 %: 640x360 logical pixels, too narrow and
    too short."""

    SCREEN = (1280, 720)
    SCALE = "2"
    HEIGHT_FITS = False


if __name__ == "__main__":
    harness.run_tests()
