"""The X server through libX11 (ctypes): window trees, boxes, properties, pictures and closing windows.

The connection goes to the X server of DISPLAY, which open_desktop sets to
the desktop's.
"""

import ctypes
import ctypes.util
import os


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
                ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


class _XImage(ctypes.Structure):
    # The fields up to the colour masks; libX11 alone reads the rest.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_ALL_PLANES = ctypes.c_ulong(-1).value
_POINTER_ROOT = 1  # the focus where no window manager sets it: keys go under the pointer
_Z_PIXMAP = 2
_LSB_FIRST = 0
_IS_VIEWABLE = 2  # map_state of a window that is mapped and all of whose ancestors are
_XA_CARDINAL = 6
_CLIENT_MESSAGE = 33
_PROPERTY_CHANGE_MASK = 1 << 22
_xlib_library = None
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A window that goes while it is read fails the call, and so the look
# (RuntimeError), where libX11's own handler would end the process and leave
# the desktop's server and buses running with no one to stop them.
_ignore_errors = _ERROR_HANDLER(lambda _display, _event: 0)


def _xlib():
    global _xlib_library
    if _xlib_library is None:
        xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        xlib.XSetErrorHandler.restype = ctypes.c_void_p
        xlib.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
        xlib.XSetErrorHandler(_ignore_errors)
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_long, ctypes.POINTER(_XEvent)]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xlib.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                        ctypes.POINTER(ctypes.c_int)]
        xlib.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                       *[ctypes.POINTER(ctypes.c_ulong)] * 2,
                                       *[ctypes.POINTER(ctypes.c_int)] * 4,
                                       ctypes.POINTER(ctypes.c_uint)]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        xlib.XPending.argtypes = [ctypes.c_void_p]
        xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
        xlib.XFree.argtypes = [ctypes.c_void_p]
        xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                    ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                    ctypes.POINTER(ctypes.c_uint)]
        xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                              ctypes.POINTER(_XWindowAttributes)]
        xlib.XGetImage.restype = ctypes.POINTER(_XImage)
        xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                   ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        xlib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        xlib.XTranslateCoordinates.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong)]
        xlib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
        _xlib_library = xlib
    return _xlib_library


