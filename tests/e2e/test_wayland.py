#!/usr/bin/python3
"""End-to-end tests of the Mercavela window on a Wayland compositor.

The program runs natively on Wayland (Qt's wayland platform plugin) on a
private headless weston, with its own XDG_RUNTIME_DIR, D-Bus session and
AT-SPI bus, and no DISPLAY, so it has no X server to fall back to. Wayland
gives a test no way to send input into another program's window, so the
desktop (harness.WaylandDesktop) plays entirely through AT-SPI, as an
assistive technology does: list entries are picked with their action, the
quantity box is set through its editable text, buttons are pressed with their
action, and everything is read back through AT-SPI.

The compositor places windows itself, so where the window opens is not
checked here; its size is. FractionalScaleTest opens the window once more on
a headless sway set to 150 %, which offers the scale through
wp_fractional_scale_v1 (Qt 6.5 and later render at it). AT-SPI stays with
the first desktop a process opens, so each class runs in a process of its
own: name it among the unittest arguments.

Usage: test_wayland.py <path to mercavela> [unittest arguments]

Needs Debian's /usr/bin/python3 with python3-pyatspi, and weston, qt6-wayland,
dbus, at-spi2-core and imagemagick (convert); FractionalScaleTest needs sway
and grim.
"""

import os
import shutil
import subprocess

import harness
from harness import FRESH_CARGO, FRESH_MARKET, PORTS

# The program's price source starts from the same seed every run.
FIRST_DRAW_MARKET = ["Pfeffer, Preis 104", "Muskat, Preis 22", "Nelken, Preis 127",
                     "Vanille, Preis 395", "Zimt, Preis 204"]


def white_area(picture):
    """The bounding box of the pure white pixels of picture, as
    (width, height, x, y)."""
    box = subprocess.run(["convert", picture, "-fill", "black", "+opaque", "white",
                          "-format", "%@", "info:"],
                         check=True, capture_output=True, text=True,
                         timeout=harness.DEADLINE).stdout.strip()
    size, x, y = box.split("+")
    width, height = size.split("x")
    return int(width), int(height), int(x), int(y)


# --------------------------------------------------------------------------
# The tests


class OnWaylandTest(harness.ProgramTest):
    """What the tests on every Wayland desktop share."""

    def start(self, env=None):
        program = super().start(env)
        self.assertOnWayland(program)
        return program

    def assertOnWayland(self, program):
        """The program runs on Qt's wayland plugin and could not reach an X
        server even if it tried."""
        environment = program.environment()
        self.assertNotIn("DISPLAY", environment)
        self.assertEqual(environment.get("WAYLAND_DISPLAY"), self.desktop.SOCKET)
        libraries = program.loaded_libraries()
        self.assertIn("libqwayland-generic.so", libraries, "Qt's wayland platform plugin")
        x11_qpa = [name for name in libraries
                   if name == "libqxcb.so" or name.startswith("libQt6XcbQpa.so")]
        self.assertEqual(x11_qpa, [], "Qt's X11 platform plugin is loaded")


