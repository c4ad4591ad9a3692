// The error dialog: the text it makes of a failure's message and the box that shows it.
#pragma once

#include <QMessageBox>
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

class QEvent;

namespace mercavela {

// The text of the standard error dialog for a failure's message: the message
// with a full stop unless it has one, a blank line, and the two choices.
std::string StandardErrorText(std::string_view message);

// The longest failure message the error dialog shows whole, in bytes. The
// parser's refusal of the longest quantity text it reads (255 bytes in
// quotes, " is an invalid integer" after them) just fits.
inline constexpr std::size_t MaxShownMessageLength = 279;

// The most lines of a failure message the error dialog shows whole.
inline constexpr std::size_t MaxShownMessageLines = 8;

// A failure message as the error dialog shows it: whole when it has at most
// MaxShownMessageLength bytes and MaxShownMessageLines lines, otherwise its
// beginning and its end, each at most half of both limits, with "…" between
// them, cut between whole UTF-8 characters. However long the message, the
// dialog then stays within the screen and is laid out at once.
std::string ShownMessage(std::string_view message);

// The longest run of characters without a blank that the dialog shows as it
// is. A message box wraps its text only at blanks and cuts a longer run off
// at its edge, so such a run gets an invisible break opportunity (U+200B)
// between every two of its characters (grapheme clusters) and wraps anywhere.
inline constexpr qsizetype MaxUnbrokenRun = 32;

// The error dialog's whole text for a failure's message, exactly as the
// dialog is given it: the standard text of the shown message, with break
// opportunities in every run longer than MaxUnbrokenRun.
QString ErrorDialogText(std::string_view message);

// The standard error dialog: a critical message box titled title over parent,
// with the plain text ErrorDialogText(message) and the buttons OK, then
// Cancel, whatever order the desktop prefers; OK is the default and Esc
// cancels. It is kept within the screen's available area with its frame: on
// a screen up to 1024 pixels wide Qt makes a box with a long line as wide as
// the screen, wrapping anywhere, and its frame would then stick out.
class ErrorBox : public QMessageBox {
 public:
  ErrorBox(const QString& title, std::string_view message, QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;

 private:
  void FitIntoScreen();
};

}  // namespace mercavela
