// How the application object ends the program: the error dialog's Cancel,
// Esc and a second failure end the event loop with exit code 0; OK goes on.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>

#include "Application.h"

namespace mercavela {
namespace {

int argc = 1;
char name[] = "mercavela";
char* argv[] = {name, nullptr};

// Runs action once the next message box is shown, and counts the boxes seen.
class WhenDialogShown {
 public:
  explicit WhenDialogShown(std::function<void(QMessageBox*)> action) : action_(std::move(action)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box != nullptr && box->isVisible() && box != last_) {
        last_ = box;
        ++shown_;
        action_(box);
      }
    });
    timer_.start();
  }
  int Shown() const { return shown_; }

 private:
  std::function<void(QMessageBox*)> action_;
  QTimer timer_;
  QPointer<QMessageBox> last_;
  int shown_ = 0;
};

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
  // Ends the loop from outside should the program fail to end by itself.
  void Deadline() {
    QTimer::singleShot(20000, app.get(), [] { QCoreApplication::exit(99); });
  }

  std::unique_ptr<Application> app;
  std::unique_ptr<QWidget> window;
};

TEST_F(Shutdown, CancelEndsTheProgramWithExitCodeZero) {
  WhenDialogShown cancel([](QMessageBox* box) { box->button(QMessageBox::Cancel)->click(); });
  FailSoon("\"abc\" is an invalid integer");
  Deadline();
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(cancel.Shown(), 1);
  EXPECT_TRUE(app->Ending());
  EXPECT_FALSE(window->isVisible());
}

TEST_F(Shutdown, EscapeEndsTheProgramLikeCancel) {
  WhenDialogShown escape([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
  FailSoon("bad");
  Deadline();
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(app->Ending());
}

TEST_F(Shutdown, ASecondFailureWhileTheDialogIsShownEndsWithoutADialog) {
  WhenDialogShown fail_again(
      [this](QMessageBox*) { app->ReportFailure(std::make_exception_ptr(std::runtime_error("second"))); });
  FailSoon("first");
  Deadline();
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(fail_again.Shown(), 1);
  EXPECT_TRUE(app->Ending());
  EXPECT_FALSE(window->isVisible());
}

TEST_F(Shutdown, OkGoesOnAndClosingTheWindowEndsWithZero) {
  WhenDialogShown ok([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
  FailSoon("bad");
  QTimer::singleShot(200, window.get(), [this] {
    EXPECT_TRUE(window->isVisible());
    window->close();
  });
  Deadline();
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(ok.Shown(), 1);
  EXPECT_FALSE(app->Ending());
}

TEST_F(Shutdown, AFailureThatEscapesEveryGuardIsStillReported) {
  Throwing target;
  QString text;
  WhenDialogShown ok([&text](QMessageBox* box) {
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  QTimer::singleShot(0, app.get(),
                     [&target] { QCoreApplication::postEvent(&target, new QEvent(QEvent::User)); });
  QTimer::singleShot(300, window.get(), [this] { window->close(); });
  Deadline();
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(text.toStdString(), StandardErrorText("unguarded"));
}

}  // namespace
}  // namespace mercavela
