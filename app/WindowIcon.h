// The application icon's pixels, built into the program, and the window icon made of them.
#pragma once

#include <QIcon>
#include <cstdint>
#include <span>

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

// The application icon in all its sizes. Its pixmaps point at the built-in
// pixels, so making it decodes and copies nothing.
QIcon WindowIcon();

}  // namespace mercavela
