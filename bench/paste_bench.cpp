// A hostile paste into the quantity box of the real window, with the real
// application object and its error dialog:
//   paste_bench <bytes>
// pastes <bytes> digits (no blank anywhere) over the box's text with Ctrl+V
// from the clipboard, clicks "kaufen >>>" and waits until the
// error dialog is exposed, answers OK, then types one more digit at the end
// of the full box. It prints one JSON object:
//   paste_s      the paste until the box has repainted
//   dialog_s     the click until the dialog is exposed (on screen)
//   key_s        one key press and release in the full box, repaint included
//   box_chars    what the box holds after the paste
//   dialog_w/h   the dialog's size; screen_w/h the screen's available area
//   window_kib   peak RSS with the window shown, before the clipboard is filled
//   peak_kib     peak RSS at the end: the text in the clipboard (UTF-16, two
//                bytes a byte), the paste, the dialog and the key press
// Run it on the platform the figures are for (xcb under Xvfb in
// scripts/bench.sh); each run is a fresh process, so peak_kib belongs to it.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Application.h"
#include "RunningGame.h"
#include "support/FormDriver.h"

namespace {

long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::strtol(line.c_str() + 6, nullptr, 10);
    }
  }
  return -1;
}

// Waits until the window has painted what changed.
void Settle() {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: paste_bench <bytes>\n");
    return 2;
  }
  const qsizetype bytes = std::strtoll(argv[1], nullptr, 10);
  mercavela::Application app(argc, argv);
  mercavela::RunningGame game(app);
  mercavela::TForm1& form = game.Form1();
  const mercavela::testing_support::FormDriver driver(form);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) {
    std::fprintf(stderr, "paste_bench: the window never appeared\n");
    return 1;
  }
  form.activateWindow();
  QLineEdit* box = driver.Quantity();
  box->setFocus();
  Settle();
  const long window = PeakKiB();

  QElapsedTimer clock;
  {
    QString text(bytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes; ++i) {
      text[i] = QChar(u'0' + static_cast<char16_t>(i % 10));
    }
    clock.start();
    driver.Paste(text);
    Settle();
  }
  const double paste = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
  QGuiApplication::clipboard()->clear();

  double dialog = -1;
  QSize dialogSize;
  QTimer poll;
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (shown == nullptr || shown->windowHandle() == nullptr || !shown->windowHandle()->isExposed()) {
      return;
    }
    dialog = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    dialogSize = shown->frameGeometry().size();
    poll.stop();
    shown->button(QMessageBox::Ok)->click();
  });
  poll.start();
  clock.restart();
  driver.Press(driver.Buy());
  poll.stop();
  Settle();

  box->setFocus();
  box->end(false);
  Settle();
  clock.restart();
  QTest::keyClick(box, Qt::Key_1);
  Settle();
  const double key = static_cast<double>(clock.nsecsElapsed()) * 1e-9;

  const QRect screen = form.screen()->availableGeometry();
  std::printf(
      "{\"bytes\": %lld, \"paste_s\": %.6f, \"dialog_s\": %.6f, \"key_s\": %.6f, \"box_chars\": %lld, "
      "\"dialog_w\": %d, \"dialog_h\": %d, \"screen_w\": %d, \"screen_h\": %d, \"window_kib\": %ld, "
      "\"peak_kib\": %ld}\n",
      static_cast<long long>(bytes), paste, dialog, key, static_cast<long long>(box->text().size()),
      dialogSize.width(), dialogSize.height(), screen.width(), screen.height(), window, PeakKiB());
  return dialog < 0 || app.Ending() ? 1 : 0;
}
