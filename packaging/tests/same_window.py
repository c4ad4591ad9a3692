#!/usr/bin/python3
"""The installed program's window: at its place, and the build's to the pixel.

The pictures were taken by the package's test debian/tests/play, fresh and
with the cinnamon bought: the installed program's by autopkgtest in a root
of a Debian release, the build's here. The installed window must sit at
the stored place with the stored size, and the purchase must show in the
hold, so the pictures are not of an unchanged window. With --same-as, the
build's window must sit there too and show the same pixels in each state:
that holds on this machine's own release only, whose Qt and fonts drew
both. Another release's Qt and fonts draw the same window otherwise.

Usage: same_window.py [--same-as BUILD] INSTALLED STORED_WINDOW FORM
INSTALLED and BUILD hold what play kept (window-fresh.ppm,
window-bought.ppm, window-box.txt). STORED_WINDOW is the build's
stored-window.env (from window/StoredWindow.h) and FORM the window's layout
(window/TForm1.ui), which has the hold's rectangle. On a difference,
difference-STATE.ppm in INSTALLED marks the differing pixels in red.
"""

import argparse
import os
import sys
import xml.etree.ElementTree as ElementTree

STATES = ("fresh", "bought")


def fail(message):
    sys.exit(f"same_window: FAIL: {message}")


def stored_box(path):
    """(x, y, width, height) from stored-window.env's assignments."""
    with open(path) as env:
        values = dict(line.strip().split("=", 1) for line in env if "=" in line)
    return tuple(int(values[f"MERCAVELA_WINDOW_{side}"]) for side in ("X", "Y", "WIDTH", "HEIGHT"))


def control_box(form, name):
    """(x, y, width, height) of the control name in the window."""
    for widget in ElementTree.parse(form).iter("widget"):
        if widget.get("name") == name:
            rect = widget.find("property[@name='geometry']/rect")
            return tuple(int(rect.find(side).text) for side in ("x", "y", "width", "height"))
    fail(f"{form} has no control {name}")


def read_picture(path):
    """(width, height, RGB bytes) of a PPM as play writes it."""
    with open(path, "rb") as picture:
        magic, size, depth, pixels = picture.read().split(b"\n", 3)
    width, height = map(int, size.split())
    if (magic, depth) != (b"P6", b"255") or len(pixels) != width * height * 3:
        fail(f"{path} is not a PPM as play writes it")
    return width, height, pixels


def differing_pixels(first, second, box=None):
    """The indices of the pixels in which two pictures of one size differ,
    within box (x, y, width, height) if given."""
    width, height, a = first
    _, _, b = second
    if box is None and a == b:
        return []
    x, y, box_width, box_height = box or (0, 0, width, height)
    return [row * width + column for row in range(y, y + box_height)
            for column in range(x, x + box_width)
            if a[(row * width + column) * 3:(row * width + column + 1) * 3]
            != b[(row * width + column) * 3:(row * width + column + 1) * 3]]


def main():
    arguments = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    arguments.add_argument("--same-as", metavar="BUILD")
    arguments.add_argument("installed", metavar="INSTALLED")
    arguments.add_argument("stored_window", metavar="STORED_WINDOW")
    arguments.add_argument("form", metavar="FORM")
    options = arguments.parse_args()
    installed, build = options.installed, options.same_as
    sides = (installed, build) if build else (installed,)
    stored = stored_box(options.stored_window)
    for side in sides:
        with open(os.path.join(side, "window-box.txt")) as box:
            place = tuple(map(int, box.read().split()))
        if place != stored:
            fail(f"the window in {side} is at {place}, not at the stored {stored}")

    pictures = {}
    for state in STATES:
        mine, *theirs = (read_picture(os.path.join(side, f"window-{state}.ppm"))
                         for side in sides)
        pictures[state] = mine
        for picture in (mine, *theirs):
            if picture[:2] != stored[2:]:
                fail(f"{state}: a picture of {picture[:2]} pixels, "
                     f"not of the stored size {stored[2:]}")
        if not theirs:
            continue
        differing = differing_pixels(mine, theirs[0])
        if differing:
            marked = bytearray(mine[2])
            for pixel in differing:
                marked[pixel * 3:pixel * 3 + 3] = b"\xff\x00\x00"
            path = os.path.join(installed, f"difference-{state}.ppm")
            with open(path, "wb") as difference:
                difference.write(b"P6\n%d %d\n255\n" % mine[:2] + marked)
            fail(f"{state} window: {len(differing)} pixels of the installed program differ "
                 f"from the build's (marked in {path})")

    hold = control_box(options.form, "ListBox2")
    changed = differing_pixels(pictures["fresh"], pictures["bought"], hold)
    if not changed:
        fail("the hold looks the same after the purchase")
    if build:
        print(f"same_window: the installed window is the build's to the pixel, fresh and with "
              f"the cinnamon bought ({len(changed)} pixels of the hold changed), at {stored}")
    else:
        print(f"same_window: the installed window is at the stored {stored}, and "
              f"{len(changed)} pixels of the hold changed with the cinnamon bought")


if __name__ == "__main__":
    main()
