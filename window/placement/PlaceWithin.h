// The placement rule: where a window goes so that it lies within the screen, without Qt.
#pragma once

namespace mercavela {

// A rectangle on the screen, in pixels: its top-left corner and its size.
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// window moved so that it lies within area, the part of the screen windows
// may cover. A window that lies within already stays where it is; any other
// moves by the least amount that brings it inside. Along an axis where the
// window is larger than the area it starts where the area starts, so its
// title bar and its top-left corner, where the controls sit, stay on the
// screen. An empty area (no screen known) leaves the window where it is.
ScreenRect PlaceWithin(const ScreenRect& window, const ScreenRect& area);

}  // namespace mercavela
