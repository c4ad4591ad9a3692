// Leaks a game on purpose: the sanitizer build's leak suppressions name only
// system libraries, so LeakSanitizer must still report this leak of the
// game's own (the sanitizer_sees_own_leak test).
#include <cstdio>

#include "Game.h"

namespace {

// Makes a game and loses the only pointer to it on return.
[[gnu::noinline]] int LoseAGame() {
  const auto* game = new mercavela::Game;
  return game->Money;
}

}  // namespace

int main() {
  std::printf("a lost game had %d\n", LoseAGame());
  return 0;
}
