// The application icon's pixels, built into the program, and the windows that show them.
#pragma once

#include <QIcon>
#include <cstdint>
#include <span>

class QWidget;

namespace mercavela {

// One size of the application icon: size x size pixels, row by row, each an
// unpremultiplied 0xAARRGGBB value.
struct WindowIconImage {
  int size;
  const std::uint32_t* pixels;
};

// Every size of the application icon, smallest first: the pixels Qt would
// offer the window manager for the icon's PNG files, taken from them when the
// program is built (icon_pixels).
std::span<const WindowIconImage> WindowIconImages();

// The same sizes as X11 window managers read a window's icon from its
// _NET_WM_ICON property: for each size, smallest first, its width, its height
// and its pixels. WindowIconImages points into it.
std::span<const std::uint32_t> WindowIconProperty();

// The application icon in all its sizes. Its pixmaps point at the built-in
// pixels, so making it decodes and copies nothing.
QIcon WindowIcon();

// Gives window, a top-level window, the application icon in every size, so
// that the desktop shows it sharp in the title bar, the task bar and the
// window switcher from the moment the window is mapped. On X11 the window
// manager gets WindowIconProperty as it is, each time the window is shown
// with a new native window, before it is mapped; Qt would convert every size
// of the icon to that format, twice, at each start. On Windows the
// executable's own icon serves, which the system picks at each size from its
// resources. Elsewhere the window gets WindowIcon().
void UseWindowIcon(QWidget& window);

}  // namespace mercavela
