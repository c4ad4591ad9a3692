// The font configuration read ahead: fontconfig's own initialisation, on a thread of its own.
#include "FontConfigRead.h"

#include <system_error>

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>

#include <clocale>
#include <cstdlib>
#include <string>
#endif

namespace mercavela {
namespace {

#if __has_include(<dlfcn.h>)
// The reader reads the process's locale and environment, and the
// application object changes both while it is made. Before the reader
// starts, both are set here as the application object will leave them, so
// that nothing the reader reads changes under it.
void SettleWhatTheApplicationChanges() {
  // Qt sets the locale from the environment first thing. fontconfig parses
  // numbers in its configuration with the locale's decimal point; set now,
  // it reads the configuration in the locale it always had, and Qt's own
  // setting changes nothing it reads.
  std::setlocale(LC_ALL, "");
  // Qt's X11 connection and GTK take the launcher's startup notification
  // out of the environment. The C library of Debian 12 (glibc 2.36) takes a
  // variable out by moving each one after it down a place, so that a lookup
  // beside it could miss one of those (HOME, FONTCONFIG_FILE). Set again, a
  // variable goes last, and taking it out moves no other. Qt and GTK find
  // the same values.
  for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
    if (const char* value = std::getenv(name)) {
      const std::string kept(value);
      unsetenv(name);
      setenv(name, kept.c_str(), 1);
    }
  }
}
#endif

}  // namespace

FontConfigRead::FontConfigRead() {
#if __has_include(<dlfcn.h>)
  // fontconfig comes with Qt's libraries; the program does not link it itself,
  // as a library linked to the program slows every symbol lookup of the
  // start. FcInit loads the configuration once for the whole process, so
  // Qt's own FcInit finds it loaded.
  using Init = int (*)();
  const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
  if (init == nullptr) {
    return;
  }
  SettleWhatTheApplicationChanges();
  try {
    reader_ = std::jthread([init] { init(); });
  } catch (const std::system_error&) {
    // No thread to spare: Qt reads the configuration itself.
  }
#endif
}

void FontConfigRead::Wait() {
  if (reader_.joinable()) {
    reader_.join();
  }
}

}  // namespace mercavela
