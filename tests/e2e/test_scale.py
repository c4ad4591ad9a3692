#!/usr/bin/python3
"""End-to-end tests of the Mercavela window at the scales a laptop's desktop sets.

A 14-inch laptop's 1920x1080 screen at 125, 150 or 175 %, set the two ways a
player's desktop sets it on X11: Xft.dpi among the screen's X resources
(what GNOME and KDE set, 120, 144 or 168 dots per inch), or Qt's own
QT_SCALE_FACTOR. Qt passes the scale through as it is. Each case starts the
program afresh on a private Xvfb (harness.X11Desktop) and reads the window
from the X server and a picture of it, where a lost frame line or a cut
line of text would show.

Usage: test_scale.py <path to mercavela> [unittest arguments]
"""

import math

import harness
from harness import contrast_ratio, states, wait_for

WHITE = (255, 255, 255)
# A frame line stands out plainly from the white of the window and the
# lists; text and the focus frame stand out as text does.
FRAME_CONTRAST = 1.5
TEXT_CONTRAST = 3.0
# The lists' frame as the style draws it, in logical pixels, and the band
# the tests look for it in, with a pixel to spare for a style that draws it
# wider; no entry reaches into that band.
STYLE_FRAME_WIDTH = 1
FRAME_WIDTH = 2
FOCUS_WIDTH = 2  # the focus frame inside a list's frame

LISTS = {"ListBox1": "Marktplatz", "ListBox2": "Laderaum", "ListBox3": "Zielhafen"}


def device_box(box, scale, inset=0):
    """(outer, inner) for box (logical pixels in the window, inset on every
    side) in a picture of the window at scale: outer reaches from the pixel
    its top left edges fall in to the one its bottom right edges fall in,
    inner holds the pixels wholly inside them. Each is (left, top, right,
    bottom), all included."""
    x, y, width, height = box
    edges = [(x + inset) * scale, (y + inset) * scale,
             (x + width - inset) * scale, (y + height - inset) * scale]
    down = [math.floor(edge + 1e-6) for edge in edges]
    up = [math.ceil(edge - 1e-6) for edge in edges]
    return ((down[0], down[1], up[2] - 1, up[3] - 1),
            (up[0], up[1], down[2] - 1, down[3] - 1))


def is_line(picture, points, ground, contrast):
    return all(contrast_ratio(picture.pixel(x, y), ground) >= contrast for x, y in points)


def sides_missing(picture, outer, inner, ground, contrast):
    """The sides of a line around a box that the picture does not show whole:
    on each side, between the box's edge (outer) and the inside of the line
    (inner), one row or column of pixels must stand out from ground by
    contrast all along the side."""
    left, top, right, bottom = inner

    def column(x):
        return [(x, y) for y in range(top, bottom + 1)]

    def row(y):
        return [(x, y) for x in range(left, right + 1)]

    sides = {"left": [column(x) for x in range(outer[0], left)],
             "right": [column(x) for x in range(right + 1, outer[2] + 1)],
             "top": [row(y) for y in range(outer[1], top)],
             "bottom": [row(y) for y in range(bottom + 1, outer[3] + 1)]}
    return [side for side, lines in sides.items()
            if not any(is_line(picture, line, ground, contrast) for line in lines)]


def text_rows(picture, area, ground):
    """The runs of rows (first, last) of area (left, top, right, bottom)
    holding a pixel at text contrast to ground."""
    left, top, right, bottom = area
    runs = []
    for y in range(top, bottom + 1):
        if any(contrast_ratio(picture.pixel(x, y), ground) >= TEXT_CONTRAST
               for x in range(left, right + 1)):
            if runs and runs[-1][1] == y - 1:
                runs[-1] = (runs[-1][0], y)
            else:
                runs.append((y, y))
    return runs