class WaylandTest(OnWaylandTest):
    DESKTOP = harness.WaylandDesktop

    def assertGameBecomes(self, program, expected):
        """Waits until the game reads as expected, with no dialog up, and
        fails with the difference if it never does.

        A button's action clicks it a moment later, and a reading holds the
        list entries it found while their texts are fetched later: an entry
        the click has since replaced reads as "". So the whole reading must
        match at once, never one part and then the rest."""
        try:
            program.screen(lambda s: not s.dialogs and s.game() == expected,
                           "the game to read as expected")
            return
        except AssertionError as timeout:
            never = timeout
        self.assertEqual(program.read().game(), expected)  # fails with the difference
        raise never

    def test_fresh_game_shows_the_start_of_play(self):
        program = self.start()
        screen = program.read()
        self.assertFreshGame(screen)
        size = harness.layout.stored_window().size
        self.assertEqual(harness.extents(screen.window)[2:], size)

        # On the compositor's own picture of the screen, the window's white
        # client area has the window's size.
        def shot():
            picture = self.desktop.screenshot()
            return picture if white_area(picture)[:2] == size else None
        picture = harness.wait_for(shot, f"a white {size} window on the screenshot")
        keep = os.environ.get("MERCAVELA_WAYLAND_SCREENSHOT")
        if keep:
            shutil.copyfile(picture, keep)

    def test_the_app_id_is_the_desktop_id(self):
        # Wayland shells find a window's menu entry and icon by its app id,
        # which must be the installed desktop entry's name.
        installation = self.install()
        self.start()
        self.assertEqual(set(harness.wait_for(lambda: self.desktop.app_ids("Mercavela"),
                                              "the window's app id in weston's log")),
                         {installation.desktop_id})

    def test_selecting_a_good_suggests_what_the_money_buys(self):
        program = self.start()
        program.select("Marktplatz", "Zimt, Preis 10")
        program.screen(lambda s: s.quantity == "100", "the affordable quantity 100")

        program.press("kaufen")
        self.assertGameBecomes(program, {
            "market": FRESH_MARKET, "market selected": [],
            "cargo": [*FRESH_CARGO[:4], "Zimt, 100 Einheiten", "Trennlinie", "Geld 0"],
            "cargo selected": [],
            "ports": PORTS, "ports selected": [],
            "quantity": "100", "port": "Alexandria",
        })

    def test_sailing_shows_the_port_and_new_prices(self):
        program = self.start()
        program.select("Zielhafen", "Venedig")
        program.press("weitersegeln")
        self.assertGameBecomes(program, {
            "market": FIRST_DRAW_MARKET, "market selected": [],
            "cargo": FRESH_CARGO, "cargo selected": [],
            "ports": PORTS, "ports selected": ["Venedig"],
            "quantity": "0", "port": "Venedig",
        })

    def test_refused_quantity_asks_and_the_answer_decides(self):
        cases = [
            # quantity text, the button that answers, whether the game goes on
            ("abc", "OK", True),
            ("", "OK", True),
            ("abc", "Cancel", False),
        ]
        self.run_cases(cases, self.check_refused_quantity)

    def check_refused_quantity(self, program, text, answer, goes_on):
        program.select("Marktplatz", "Zimt, Preis 10")
        program.select("Zielhafen", "Venedig")
        before = program.replace_quantity(text).game()
        self.assertEqual(before["market selected"], ["Zimt, Preis 10"])

        program.press("kaufen")
        dialog = program.dialog()
        self.assertStandardErrorDialog(dialog)

        self.desktop.press(dialog.button(answer))
        if goes_on:
            program.screen(lambda s: not s.dialogs, "the dialog to close")
            # The handler is done once its dialog has gone; read afresh.
            self.assertEqual(program.read().game(), before)
            self.assertNoSanitizerReport(program)
        else:
            self.assertEnded(program)


class FractionalScaleTest(OnWaylandTest):
    """A 14-inch laptop's 1920x1080 screen that the player has set to 150 % in
    a compositor offering fractional scales (harness.ScaledSwayDesktop). Qt
    renders the window at 1.5 and the compositor shows it pixel for pixel, so
    a lost frame line or a cut line of text shows in the compositor's own
    picture."""

    DESKTOP = harness.ScaledSwayDesktop
    SCREEN = (1920, 1080)
    FRAME_WIDTH = 1  # the lists' frame as Qt's Fusion style draws it, in logical pixels

    def test_the_window_opens_scaled_and_whole(self):
        program = self.start()
        scale = self.desktop.SCALE
        self.assertFreshGame(program.read())

        # The stored layout holds in logical pixels: the window is the stored
        # one on the output, and its picture the stored one scaled.
        stored = harness.layout.stored_window()
        box = harness.wait_for(lambda: self.desktop.window_box(program.process.pid),
                               "the window on sway's output")
        self.assertEqual(box[2:], stored.size)
        def grab():
            return harness.Picture(harness.settled(lambda: self.desktop.window_picture(box)))
        picture = grab()
        for what, got, want in (("width", picture.width, stored.size[0] * scale),
                                ("height", picture.height, stored.size[1] * scale)):
            self.assertLessEqual(abs(got - want), 1, f"{what} of the window's picture")
        self.assertWholeAtScaleOnceDrawn(grab, scale, self.FRAME_WIDTH)


if __name__ == "__main__":
    harness.run_tests()
