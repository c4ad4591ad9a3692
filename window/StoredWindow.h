// Where the game's window was laid out: its stored position and size.
#pragma once

#include <QRect>

namespace mercavela {

// The window's client area as it was laid out, on the screen: at 404,121,
// 559 by 335 pixels. The window opens there where it fits; TForm1.ui draws it
// at this size, which the widget tests hold. This line is the one place the
// four numbers are written: the build reads them from here for the tests that
// look at the program from outside (window/CMakeLists.txt).
inline constexpr QRect StoredWindow{404, 121, 559, 335};

}  // namespace mercavela
