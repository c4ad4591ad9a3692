// The application object: the last net for failures, the error dialog it
// asks with, and the orderly end after Cancel.
#include "Application.h"

#include <QPointer>
#include <QWidget>

#include "ErrorDialog.h"
#include "ShippedFaces.h"
#include "WindowIcon.h"

namespace mercavela {

std::string FailureMessage(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown failure";
  }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
#ifdef Q_OS_WIN
  // Windows has no fontconfig to map Arial and Arial Narrow to Liberation's
  // faces: the package ships them in its fonts folder.
  UseShippedFaces(applicationDirPath() + QStringLiteral("/fonts"));
#endif
}

bool Application::AskToIgnore(const std::exception_ptr& failure) {
  const QPointer<QWidget> window = activeWindow();
  // No application name is set, so the title is the executable's name.
  ErrorBox box(applicationName(), FailureMessage(failure), window);
  UseWindowIcon(box);
  const int answer = box.exec();
  const bool goOn = answer == QMessageBox::Ok && !ending_;
  if (goOn && window != nullptr) {
    // The keyboard goes back to the window the box came from, and there to
    // the control that had it, which the screen reader then says. A window
    // manager does this by itself; without one the keyboard would stay with
    // the closed box and reach no window at all.
    window->activateWindow();
  }
  return goOn;
}

void Application::ReportFailure(const std::exception_ptr& failure) noexcept {
  if (reporting_ || ending_) {
    EndProgram();
    return;
  }
  reporting_ = true;
  bool ignore = false;
  try {
    ignore = AskToIgnore(failure);
  } catch (...) {
    ignore = false;
  }
  reporting_ = false;
  if (!ignore) {
    EndProgram();
  }
}

void Application::EndProgram() noexcept {
  // Nothing more reaches the game: the windows go away at once and every
  // running event loop, the dialog's included, returns; main then ends with
  // exit code 0 and tears everything down in order.
  ending_ = true;
  try {
    for (QWidget* window : topLevelWidgets()) {
      window->hide();
    }
  } catch (...) {
  }
  exit(0);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportFailure(std::current_exception());
    return false;
  }
}

}  // namespace mercavela
