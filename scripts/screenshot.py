#!/usr/bin/python3
"""Plays a few moves of Mercavela on a private X server and saves a picture
of the window. Usage: screenshot.py <path to mercavela> <out.png> [SCALE]
(scripts/screenshot.sh runs it.) It drives the window with the end-to-end
tests' harness (tests/e2e/harness). With SCALE (such as 1.5) the screen is
a laptop's 1920x1080 set to that scale the way GNOME and KDE set it, by
Xft.dpi.

The moves: pick cinnamon, buy 50 of it, pick it again (the box now offers
what the rest of the money buys) and choose Venice as the next port.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402 (found through the path above)


def save_png(ppm, path):
    # No time stamps in the file: the same picture gives the same bytes.
    subprocess.run(["convert", "ppm:-", "-strip", "-define", "png:exclude-chunks=date,time",
                    f"png:{path}"], input=ppm, check=True, timeout=harness.DEADLINE)


class ScaledDesktop(harness.X11Desktop):
    """An X11Desktop whose clicks land where the screen shows a control at
    any scale. Qt 6.4 tells AT-SPI a control's box in logical pixels, while
    the X server shows it in device pixels: the box is scaled as the
    program's window is, about the window's corner. (Where both agree the
    scale is 1.)"""

    program = None  # the program whose controls are clicked

    def click(self, box):
        window_x, window_y, window_width, _ = harness.x_box(self.program.main_x_window())
        told_x, told_y, told_width, _ = harness.extents(self.program.read().window)
        x, y = harness.centre(box)
        scale = window_width / told_width
        self.click_at(round(window_x + (x - told_x) * scale), round(window_y + (y - told_y) * scale))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(f"usage: {sys.argv[0]} <path to mercavela> <out.png> [SCALE]")
    executable, out = sys.argv[1:3]
    scale = float(sys.argv[3]) if len(sys.argv) == 4 else None
    screen = (1920, 1080) if scale else harness.SCREEN_SIZE
    with harness.open_desktop(ScaledDesktop, screen=screen) as desktop:
        if scale:
            desktop.set_x_resources(f"Xft.dpi:\t{round(96 * scale)}")
        program = harness.Program(desktop, os.path.abspath(executable), "screenshot",
                                  lambda process: None)
        desktop.program = program
        program.select("Marktplatz", "Zimt, Preis 10")
        program.replace_quantity("50")
        program.press("kaufen")
        program.screen(lambda s: "Geld 500" in s.cargo.texts(), "the purchase")
        program.select("Marktplatz", "Zimt, Preis 10")
        program.screen(lambda s: s.quantity == "50", "the box offering 50 more")
        program.select("Zielhafen", "Venedig")
        desktop.park_pointer()
        window = program.main_x_window()

        ppm = harness.settled(lambda: harness.grab_window(window))
        save_png(ppm, out)
        print(f"screenshot: wrote {out}")


if __name__ == "__main__":
    main()
