// How the application object ends the program: the error dialog's Cancel,
// Esc and a second failure end the event loop with exit code 0; OK goes on.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>

#include "Application.h"
#include "ErrorDialog.h"
#include "support/FormDriver.h"

namespace mercavela {
namespace {

using testing_support::DialogWatcher;

int argc = 1;
char name[] = "mercavela";
char* argv[] = {name, nullptr};

// A widget whose events throw past every guard, so only the application's
// last net can catch them.
class Throwing : public QWidget {
 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      throw std::runtime_error("unguarded");
    }
    return QWidget::event(e);
  }
};

class Shutdown : public testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<Application>(argc, argv);
    window = std::make_unique<QWidget>();
    window->show();
  }
  void TearDown() override {
    window.reset();
    app.reset();
  }

  // Reports a failure from inside the running event loop, as a handler would.
  void FailSoon(const char* message) {
    QTimer::singleShot(0, app.get(), [this, message] {
      app->ReportFailure(std::make_exception_ptr(std::runtime_error(message)));
    });
  }
  // Runs the event loop as main does. Should the program fail to end by
  // itself, a deadline ends the loop with 99.
  int Run() {
    QTimer::singleShot(20000, app.get(), [] { QCoreApplication::exit(99); });
    return QApplication::exec();
  }

  std::unique_ptr<Application> app;
  std::unique_ptr<QWidget> window;
};

// Every answer but OK ends the program at once with exit code 0, the window
// hidden; a second failure while the dialog is up ends it without a second
// dialog.
TEST_F(Shutdown, EveryAnswerButOkEndsTheProgramWithExitCodeZero) {
  struct Answer {
    const char* name;
    std::function<void(Application&, QMessageBox&)> give;
  };
  const Answer answers[] = {
      {"Cancel", [](Application&, QMessageBox& box) { box.button(QMessageBox::Cancel)->click(); }},
      {"Esc", [](Application&, QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
      {"closing the dialog", [](Application&, QMessageBox& box) { box.close(); }},
      {"a second failure",
       [](Application& running, QMessageBox&) {
         running.ReportFailure(std::make_exception_ptr(std::runtime_error("second")));
       }},
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.name);
    // A fresh application object and window for every answer.
    TearDown();
    SetUp();
    {
      DialogWatcher watcher([this, &answer](QMessageBox& box) { answer.give(*app, box); });
      FailSoon("\"abc\" is an invalid integer");
      EXPECT_EQ(Run(), 0);
      EXPECT_EQ(watcher.Shown(), 1);
    }
    EXPECT_TRUE(app->Ending());
    EXPECT_FALSE(window->isVisible());
  }
}

TEST_F(Shutdown, OkGoesOnAndClosingTheWindowEndsWithZero) {
  bool visibleAfterOk = false;
  DialogWatcher ok([this, &visibleAfterOk](QMessageBox& box) {
    DialogWatcher::Ok(box);
    // Once the dialog's loop has returned, the game goes on; then the player
    // closes the window.
    QTimer::singleShot(0, window.get(), [this, &visibleAfterOk] {
      visibleAfterOk = window->isVisible() && !app->Ending();
      window->close();
    });
  });
  FailSoon("bad");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ok.Shown(), 1);
  EXPECT_TRUE(visibleAfterOk);
  EXPECT_FALSE(app->Ending());
}

TEST_F(Shutdown, AFailureThatEscapesEveryGuardIsStillReported) {
  Throwing target;
  QString text;
  DialogWatcher ok([this, &text](QMessageBox& box) {
    text = box.text();
    DialogWatcher::Ok(box);
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
  });
  QTimer::singleShot(0, app.get(),
                     [&target] { QCoreApplication::postEvent(&target, new QEvent(QEvent::User)); });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ok.Shown(), 1);
  EXPECT_EQ(text.toStdString(), StandardErrorText("unguarded"));
}

}  // namespace
}  // namespace mercavela
