// The placement rule: a window moved the least way to lie within an area.
#include "PlaceWithin.h"

#include <algorithm>
#include <cstdint>

namespace mercavela {
namespace {

// The start of a span of length, now at start, within the span of room that
// begins at areaStart. Sums are taken in 64 bits, so no coordinate wraps.
int FitSpan(int start, int length, int areaStart, int room) {
  const std::int64_t latest = std::int64_t{areaStart} + room - length;
  if (latest <= areaStart) {
    return areaStart;  // the span is at least as long as the room
  }
  // The result is start, areaStart or a value between the two, so it fits an int.
  return static_cast<int>(std::clamp<std::int64_t>(start, areaStart, latest));
}

}  // namespace

ScreenRect PlaceWithin(const ScreenRect& window, const ScreenRect& area) {
  if (area.width <= 0 || area.height <= 0) {
    return window;
  }
  return {FitSpan(window.x, window.width, area.x, area.width),
          FitSpan(window.y, window.height, area.y, area.height), window.width, window.height};
}

}  // namespace mercavela