class ScaledLaptopTest(harness.ProgramTest):
    DESKTOP = harness.X11Desktop
    SCREEN = (1920, 1080)

    # (scale, how the desktop sets it)
    CASES = [(scale, way) for scale in (1.25, 1.5, 1.75) for way in ("Xft.dpi", "QT_SCALE_FACTOR")]

    def start_at(self, scale, way):
        """The program started on a desktop at scale, set the way named."""
        if way == "Xft.dpi":
            self.desktop.set_x_resources(f"Xft.dpi:\t{round(96 * scale)}")
            return self.start()
        self.desktop.set_x_resources(None)
        return self.start(env={"QT_SCALE_FACTOR": str(scale)})

    def picture(self, program):
        """The window's picture, once it has stopped changing."""
        self.desktop.park_pointer()
        window = program.main_x_window()
        return harness.Picture(harness.settled(lambda: harness.x_picture(window)))

    def test_the_window_opens_scaled_whole_and_on_the_screen(self):
        for scale, way in self.CASES:
            with self.subTest(scale=scale, way=way):
                program = self.start_at(scale, way)
                try:
                    self.check_window(program, scale)
                finally:
                    harness.stop_process(program.process)

    def check_window(self, program, scale):
        # The stored layout holds in logical pixels: the window is the
        # stored one, scaled, and all of it is on the screen.
        stored = harness.layout.stored_window()
        box = harness.x_box(program.main_x_window())
        x, y, width, height = box
        expected = [round(value * scale) for value in stored]
        for what, got, want in zip(("x", "y", "width", "height"), box, expected):
            self.assertLessEqual(abs(got - want), 1, f"{what} of {box}, scaled {expected}")
        self.assertTrue(x >= 0 and y >= 0 and x + width <= self.SCREEN[0]
                        and y + height <= self.SCREEN[1], f"the window at {box} is off the screen")
        picture = self.picture(program)

        lost = {}
        for name in LISTS:
            control = harness.layout.control(name)
            outer, _ = device_box(control, scale)
            _, inner = device_box(control, scale, FRAME_WIDTH)
            if sides := sides_missing(picture, outer, inner, WHITE, FRAME_CONTRAST):
                lost[name] = sides
        self.assertEqual(lost, {}, "lists that have lost their frame on these sides")

        # The hold shows its seven lines, the last clear of the bottom, and
        # no scroll bar at its right, where no entry reaches.
        _, inside = device_box(harness.layout.control("ListBox2"), scale, FRAME_WIDTH)
        lines = text_rows(picture, inside, WHITE)
        self.assertEqual(len(lines), len(harness.FRESH_CARGO),
                         f"lines of text in the hold: {lines}")
        self.assertLess(lines[-1][1], inside[3], "the last line reaches the bottom of the hold")
        left, top, right, bottom = inside
        strip = (right - (right - left) // 3, top, right, bottom)
        stray = [(px, py) for py in range(strip[1], strip[3] + 1)
                 for px in range(strip[0], strip[2] + 1)
                 if contrast_ratio(picture.pixel(px, py), WHITE) >= FRAME_CONTRAST]
        self.assertEqual(stray[:1], [], "something stands at the right of the hold")

        # With the keyboard focus the hold shows its focus frame, inside its
        # own frame, on every side. A click on the free space below its
        # entries gives it the focus and selects nothing.
        hold = harness.layout.control("ListBox2")
        window = program.main_x_window()
        self.desktop.click_in_window(window, round((hold.x + hold.width / 2) * scale),
                                     round((hold.y + hold.height - 4) * scale))
        wait_for(lambda: states(program.read().cargo.accessible).contains(
            harness.atspi.STATE_FOCUSED), "the keyboard focus in the hold")
        picture = self.picture(program)
        outer, _ = device_box(hold, scale, STYLE_FRAME_WIDTH)
        _, inner = device_box(hold, scale, STYLE_FRAME_WIDTH + FOCUS_WIDTH)
        self.assertEqual(sides_missing(picture, outer, inner, WHITE, TEXT_CONTRAST), [],
                         "the hold shows no focus on these sides")

if __name__ == "__main__":
    harness.run_tests()
