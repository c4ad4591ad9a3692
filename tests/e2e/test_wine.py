#!/usr/bin/python3
"""End-to-end tests of the Windows build, mercavela.exe, under Wine on a real X server.

Each test starts the program afresh under Wine on a private Xvfb with a
fresh Wine prefix (harness.WineDesktop) and plays it with real X input by
mouse and keys. Wine offers no AT-SPI, so the window is read from the X
server (windows, titles, boxes) and from pictures of the screen; the
controls are where the form puts them, relative to the window.

Usage: test_wine.py <path to mercavela.exe> [unittest arguments]
"""

import harness
from harness import DIALOG_TITLE, centre, stop_process, wait_for, x_box, xdotool
from harness.xlib import send_delete_window

# Where the window opens: on Windows the stored position is the frame's
# top-left corner, and the inside is 559 x 335 below the frame's title bar.
FRAME_POSITION = (404, 121)
INSIDE_SIZE = (559, 335)
TITLE_BAR_AT_MOST = 40  # pixels

# The controls' boxes inside the window (the form's layout).
MARKET = (8, 39, 176, 136)
BUY = (199, 96, 121, 32)
CARGO = (328, 39, 152, 143)
QUANTITY = (202, 48, 76, 26)
SAIL = (199, 240, 121, 32)
PORTS = (8, 208, 176, 109)
PORT_LABEL = (216, 280, 75, 23)
FIRST_ENTRY_Y = 10  # the middle of a list's first entry, below the list's top


class WineTest(harness.ProgramTest):
    DESKTOP = harness.WineDesktop

    def start(self, env=None, executable=None):
        name = self.id().rsplit(".", 1)[-1]
        return harness.WineProgram(self.desktop, executable or self.executable, name,
                                   lambda process: self.addCleanup(stop_process, process))

    def on_screen(self, program, box):
        """box, inside the window, on the screen."""
        x, y, _, _ = x_box(program.window)
        return (x + box[0], y + box[1], box[2], box[3])

    def click(self, program, box, y=None):
        """Clicks the middle of box inside the window (at y below its top, if given)."""
        x0, y0, width, height = self.on_screen(program, box)
        self.desktop.click_at(x0 + width // 2, y0 + (height // 2 if y is None else y))

    def picture(self, program, box):
        """The colours of box inside the window once the screen has settled."""
        screen = harness.settled(harness.grab_window)
        return harness.picture_colours(screen, [self.on_screen(program, box)])[0]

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
        program = self.start()
        self.assertEqual(xdotool("getwindowname", program.window).rstrip("\n"), "Mercavela")
        # Wine shows the inside as the X window, its frame left to a window
        # manager (none here): the inside is the frame's width, one title bar
        # below the frame's corner.
        x, y, width, height = x_box(program.window)
        self.assertEqual((width, height), INSIDE_SIZE)
        self.assertEqual(x, FRAME_POSITION[0])
        self.assertTrue(FRAME_POSITION[1] < y <= FRAME_POSITION[1] + TITLE_BAR_AT_MOST,
                        f"the inside's top at {y}, not one title bar below {FRAME_POSITION[1]}")

    def test_a_purchase_by_mouse_and_a_sailing_by_keys_change_the_window(self):
        program = self.start()
        cargo, market, port = (self.picture(program, box) for box in (CARGO, MARKET, PORT_LABEL))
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
        xdotool("mousemove", *centre(x_box(dialog)))
        self.desktop.keys("Return")
        wait_for(lambda: program.find_window(DIALOG_TITLE) is None, "the dialog to close")
        program.check_running()
        # Cancel (Esc) ends the program with exit code 0.
        dialog = self.raise_error_dialog(program, "abc")
        xdotool("mousemove", *centre(x_box(dialog)))
        self.desktop.keys("Escape")
        code = program.wait_for_exit()
        self.assertEqual(code, 0, f"exit code {code}; stderr:\n{program.stderr()}")

    def test_closing_the_window_ends_the_program(self):
        program = self.start()
        send_delete_window(program.window)
        code = program.wait_for_exit()
        self.assertEqual(code, 0, f"exit code {code}; stderr:\n{program.stderr()}")


if __name__ == "__main__":
    harness.run_tests()
