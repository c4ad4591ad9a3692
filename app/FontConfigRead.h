// The system's font configuration, read on a thread of its own while Qt connects to the display.
#pragma once

#include <thread>

namespace mercavela {

// Reading the font configuration is the largest single part of a start on
// Linux: fontconfig parses every file of the system's configuration before
// Qt can lay out a first text, two fifths of the instructions until the
// window is mapped. Qt does it once the application object exists, when the
// window asks for its fonts, yet nothing of it needs the display. Started
// before the application object, the reading runs beside Qt's connection to
// the display and the set-up of its platform, and Qt finds the
// configuration loaded.
//
// Where the program has no fontconfig (Windows), or no thread can be
// started, it does nothing, and Qt reads the configuration itself as before.
class FontConfigRead {
 public:
  // Starts the reading. Construct it before the application object, and
  // before any other thread is started.
  FontConfigRead();
  // Waits for it to end. Call it before the first font is asked for, so that
  // Qt never reads the configuration a second time beside it.
  void Wait();

 private:
  std::jthread reader_;
};

}  // namespace mercavela
