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

    def raise_error_dialog(self, program, text):
        """Picks the first spice, writes text into the quantity box, presses
        buy and returns the error dialog's X window."""
        self.click(program, MARKET, y=FIRST_ENTRY_Y)
        self.click(program, QUANTITY)
        self.desktop.keys("ctrl+a")
        self.desktop.type_text(text)
        self.click(program, BUY)
        return wait_for(lambda: program.find_window(DIALOG_TITLE), "the error dialog")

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
        cargo, market, port = (self.picture(program, control)
                               for control in (CARGO, MARKET, PORT_LABEL))
        # The first spice, its suggested quantity, bought by mouse.
        self.click(program, MARKET, y=FIRST_ENTRY_Y)
        self.click(program, BUY)
        wait_for(lambda: self.picture(program, CARGO) != cargo, "the hold to show the purchase")
        self.assertEqual(self.picture(program, MARKET), market, "buying leaves the prices")
        # From the buy button the keys go on through sell, the hold, the
        # quantity box and the sail button to the ports: End picks the last
        # port, Shift+Tab goes back to the sail button and Space sails.
        self.desktop.keys(*["Tab"] * 5, "End", "shift+Tab", "space")
        wait_for(lambda: self.picture(program, PORT_LABEL) != port, "the new port")
        self.assertNotEqual(self.picture(program, MARKET), market, "sailing draws new prices")

    def test_a_quantity_that_is_no_whole_number_brings_the_error_dialog(self):
        program = self.start()
        dialog = self.raise_error_dialog(program, "abc")
        # OK, the default, goes on with the game.
        self.desktop.move_pointer(*centre(x_box(dialog)))
        self.desktop.keys("Return")
        wait_for(lambda: program.find_window(DIALOG_TITLE) is None, "the dialog to close")
        program.check_running()
        # Cancel (Esc) ends the program with exit code 0.
        dialog = self.raise_error_dialog(program, "abc")
        self.desktop.move_pointer(*centre(x_box(dialog)))
        self.desktop.keys("Escape")
        self.assertEnded(program)

    def test_closing_the_window_ends_the_program(self):
        program = self.start()
        self.desktop.close_window(program.main_x_window())
        self.assertEnded(program)


if __name__ == "__main__":
    harness.run_tests()
