"""What a picture of the window shows of its controls at a scale.

A control's box is in the logical pixels of the form (harness.layout); at a
scale such as 1.25, 1.5 or 1.75 its edges fall between the picture's device
pixels. A line drawn around a box (a frame, a focus frame) shows when one
whole row or column of pixels along each side stands out from the ground;
text shows as rows of pixels standing out at text contrast.
"""

import math

from .contrast import contrast_ratio

TEXT_CONTRAST = 3.0  # text, and a line meant to be seen as plainly


def device_box(box, scale, inset=0):
    """(outer, inner) for box (logical pixels in the window, inset on every
    side) in a picture of the window at scale: outer reaches from the pixel
    its top left edges fall in to the one its bottom right edges fall in,
    inner holds the pixels wholly inside them. Each is (left, top, right,
    bottom), all included."""
    x, y, width, height = box
    edges = [(x + inset) * scale, (y + inset) * scale,
             (x + width - inset) * scale, (y + height - inset) * scale]
    down = [math.floor(edge + 1e-6) for edge in edges]
    up = [math.ceil(edge - 1e-6) for edge in edges]
    return ((down[0], down[1], up[2] - 1, up[3] - 1),
            (up[0], up[1], down[2] - 1, down[3] - 1))


def _is_line(picture, points, ground, contrast):
    return all(contrast_ratio(picture.pixel(x, y), ground) >= contrast for x, y in points)


def sides_missing(picture, outer, inner, ground, contrast):
    """The sides of a line around a box that picture (a harness.Picture) does
    not show whole: on each side, between the box's edge (outer) and the
    inside of the line (inner), one row or column of pixels must stand out
    from ground by contrast all along the side."""
    left, top, right, bottom = inner

    def column(x):
        return [(x, y) for y in range(top, bottom + 1)]

    def row(y):
        return [(x, y) for x in range(left, right + 1)]

    sides = {"left": [column(x) for x in range(outer[0], left)],
             "right": [column(x) for x in range(right + 1, outer[2] + 1)],
             "top": [row(y) for y in range(outer[1], top)],
             "bottom": [row(y) for y in range(bottom + 1, outer[3] + 1)]}
    return [side for side, lines in sides.items()
            if not any(_is_line(picture, line, ground, contrast) for line in lines)]


def text_rows(picture, area, ground):
    """The runs of rows (first, last) of area (left, top, right, bottom)
    holding a pixel at text contrast to ground."""
    left, top, right, bottom = area
    runs = []
    for y in range(top, bottom + 1):
        if any(contrast_ratio(picture.pixel(x, y), ground) >= TEXT_CONTRAST
               for x in range(left, right + 1)):
            if runs and runs[-1][1] == y - 1:
                runs[-1] = (runs[-1][0], y)
            else:
                runs.append((y, y))
    return runs


def stray_pixels(picture, area, ground, contrast):
    """The pixels of area (left, top, right, bottom) that stand out from
    ground by contrast, in rows from the top."""
    left, top, right, bottom = area
    return [(x, y) for y in range(top, bottom + 1) for x in range(left, right + 1)
            if contrast_ratio(picture.pixel(x, y), ground) >= contrast]