class _XDisplay:
    """A connection to the X server of DISPLAY for the length of a with."""

    def __enter__(self):
        self.xlib = _xlib()
        self.display = self.xlib.XOpenDisplay(os.environ["DISPLAY"].encode())
        if not self.display:
            raise RuntimeError("cannot open the X display")
        return self

    def __exit__(self, *_exception):
        self.xlib.XCloseDisplay(self.display)

    def tree(self, window):
        """(root, parent, children) of window, the children bottom first."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.xlib.XQueryTree(self.display, window, ctypes.byref(root),
                                    ctypes.byref(parent), ctypes.byref(children),
                                    ctypes.byref(count)):
            raise RuntimeError(f"no window {window:#x}")
        listed = [children[index] for index in range(count.value)]
        if children:
            self.xlib.XFree(children)
        return root.value, parent.value, listed

    def top_level(self, window):
        """The child of the root window that holds window."""
        while True:
            root, parent, _ = self.tree(window)
            if parent == root:
                return window
            window = parent

    def box(self, window):
        """(x, y, width, height) of window on the screen, and whether it is
        viewable."""
        attributes = _XWindowAttributes()
        if not self.xlib.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            raise RuntimeError(f"no window {window:#x}")
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.xlib.XTranslateCoordinates(self.display, window, attributes.root, 0, 0,
                                        ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        return ((x.value, y.value, attributes.width, attributes.height),
                attributes.map_state == _IS_VIEWABLE)


def x_cardinals(window, name):
    """The 32-bit numbers of window's CARDINAL property name, or None when
    the window has no such property."""
    with _XDisplay() as x:
        atom = x.xlib.XInternAtom(x.display, name.encode(), 0)
        kind, size, count, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        # The length is counted in 32-bit units; libX11 hands each out as a long.
        if x.xlib.XGetWindowProperty(x.display, window, atom, 0, 1 << 24, 0, _XA_CARDINAL,
                                     ctypes.byref(kind), ctypes.byref(size), ctypes.byref(count),
                                     ctypes.byref(left), ctypes.byref(data)) != 0:
            raise RuntimeError(f"cannot read {name} of window {window:#x}")
        try:
            if kind.value == 0:
                return None
            if kind.value != _XA_CARDINAL or size.value != 32 or left.value != 0:
                raise RuntimeError(f"{name} of window {window:#x} is no whole list of CARDINALs")
            values = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))
            return [values[index] & 0xFFFFFFFF for index in range(count.value)]
        finally:
            if data:
                x.xlib.XFree(data)


def x_window_icon(window):
    """The icon an X window offers its window manager (_NET_WM_ICON): for
    each size, (width, height) -> its pixels as 0xAARRGGBB numbers, row by
    row; empty when it offers none."""
    offered, sizes = x_cardinals(window, "_NET_WM_ICON") or [], {}
    while offered:
        width, height, *rest = offered
        sizes[(width, height)] = rest[:width * height]
        offered = rest[width * height:]
    return sizes


def x_frame(window):
    """The window a window manager put window into (the top-level window
    holding it), or window itself when no window manager framed it."""
    with _XDisplay() as x:
        return x.top_level(window)


def x_keyboard_frame():
    """The top-level window that keys typed now go to, or 0 for none: the
    one holding the window with the keyboard focus, or, while the focus
    follows the pointer (PointerRoot or the root window, as where no
    window manager sets it), the one under the pointer."""
    with _XDisplay() as x:
        focus, revert_to = ctypes.c_ulong(), ctypes.c_int()
        x.xlib.XGetInputFocus(x.display, ctypes.byref(focus), ctypes.byref(revert_to))
        root = x.xlib.XDefaultRootWindow(x.display)
        if focus.value not in (_POINTER_ROOT, root):
            return x.top_level(focus.value) if focus.value else 0
        root_return, child = ctypes.c_ulong(), ctypes.c_ulong()
        coordinates = [ctypes.c_int() for _ in range(4)]
        mask = ctypes.c_uint()
        x.xlib.XQueryPointer(x.display, root, ctypes.byref(root_return), ctypes.byref(child),
                             *map(ctypes.byref, coordinates), ctypes.byref(mask))
        return child.value


def x_box(window):
    """(x, y, width, height) of window on the screen."""
    with _XDisplay() as x:
        return x.box(window)[0]


def x_box_within(window, box):
    """box, (x, y, width, height) inside window, as a box on the screen."""
    x, y, _, _ = x_box(window)
    return (x + box[0], y + box[1], box[2], box[3])


def x_viewable_boxes(window):
    """The boxes on the screen of window's viewable descendants, in no
    particular order."""
    with _XDisplay() as x:
        boxes, pending = [], [window]
        while pending:
            for child in x.tree(pending.pop())[2]:
                box, viewable = x.box(child)
                if viewable:
                    boxes.append(box)
                    pending.append(child)
        return boxes


def x_picture(window):
    """What window shows, as a binary PPM: read from the X server by libX11
    alone, so a test bed needs nothing more than the harness does to take
    it."""
    with _XDisplay() as x:
        (_, _, width, height), _ = x.box(window)
        image = x.xlib.XGetImage(x.display, window, 0, 0, width, height, _ALL_PLANES,
                                 _Z_PIXMAP)
        if not image:
            raise RuntimeError(f"cannot read the pixels of window {window:#x}")
        try:
            shape = image.contents
            if (shape.bits_per_pixel, shape.byte_order, shape.red_mask, shape.green_mask,
                    shape.blue_mask) != (32, _LSB_FIRST, 0xFF0000, 0xFF00, 0xFF):
                raise RuntimeError(f"window {window:#x}: pixels of an unknown layout "
                                   f"({shape.bits_per_pixel} bits, order {shape.byte_order})")
            stride = shape.bytes_per_line
            data = ctypes.string_at(shape.data, stride * height)
        finally:
            x.xlib.XDestroyImage(image)
    # Each pixel is blue, green, red and a byte of padding.
    rgb = bytearray(width * height * 3)
    for row in range(height):
        pixels = data[row * stride:row * stride + width * 4]
        start, end = row * width * 3, (row + 1) * width * 3
        rgb[start:end:3], rgb[start + 1:end:3], rgb[start + 2:end:3] = (
            pixels[2::4], pixels[1::4], pixels[0::4])
    return b"P6\n%d %d\n255\n" % (width, height) + bytes(rgb)


def send_delete_window(window):
    """Asks window to close the way a window manager does: a WM_PROTOCOLS
    client message carrying WM_DELETE_WINDOW."""
    with _XDisplay() as x:
        event = _XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = x.xlib.XInternAtom(x.display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x.xlib.XInternAtom(x.display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x.xlib.XSendEvent(x.display, window, 0, 0, ctypes.byref(event)):
            raise RuntimeError("XSendEvent failed")
        x.xlib.XSync(x.display, 0)


class StartupMessages:
    """The startup notification messages sent on the X server while a with
    lasts, as a launcher hears them: each a text in client messages to the
    root window (_NET_STARTUP_INFO_BEGIN, then _NET_STARTUP_INFO), 20 bytes
    a message, up to its terminating zero byte."""

    def __enter__(self):
        self._x = _XDisplay().__enter__()
        x = self._x
        self._root = x.xlib.XDefaultRootWindow(x.display)
        self._begin = x.xlib.XInternAtom(x.display, b"_NET_STARTUP_INFO_BEGIN", 0)
        self._more = x.xlib.XInternAtom(x.display, b"_NET_STARTUP_INFO", 0)
        x.xlib.XSelectInput(x.display, self._root, _PROPERTY_CHANGE_MASK)
        x.xlib.XSync(x.display, 0)
        self._partial, self._texts = {}, []
        return self

    def __exit__(self, *exception):
        self._x.__exit__(*exception)

    def texts(self):
        """Every whole message received so far, in order."""
        x, event = self._x, _XEvent()
        x.xlib.XSync(x.display, 0)
        while x.xlib.XPending(x.display):
            x.xlib.XNextEvent(x.display, ctypes.byref(event))
            message = event.xclient
            if message.type != _CLIENT_MESSAGE or message.format != 8 or \
                    message.message_type not in (self._begin, self._more):
                continue
            # A sender's messages are told apart by the window it names.
            if message.message_type == self._begin:
                self._partial[message.window] = b""
            elif message.window not in self._partial:
                continue
            text = self._partial[message.window] + bytes(message.data)[:20]
            if b"\0" in text:
                self._texts.append(text.split(b"\0", 1)[0].decode(errors="replace"))
                del self._partial[message.window]
            else:
                self._partial[message.window] = text
        return list(self._texts)
