// The application object: the last net for failures and the error dialog's answer.
#pragma once

#include <QApplication>
#include <exception>
#include <string>

namespace mercavela {

// The message of a caught failure, whatever its kind.
std::string FailureMessage(const std::exception_ptr& failure);

// The application object. It reports every failure that escapes an event
// handler in the standard error dialog: OK goes on with the game as it is,
// Cancel (or Esc, or closing the dialog) ends the program with exit code 0.
class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);

  // Shows the error dialog for failure. A second failure while the dialog is
  // open ends the program without a dialog. Never throws.
  void ReportFailure(const std::exception_ptr& failure) noexcept;

  // Whether the program is on its way out after Cancel.
  bool Ending() const { return ending_; }

  // The last net: a failure that escaped a guard is reported here rather than
  // unwinding any further into Qt.
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void EndProgram() noexcept;
  bool AskToIgnore(const std::exception_ptr& failure);

  bool reporting_ = false;
  bool ending_ = false;
};

}  // namespace mercavela
