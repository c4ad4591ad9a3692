// The rule that keeps the window on the screen, without a window.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "PlaceWithin.h"

namespace mercavela {

void PrintTo(const ScreenRect& r, std::ostream* out) {
  *out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

namespace {

// The window as laid out: its frame under Openbox's stock theme, one pixel
// at the sides, 20 above and 5 below the 559x335 client area, at 404,121.
constexpr ScreenRect Stored{404, 121, 561, 360};

TEST(PlaceWithin, MovesAWindowOnlyAsFarAsItMustToLieWithinTheArea) {
  struct Case {
    const char* what;
    ScreenRect window;
    ScreenRect area;
    ScreenRect placed;
  };
  const Case cases[] = {
      {"fits as stored", Stored, {0, 0, 1024, 768}, Stored},
      {"fits exactly", Stored, {404, 121, 561, 360}, Stored},
      {"800x600: too narrow, moves left", Stored, {0, 0, 800, 600}, {239, 121, 561, 360}},
      {"1366x768 at 150%: too narrow", Stored, {0, 0, 911, 512}, {350, 121, 561, 360}},
      {"1280x720 at 200%: too short as well", Stored, {0, 0, 640, 360}, {79, 0, 561, 360}},
      {"too short, moves up", Stored, {0, 0, 1280, 400}, {404, 40, 561, 360}},
      {"a panel on top pushes it down", {404, 10, 561, 360}, {0, 32, 1280, 768}, {404, 32, 561, 360}},
      {"a panel on the left pushes it right", {0, 121, 561, 360}, {48, 0, 1232, 800}, {48, 121, 561, 360}},
      {"off to the upper left of a second screen", Stored, {1024, 200, 1280, 800}, {1024, 200, 561, 360}},
      {"a tiny screen: the top-left corner stays on it", Stored, {0, 0, 320, 240}, {0, 0, 561, 360}},
      {"too narrow only: the top stays", Stored, {0, 0, 500, 768}, {0, 121, 561, 360}},
      {"no screen known: stays", Stored, {0, 0, 0, 0}, Stored},
      {"far beyond any screen, no int wraps",
       {INT_MAX - 10, INT_MIN, 561, 360},
       {0, 0, 800, 600},
       {239, 0, 561, 360}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PlaceWithin(c.window, c.area), c.placed);
  }
}

}  // namespace
}  // namespace mercavela
