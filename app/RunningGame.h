// The running game: the game, its one price source and its window, as the program plays it.
#pragma once

#include <memory>

#include "Game.h"
#include "PriceSource.h"
#include "TForm1.h"

namespace mercavela {

class Application;

// A game as the program plays it: the game, its one price source and the
// window that shows them, built once the application object exists. The
// window is not shown yet.
class RunningGame {
 public:
  // The window hands every failure of a handler to app's error dialog.
  explicit RunningGame(Application& app);
  // The window hands every failure of a handler to report instead, which
  // must not be empty.
  explicit RunningGame(FailureReporter report);

  RunningGame(const RunningGame&) = delete;
  RunningGame& operator=(const RunningGame&) = delete;

  Game& State() { return game_; }
  TForm1& Form1() { return *form1_; }

 private:
  Game game_;
  PriceSource prices_;
  std::unique_ptr<TForm1> form1_;
};

}  // namespace mercavela
