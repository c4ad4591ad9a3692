// A scripted session of the real program for the leak check: the application
// object and the running game as main sets them up, then a few hundred player
// actions through Qt events, one refused quantity whose error dialog is
// answered with OK, and a normal end of the event loop.
#include <QTimer>
#include <cstdio>
#include <random>

#include "Application.h"
#include "RunningGame.h"
#include "support/FormDriver.h"

namespace {

using mercavela::testing_support::DialogWatcher;
using mercavela::testing_support::FormDriver;

void Play(const FormDriver& driver) {
  std::mt19937 random(1U);
  auto below = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };

  for (int action = 0; action < 400; ++action) {
    switch (below(6)) {
      case 0:
        driver.ClickEntry(driver.Market(), below(5));
        driver.Press(driver.Buy());
        break;
      case 1:
        driver.ClickEntry(driver.Hold(), below(5));
        driver.Press(driver.Sell());
        break;
      case 2:
        driver.ClickEntry(driver.Ports(), below(5));
        driver.Press(driver.Sail());
        break;
      case 3:
        driver.Type(QString::number(below(20)));
        break;
      case 4:
        driver.PressKey(driver.Market(), below(2) == 0 ? Qt::Key_Down : Qt::Key_End);
        break;
      default:
        QCoreApplication::processEvents();
        break;
    }
  }

  // One refused quantity: the dialog comes up, OK lets the game go on.
  driver.Type(QStringLiteral("zehn"));
  driver.Press(driver.Buy());
}

}  // namespace

int main(int argc, char** argv) {
  mercavela::Application app(argc, argv);
  mercavela::RunningGame game(app);
  mercavela::TForm1& form = game.Form1();
  form.show();
  DialogWatcher ok(DialogWatcher::Ok);
  QTimer::singleShot(0, [&] {
    Play(FormDriver(form));
    form.close();
    QCoreApplication::quit();
  });
  const int status = QApplication::exec();
  std::printf("leak session: %d error dialog(s) answered with OK, exit status %d\n", ok.Shown(), status);
  return ok.Shown() == 1 && status == 0 ? 0 : 1;
}
