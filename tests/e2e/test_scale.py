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

import harness
from harness import states, wait_for

FRAME_WIDTH = 1  # the lists' frame as Qt's Fusion style draws it, in logical pixels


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
        self.assertWholeAtScaleOnceDrawn(lambda: self.picture(program), scale, FRAME_WIDTH)

        # With the keyboard focus the hold shows its focus frame on every
        # side. A click on the free space below its entries gives it the
        # focus and selects nothing.
        hold = harness.layout.control("ListBox2")
        below_entries = (round((hold.x + hold.width / 2) * scale),
                         round((hold.y + hold.height - 4) * scale))
        self.desktop.click_in_window(program.main_x_window(), *below_entries)
        wait_for(lambda: states(program.read().cargo.accessible).contains(
            harness.atspi.STATE_FOCUSED), "the keyboard focus in the hold")
        self.assertFocusFrameWhole(self.picture(program), scale, FRAME_WIDTH, "ListBox2")


if __name__ == "__main__":
    harness.run_tests()
