#!/usr/bin/python3
"""End-to-end tests of the Windows build, mercavela.exe, under Wine on a real X server.

Each test starts the program afresh under Wine on a private Xvfb with a
fresh Wine prefix (harness.WineDesktop) and plays it through the desktop's
real X input by mouse and keys. The installer's test runs them on the
installed program in the prefix it was installed into, which it names in
MERCAVELA_WINEPREFIX. Wine offers no AT-SPI, so the window is
read from the X server (windows, titles, boxes) and from pictures of the
screen; the controls are where the form puts them (harness.layout),
relative to the window.

Usage: test_wine.py <path to mercavela.exe> [unittest arguments]
"""

import os

import harness
from harness import DIALOG_TITLE, centre, wait_for, x_box

TITLE_BAR_AT_MOST = 40  # pixels

# The controls the tests click and look at, by their names in the form.
MARKET, BUY, CARGO, QUANTITY, PORT_LABEL = "ListBox1", "Button1", "ListBox2", "Edit1", "Label2"
FIRST_ENTRY_Y = 10  # the middle of a list's first entry, below the list's top
LIST_FRAME_WIDTH = 2  # a list's frame as Qt's Windows style draws it, in logical pixels


class WineTest(harness.ProgramTest):
    DESKTOP = harness.WineDesktop

    def click(self, program, control, y=None):
        """Clicks the middle of control (named as in the form), or the
        point y below its top."""
        x, top, width, height = harness.layout.control(control)
        self.desktop.click_in_window(program.main_x_window(), x + width // 2,
                                     top + (height // 2 if y is None else y))

    def picture(self, program, control):
        """The colours of control's box once the screen has settled."""
        screen = harness.settled(harness.grab_window)
        box = harness.x_box_within(program.main_x_window(), harness.layout.control(control))
        return harness.picture_colours(screen, [box])[0]

    def pick_first_spice(self, program, market):
        """Clicks the first spice and waits until the market, which looked
        like market with none picked, shows a pick. The program's first
        drawing of a pick hands the keyboard to a hidden window of its own
        (harness.wine_desktop), once in its run: from here on, focus_window
        gives it back for good."""
        self.click(program, MARKET, y=FIRST_ENTRY_Y)
        wait_for(lambda: self.picture(program, MARKET) != market, "the first spice picked")

    def raise_error_dialog(self, program, market, text):
        """Picks the first spice (market: the market's picture with none
        picked), writes text into the quantity box, presses buy and returns
        the error dialog's X window."""
        self.pick_first_spice(program, market)
        self.click(program, QUANTITY)
        self.desktop.focus_window(program.main_x_window())
        self.desktop.keys("ctrl+a")
        self.desktop.type_text(text)
        self.click(program, BUY)
        return wait_for(lambda: program.find_window(DIALOG_TITLE), "the error dialog")

    def answer(self, dialog, key):
        """Presses key once the dialog, its X window, has the keyboard,
        which it takes itself."""
        self.desktop.move_pointer(*centre(x_box(dialog)))
        self.desktop.wait_for_focus(dialog)
        self.desktop.keys(key)

    def test_the_window_opens_titled_at_its_stored_place(self):
        program = self.start()  # up once a window titled exactly "Mercavela" shows
        # On Windows the stored position is the frame's corner. Wine shows
        # the inside as the X window, its frame left to a window manager
        # (none here): the inside has the stored size and the frame's width,
        # one title bar below the frame's corner.
        stored = harness.layout.stored_window()
        x, y, width, height = x_box(program.main_x_window())
        self.assertEqual((width, height), stored.size)
        self.assertEqual(x, stored.x)
        self.assertTrue(stored.y < y <= stored.y + TITLE_BAR_AT_MOST,
                        f"the inside's top at {y}, not one title bar below {stored.y}")

    def test_the_window_shows_the_programs_own_icon(self):
        # Windows takes the icon from the executable, at the sizes it wants
        # (Wine: 16 and 32 pixels), and hands it to the X window manager;
        # each is the application icon at that size, pixel for pixel.
        program = self.start()
        offered = harness.x_window_icon(program.main_x_window())
        self.assertTrue(offered, "the window carries no icon")
        for (width, height), pixels in sorted(offered.items()):
            png = os.path.join(os.environ["MERCAVELA_ICONS"], f"{width}x{height}", "apps",
                               "io.github.mercavela.Mercavela.png")
            self.assertTrue(os.path.exists(png), f"an icon of {width} x {height}, a size the program has not")
            self.assertEqual(harness.icon_differences(pixels, png), 0,
                             f"pixels of the {width} x {height} icon that are not those of {png}")

    def test_a_purchase_by_mouse_and_a_sailing_by_keys_change_the_window(self):
        program = self.start()
        # The keyboard on the buy button first, where the purchase leaves
        # it: the market's picture then shows no focus frame before as
        # after, wherever Wine left Windows' keyboard focus at the start.
        self.desktop.focus_window(program.main_x_window())
        self.desktop.keys("Tab")
        cargo, market, port = (self.picture(program, control)
                               for control in (CARGO, MARKET, PORT_LABEL))
        # The first spice, its suggested quantity, bought by mouse.
        self.pick_first_spice(program, market)
        self.click(program, BUY)
        wait_for(lambda: self.picture(program, CARGO) != cargo, "the hold to show the purchase")
        self.assertEqual(self.picture(program, MARKET), market, "buying leaves the prices")
        self.desktop.focus_window(program.main_x_window())
        # From the buy button the keys go on through sell, the hold, the
        # quantity box and the sail button to the ports: End picks the last
        # port, Shift+Tab goes back to the sail button and Space sails.
        self.desktop.keys(*["Tab"] * 5, "End", "shift+Tab", "space")
        wait_for(lambda: self.picture(program, PORT_LABEL) != port, "the new port")
        self.assertNotEqual(self.picture(program, MARKET), market, "sailing draws new prices")

    def test_a_quantity_that_is_no_whole_number_brings_the_error_dialog(self):
        program = self.start()
        market = self.picture(program, MARKET)
        # OK, the default, goes on with the game.
        self.answer(self.raise_error_dialog(program, market, "abc"), "Return")
        wait_for(lambda: program.find_window(DIALOG_TITLE) is None, "the dialog to close")
        program.check_running()
        # Cancel (Esc) ends the program with exit code 0.
        self.answer(self.raise_error_dialog(program, market, "abc"), "Escape")
        self.assertEnded(program)

    def test_the_window_is_whole_at_125_and_150_percent(self):
        # The display's scale as a Windows player sets it. The window is the
        # stored one scaled and lies on the screen (which it fits only moved
        # to its edge), each list keeps its whole frame, the hold shows its
        # seven lines with no scroll bar, and its focus frame shows.
        self.addCleanup(self.desktop.set_display_scale, None)
        for dots_per_inch in (120, 144):
            with self.subTest(dots_per_inch=dots_per_inch):
                self.desktop.set_display_scale(dots_per_inch)
                program = self.start()
                try:
                    self.check_scaled_window(program, dots_per_inch / 96)
                finally:
                    harness.stop_process(program.process)

    def check_scaled_window(self, program, scale):
        window = program.main_x_window()
        stored = harness.layout.stored_window()
        x, y, width, height = x_box(window)
        for what, got, want in (("width", width, stored.width), ("height", height, stored.height)):
            self.assertLessEqual(abs(got - round(want * scale)), 1, f"{what} {got} at {scale}")
        self.assertTrue(x >= 0 and y >= 0 and x + width <= self.SCREEN[0]
                        and y + height <= self.SCREEN[1],
                        f"the window at {x_box(window)} is off the {self.SCREEN} screen")
        self.assertWholeAtScaleOnceDrawn(lambda: self.scaled_picture(window), scale, LIST_FRAME_WIDTH)
        # A click on the free space below the hold's entries gives it the
        # focus and selects nothing.
        hold = harness.layout.control(CARGO)
        self.desktop.click_in_window(window, round((hold.x + hold.width / 2) * scale),
                                     round((hold.y + hold.height - 4) * scale))

        def focus_shown():
            self.assertFocusFrameWhole(self.scaled_picture(window), scale, LIST_FRAME_WIDTH, CARGO)
            return True
        wait_for(focus_shown, "the hold's focus frame on all four sides")

    def scaled_picture(self, window):
        """A picture of window alone, once it has stopped changing."""
        self.desktop.park_pointer()
        return harness.Picture(harness.settled(lambda: harness.x_picture(window)))

    def test_closing_the_window_ends_the_program(self):
        program = self.start()
        self.desktop.close_window(program.main_x_window())
        self.assertEnded(program)


if __name__ == "__main__":
    harness.run_tests()
