#!/usr/bin/python3
"""Plays a few moves of Mercavela on a private X server and saves a picture
of the window. Usage: screenshot.py <path to mercavela> <out.png>
(scripts/screenshot.sh runs it.) It drives the window with the end-to-end
tests' harness (tests/e2e/harness).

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


def main():
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} <path to mercavela> <out.png>")
    executable, out = sys.argv[1:]
    with harness.open_desktop(harness.X11Desktop) as desktop:
        program = harness.Program(desktop, os.path.abspath(executable), "screenshot",
                                  lambda process: None)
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
