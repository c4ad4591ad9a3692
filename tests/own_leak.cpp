// Leaks a game on purpose: the sanitizer build's leak suppressions name only
// system libraries, so LeakSanitizer must still report this leak of the
// game's own (the sanitizer_sees_own_leak test).
#include <pthread.h>

#include <cstdio>

#include "Game.h"

namespace {

// Makes a game and loses the only pointer to it on return.
[[gnu::noinline]] int LoseAGame() {
  const auto* game = new mercavela::Game;
  return game->Money;
}

extern "C" void* LoseAGameOnThisThread(void* money) {
  *static_cast<int*>(money) = LoseAGame();
  return nullptr;
}

}  // namespace

int main() {
  // The game is made and lost on a thread of its own that has ended before
  // the leak check. LeakSanitizer's roots are the globals and the stacks,
  // registers and thread-local storage of the threads still running, so no
  // copy of a pointer into the game that the thread's frames left behind can
  // be found. Made on this thread, a stale one in the dead part of its stack
  // (the game's strings point into the game) may be: at -O0 some stack
  // layouts keep one there that the exit path never overwrites.
  // A suppression hides a leak if it names any frame's module, so the thread
  // is a bare pthread: std::thread would put libstdc++ in the leak's stack.
  int money = 0;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, LoseAGameOnThisThread, &money) != 0 ||
      pthread_join(thread, nullptr) != 0) {
    std::perror("own_leak: thread");
    return 1;
  }
  std::printf("a lost game had %d\n", money);
  return 0;
}
