"""The window's layout as the build has it: where the window opens and how big
it is (window/StoredWindow.h), and where its controls are (window/TForm1.ui).

The build writes window-layout.json, with the stored window and the form's
path, and gives each end-to-end test its path in MERCAVELA_LAYOUT; the
controls' boxes are read from the form itself. Nothing is read until a test
asks.
"""

import functools
import json
import os
import typing
import xml.etree.ElementTree as ElementTree


class Box(typing.NamedTuple):
    """A rectangle: x, y, width, height. It equals the plain tuple of the four."""

    x: int
    y: int
    width: int
    height: int

    @property
    def position(self):
        return self.x, self.y

    @property
    def size(self):
        return self.width, self.height


@functools.cache
def _layout():
    path = os.environ.get("MERCAVELA_LAYOUT")
    if not path:
        raise RuntimeError("MERCAVELA_LAYOUT names no window-layout.json: the build writes it "
                           "and ctest names it to the end-to-end tests")
    with open(path) as file:
        return json.load(file)


def stored_window():
    """The window's stored place and size: the box its inside (the client
    area) opens at where it fits the screen."""
    return Box(**_layout()["stored_window"])


@functools.cache
def _controls():
    window = ElementTree.parse(_layout()["form"]).getroot().find("widget")
    boxes = {}
    for widget in window.iter("widget"):
        rect = widget.find("property[@name='geometry']/rect")
        if widget is not window and rect is not None:
            boxes[widget.get("name")] = Box(*(int(rect.find(side).text) for side in Box._fields))
    return boxes


def control(name):
    """The box of the control called name in the form (such as "Button1"),
    inside the window."""
    boxes = _controls()
    if name not in boxes:
        raise LookupError(f"the form has no control {name!r}: {sorted(boxes)}")
    return boxes[name]
