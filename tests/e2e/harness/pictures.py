"""Pictures of an X screen and the colours in them, through ImageMagick, and
their pixels one by one (Picture)."""

import collections
import re
import subprocess

from .waiting import DEADLINE, wait_for

_HISTOGRAM_ROW = re.compile(r"^\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)")
_RECTANGLE_MARK = "-- rectangle"


def _crop(box):
    """ImageMagick options printing the mark and then the histogram of box."""
    x, y, width, height = box
    return ["-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8",
            "-print", _RECTANGLE_MARK + "\n", "-format", "%c", "-write", "histogram:info:-"]


def _colour_counts(command, boxes, picture):
    """Runs ImageMagick's command on picture, which prints a mark and a
    histogram for each of boxes in turn, and returns one Counter of RGB
    colours per box."""
    output = subprocess.run(command, input=picture, check=True, capture_output=True,
                            timeout=DEADLINE).stdout.decode()
    counts = []
    for line in output.splitlines():
        if line == _RECTANGLE_MARK:
            counts.append(collections.Counter())
        elif match := _HISTOGRAM_ROW.match(line):
            count, *rgb = map(int, match.groups())
            counts[-1][tuple(rgb)] += count
    if [count.total() for count in counts] != [width * height for _, _, width, height in boxes]:
        raise RuntimeError(f"unexpected histograms of {boxes}:\n{output}")
    return counts


def screen_colours(box):
    """How many pixels of each RGB colour a screen rectangle (x, y, width,
    height) holds now, as a Counter."""
    return picture_colours(grab_window(), [box])[0]


def grab_window(window="root"):
    """A picture of an X window, the whole screen by default, as PPM bytes."""
    return subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"],
                          check=True, capture_output=True, timeout=DEADLINE).stdout


def settled(grab):
    """What grab() returns once it has stopped changing: a change shows on the
    screen a moment after it shows through AT-SPI, so grabs are taken until
    two in a row agree."""
    previous = [None]

    def same_again():
        current = grab()
        same = current == previous[0]
        previous[0] = current
        return same

    wait_for(same_again, "the screen to stop changing")
    return previous[0]


def picture_colours(picture, boxes):
    """screen_colours for each of boxes, in a picture of the whole screen
    that grab_window took (PPM bytes), counted by one run of ImageMagick."""
    command = ["convert", "ppm:-", "-write", "mpr:screen", "+delete"]
    for box in boxes:
        command += ["(", "mpr:screen", *_crop(box), ")"]
    return _colour_counts([*command, "null:"], boxes, picture)


class Picture:
    """A picture as grab_window and x_picture take it (binary PPM with 8-bit
    channels), pixel by pixel."""

    def __init__(self, ppm):
        fields, at = [], 0
        while len(fields) < 4:  # magic, width, height, largest value
            while ppm[at:at + 1].isspace():
                at += 1
            if ppm[at:at + 1] == b"#":
                at = ppm.index(b"\n", at)
                continue
            start = at
            while not ppm[at:at + 1].isspace():
                at += 1
            fields.append(ppm[start:at])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError(f"not a binary PPM with 8-bit channels: {fields}")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = ppm[at + 1:]
        if len(self.data) < 3 * self.width * self.height:
            raise ValueError("the PPM ends early")

    def pixel(self, x, y):
        """The (red, green, blue) of the pixel at (x, y)."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"({x}, {y}) is outside the {self.width}x{self.height} picture")
        at = 3 * (y * self.width + x)
        return tuple(self.data[at:at + 3])


def icon_differences(pixels, png):
    """How many of an offered icon's pixels (0xAARRGGBB numbers, row by row)
    differ from the PNG file png: in opacity, or, where opaque, in colour.
    Qt and Wine keep both exactly; the colour of a translucent pixel moves
    by the rounding of premultiplied alpha."""
    rgba = subprocess.run(["convert", png, "-depth", "8", "rgba:-"], check=True, capture_output=True,
                          timeout=DEADLINE).stdout
    if len(rgba) != 4 * len(pixels):
        return len(pixels)
    return sum(1 for index, argb in enumerate(pixels)
               if argb >> 24 != rgba[4 * index + 3]
               or (argb >> 24 == 255 and argb & 0xFFFFFF != int.from_bytes(rgba[4 * index:4 * index + 3], "big")))
