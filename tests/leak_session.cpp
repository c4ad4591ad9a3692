// A scripted session of the real program for the leak check: the application
// object, the window and the process's price source as main sets them up,
// then a few hundred player actions through Qt events, one refused quantity
// whose error dialog is answered with OK, and a normal end of the event loop.
#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <random>

#include "Application.h"
#include "Game.h"
#include "PriceSource.h"
#include "TForm1.h"

namespace {

// Presses OK in the error dialog as soon as it is up.
void AnswerOkWhenAsked(int& answered) {
  QTimer::singleShot(10, [&answered] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
      ++answered;
    } else {
      AnswerOkWhenAsked(answered);
    }
  });
}

void Play(mercavela::TForm1& form, int& answered) {
  auto* market = form.findChild<QListWidget*>(QStringLiteral("ListBox1"));
  auto* hold = form.findChild<QListWidget*>(QStringLiteral("ListBox2"));
  auto* ports = form.findChild<QListWidget*>(QStringLiteral("ListBox3"));
  auto* quantity = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
  auto* buy = form.findChild<QPushButton*>(QStringLiteral("Button1"));
  auto* sell = form.findChild<QPushButton*>(QStringLiteral("Button2"));
  auto* sail = form.findChild<QPushButton*>(QStringLiteral("Button3"));
  std::mt19937 random(1U);
  auto below = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  auto clickRow = [](QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(row)).center());
  };

  for (int action = 0; action < 400; ++action) {
    switch (below(6)) {
      case 0:
        clickRow(market, below(5));
        QTest::mouseClick(buy, Qt::LeftButton);
        break;
      case 1:
        clickRow(hold, below(5));
        QTest::mouseClick(sell, Qt::LeftButton);
        break;
      case 2:
        clickRow(ports, below(5));
        QTest::mouseClick(sail, Qt::LeftButton);
        break;
      case 3:
        quantity->setFocus();
        QTest::keyClick(quantity, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(quantity, QString::number(below(20)));
        break;
      case 4:
        market->setFocus();
        QTest::keyClick(market, below(2) == 0 ? Qt::Key_Down : Qt::Key_End);
        break;
      default:
        QCoreApplication::processEvents();
        break;
    }
  }

  // One refused quantity: the dialog comes up, OK lets the game go on.
  quantity->setFocus();
  QTest::keyClick(quantity, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(quantity, QStringLiteral("zehn"));
  AnswerOkWhenAsked(answered);
  QTest::mouseClick(buy, Qt::LeftButton);
}

}  // namespace

int main(int argc, char** argv) {
  mercavela::Application app(argc, argv);
  mercavela::Game game;
  mercavela::TForm1 form(game, mercavela::PriceSource::Process(),
                         [&app](std::exception_ptr failure) { app.ReportFailure(failure); });
  form.show();
  int answered = 0;
  QTimer::singleShot(0, [&] {
    Play(form, answered);
    form.close();
    QCoreApplication::quit();
  });
  const int status = QApplication::exec();
  std::printf("leak session: %d error dialog(s) answered with OK, exit status %d\n", answered, status);
  return answered == 1 && status == 0 ? 0 : 1;
}
