#pragma once

#include <QApplication>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace mercavela {

// The text of the standard error dialog for a failure's message: the message
// with a full stop unless it has one, a blank line, and the two choices.
std::string StandardErrorText(std::string_view message);

// The longest failure message the error dialog shows whole, in bytes: the
// message about the longest quantity text the parser reads (255 bytes in
// double quotes, then " is an invalid integer") just fits.
inline constexpr std::size_t MaxShownMessageLength = 279;

// The most lines of a failure message the error dialog shows whole.
inline constexpr std::size_t MaxShownMessageLines = 8;

// A failure message as the error dialog shows it: whole when it has at most
// MaxShownMessageLength bytes and MaxShownMessageLines lines, otherwise its
// beginning and its end, each at most half of both limits, with "…" between
// them, cut between whole UTF-8 characters. However long the message, the
// dialog then stays within the screen and is laid out at once.
std::string ShownMessage(std::string_view message);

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
