#!/usr/bin/python3
"""End-to-end tests of the Mercavela window under a real window manager.

Debian's Openbox, with its stock configuration, frames the window with a
title bar and a close button and puts a window that asks for a position
there. Each test class runs on a screen of its own size; AT-SPI stays with
the first desktop a process opens, so each class runs in a process of its
own (name it as the unittest argument).

Usage: test_window_manager.py <path to mercavela> [unittest arguments]

Needs openbox and x11-utils besides what harness.py needs.
"""

import re

import harness

STORED_POSITION = (404, 121)  # where the frame opens when the window fits
CLIENT_SIZE = (559, 335)


def framed(program):
    """(client, frame): the program's window and the frame Openbox put it
    in, once it has."""
    client = program.main_x_window()
    frame = harness.wait_for(lambda: (harness.x_frame(client) != client
                                      and harness.x_frame(client)),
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
        self.assertEqual(harness.x_box(frame)[:2], STORED_POSITION)
        self.assertEqual(harness.x_box(client)[2:], CLIENT_SIZE)

    def test_the_close_button_ends_the_program(self):
        program = self.start()
        client, frame = framed(program)
        harness.click(close_button(frame, harness.x_box(client)))
        self.assertEnded(program)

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


if __name__ == "__main__":
    harness.run_tests()
