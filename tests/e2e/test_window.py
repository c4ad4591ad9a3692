#!/usr/bin/python3
"""End-to-end tests of the Mercavela window on a real X server.

Each test starts the program afresh on a private Xvfb with no window
manager (harness.X11Desktop), reads the window through AT-SPI and plays it
with real X input.

Usage: test_window.py <path to mercavela> [unittest arguments]
"""

import os
import subprocess

import harness
from harness import DIALOG_TITLE, FRESH_CARGO, FRESH_MARKET
from harness import centre, extents

WHITE = (255, 255, 255)

# A dark desktop colour scheme: Qt takes its palette from GTK's dark Adwaita.
# GTK stays off the accessibility bus; the window is Qt's to show there.
DARK_SCHEME = {"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark", "NO_AT_BRIDGE": "1"}
# Text must stand out from what is behind it by at least this WCAG contrast
# ratio, and every control keeps a light background, at least this relative
# luminance (white is 1).
MIN_CONTRAST = 4.5
MIN_BACKGROUND_LUMINANCE = 0.6


def shrunk(box, by):
    """box = (x, y, width, height) with by pixels taken off every side."""
    x, y, width, height = box
    return (x + by, y + by, width - 2 * by, height - 2 * by)


class WindowTest(harness.ProgramTest):
    DESKTOP = harness.X11Desktop

    def assertLightAndReadable(self, screen):
        """The window shows its own light look and every text on it is
        readable: for each label, list entry, button and the quantity box the
        most common colour in its rectangle is light and the colour standing
        out most from it does so by MIN_CONTRAST. Rectangles of buttons and
        the box leave out their frames."""
        self.assertEqual(sorted(label.name for label in screen.labels),
                         sorted(["Marktplatz", "Laderaum", "Menge", screen.port_label]))
        controls = [(f"label {label.name!r}", label, 0) for label in screen.labels]
        controls += [(f"{name} entry {item.name!r}", item, 0)
                     for name, view in screen.lists.items() for item in view.items]
        controls += [(f"button {name!r}", button, 3) for name, button in screen.buttons.items()]
        controls += [("quantity box", screen.quantity_box, 3)]

        self.desktop.park_pointer()
        picture = harness.settled(harness.grab_window)
        x, y, width, height = harness.layout.stored_window()
        corner = (x + width - 30, y + height - 20, 20, 10)
        boxes = [shrunk(extents(accessible), inset) for _, accessible, inset in controls]
        corner_colours, *colours = harness.picture_colours(picture, [corner, *boxes])
        self.assertEqual(set(corner_colours), {WHITE}, "an empty corner of the window is white")
        failures = []
        for (what, _, _), box, counts in zip(controls, boxes, colours):
            background, text, ratio = harness.text_contrast(counts)
            faults = []
            if ratio < MIN_CONTRAST:
                faults.append(f"contrast only {ratio:.2f}:1")
            if harness.relative_luminance(background) < MIN_BACKGROUND_LUMINANCE:
                faults.append("dark background")
            if faults:
                failures.append(f"{what} at {box}: text {text} on {background}: "
                                + ", ".join(faults))
        if failures:
            self.fail("hard to read or not in the window's light look:\n" + "\n".join(failures))

    def raise_error_dialog(self, program, text):
        """Picks cinnamon and Venice, puts text into the quantity box and
        tries to buy; returns what the window showed before and the dialog."""
        program.select("Marktplatz", "Zimt, Preis 10")
        program.select("Zielhafen", "Venedig")
        before = program.replace_quantity(text).game()
        self.assertEqual(before["market selected"], ["Zimt, Preis 10"])
        program.press("kaufen")
        return before, program.dialog()

    def test_a_fresh_game_opens_in_alexandria_with_an_empty_hold(self):
        program = self.start()
        screen = program.read()
        # With no window manager the window opens exactly at its stored
        # place, and the X server agrees with AT-SPI on it.
        stored = harness.layout.stored_window()
        self.assertEqual(extents(screen.window), stored)
        self.assertEqual(harness.x_box(program.main_x_window()), stored)
        self.assertFreshGame(screen)
        self.assertLightAndReadable(screen)

    def test_the_window_manager_gets_the_icon_in_every_size(self):
        # A window manager or dock that shows a window's own icon finds every
        # size of the installed icon on the window, pixel for pixel, so it
        # never scales one up. The program sets it before the window is
        # mapped, and the X server keeps requests in order: it is there when
        # the window is.
        installation = self.install()
        program = self.start()
        offered = harness.x_window_icon(program.main_x_window())
        installed = installation.icons()
        self.assertEqual(sorted(offered), sorted((size, size) for size in installed))
        for size, path in sorted(installed.items()):
            self.assertEqual(harness.icon_differences(offered[(size, size)], path), 0,
                             f"pixels of the {size} x {size} icon that are not those of {path}")

    def test_a_launchers_startup_notification_ends_with_the_window(self):
        # A launcher that shows the start as busy hands the program its
        # startup id (DESKTOP_STARTUP_ID) and waits for the program to say it
        # is up; without that word it goes on showing the start until it gives
        # up on it, long after the window is there.
        startup_id = "mercavela-e2e_TIME0"
        with harness.StartupMessages() as messages:
            program = self.start(env={"DESKTOP_STARTUP_ID": startup_id})
            program.main_x_window()
            ended = harness.wait_for(
                lambda: [text for text in messages.texts() if text.startswith("remove:")],
                "the startup notification's end")
        self.assertEqual(len(ended), 1, ended)
        self.assertIn(f"ID={startup_id}", ended[0])

    def test_buying_cinnamon_with_all_the_money(self):
        program = self.start()
        program.select("Marktplatz", "Zimt, Preis 10")
        program.screen(lambda s: s.quantity == "100", "the affordable quantity 100")

        program.press("kaufen")
        screen = program.screen(lambda s: "Zimt, 100 Einheiten" in s.cargo.texts(), "the cinnamon aboard")
        self.assertEqual(screen.cargo.texts(), [*FRESH_CARGO[:4], "Zimt, 100 Einheiten",
                                                "Trennlinie", "Geld 0"])
        self.assertEqual(screen.market.texts(), FRESH_MARKET)
        self.assertEqual(screen.market.selected(), [])
        self.assertEqual(screen.cargo.selected(), [])
        self.assertEqual(screen.port_label, "Alexandria")
        self.assertEqual(screen.dialogs, [])

    def test_a_bad_quantity_raises_the_modal_error_dialog(self):
        # Answering OK lets the game go on; the other answers are in
        # test_answering_the_error_dialog.
        self.run_cases([("abc",), ("",)], self.check_error_dialog)

    def check_error_dialog(self, program, text):
        before, dialog = self.raise_error_dialog(program, text)
        self.assertStandardErrorDialog(dialog)
        ok, cancel = dialog.button("OK"), dialog.button("Cancel")
        self.assertLess(extents(ok)[0], extents(cancel)[0], "OK comes before Cancel")
        dialog_windows = harness.x_windows(program.process.pid, DIALOG_TITLE)
        self.assertEqual(len(dialog_windows), 1,
                         "one dialog window titled 'mercavela' on the X server")
        window_icon = harness.x_window_icon(program.main_x_window())
        self.assertTrue(window_icon, "the window carries the application icon")
        self.assertEqual(harness.x_window_icon(dialog_windows[0]), window_icon,
                         "the dialog window carries the same icon")
        # The error icon: a red sign.
        self.assertEqual(len(dialog.images), 1)
        colours = harness.screen_colours(extents(dialog.images[0]))
        red = sum(count for (r, g, b), count in colours.items() if r >= 200 and g <= 80 and b <= 80)
        self.assertGreater(red, colours.total() // 4, "the dialog's icon is the red error sign")

        # The dialog is modal: a click on the market while it is up must reach
        # nothing. X delivers it before the answer, so once the dialog is gone
        # any effect it had would show.
        dialog_box = extents(dialog.accessible)
        pepper = extents(program.read().market.item("Pfeffer, Preis 100"))
        outside = (pepper[0] + 10, pepper[1] + pepper[3] // 2)
        self.assertFalse(dialog_box[0] <= outside[0] < dialog_box[0] + dialog_box[2] and
                         dialog_box[1] <= outside[1] < dialog_box[1] + dialog_box[3])
        self.desktop.click_at(*outside)

        self.desktop.press(ok)
        after = program.screen(lambda s: not s.dialogs, "the dialog to close")
        self.assertEqual(after.game(), before)
        self.assertNoSanitizerReport(program)

    def test_answering_the_error_dialog(self):
        cases = [
            # quantity text, how the player answers, whether the game goes on
            ("abc", "Return", True),
            ("abc", "click Cancel", False),
            ("abc", "Escape", False),
            ("abc", "close the dialog", False),
            ("", "Escape", False),
        ]
        self.run_cases(cases, self.check_answer)

    def check_answer(self, program, text, answer, goes_on):
        before, dialog = self.raise_error_dialog(program, text)
        if answer.startswith("click "):
            self.desktop.press(dialog.button(answer.removeprefix("click ")))
        elif answer == "close the dialog":
            [window] = harness.x_windows(program.process.pid, DIALOG_TITLE)
            self.desktop.close_window(window)
        else:
            # Keys go to the window that has the focus, which the dialog
            # takes once it is mapped (where no window has it, the focus
            # follows the pointer, so that rests on the dialog).
            self.desktop.move_pointer(*centre(extents(dialog.labels[0])))
            [window] = harness.x_windows(program.process.pid, DIALOG_TITLE)
            self.desktop.wait_for_focus(window)
            self.desktop.keys(answer)

        if goes_on:
            after = program.screen(lambda s: not s.dialogs, "the dialog to close")
            self.assertEqual(after.game(), before)
            self.assertNoSanitizerReport(program)
        else:
            self.assertEnded(program)

    def test_a_dark_desktop_scheme_leaves_the_window_light_and_readable(self):
        probe = os.environ.get("MERCAVELA_PALETTE_PROBE")
        if not probe:
            self.skipTest("MERCAVELA_PALETTE_PROBE names no palette probe, so nothing can "
                          "tell whether the dark scheme is in force")
        # The scheme really is in force: a plain Qt application under it
        # gets dark windows with light text.
        output = subprocess.run([probe], env=dict(self.desktop.env,
                                                  **self.desktop.program_env(), **DARK_SCHEME),
                                capture_output=True, text=True, check=True,
                                timeout=harness.DEADLINE).stdout
        palette = dict(field.split("=") for field in output.split())
        luminance = {role: harness.relative_luminance(bytes.fromhex(colour[1:]))
                     for role, colour in palette.items()}
        self.assertLess(luminance["Window"], 0.1, f"the scheme's palette is not dark: {palette}")
        self.assertGreater(luminance["WindowText"], 0.5, palette)

        program = self.start(env=DARK_SCHEME)
        self.assertLightAndReadable(program.read())

    def test_closing_the_window_ends_the_program(self):
        program = self.start()
        self.desktop.close_window(program.main_x_window())
        self.assertEnded(program)


if __name__ == "__main__":
    harness.run_tests()
