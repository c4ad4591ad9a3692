// The error dialog: the text it shows of a failure's message, and the box.
#include "ErrorDialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "ScreenPlacement.h"

namespace mercavela {
namespace {

// The length in bytes of the line break starting at text[at], or 0. Every
// character that starts a new line in a label counts.
std::size_t LineBreakAt(std::string_view text, std::size_t at) {
  switch (text[at]) {
    case '\n':
    case '\r':
    case '\v':
    case '\f':
      return 1;
    default:
      break;
  }
  const std::string_view rest = text.substr(at);
  if (rest.starts_with("\xC2\x85")) {  // next line
    return 2;
  }
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {  // line, paragraph separator
    return 3;
  }
  return 0;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

// The text with an invisible break opportunity between every two characters
// of each run longer than MaxUnbrokenRun.
QString Breakable(const QString& text) {
  QString shown;
  shown.reserve(text.size() * 2);
  QStringList run;  // the characters (grapheme clusters) of the current run
  const auto endRun = [&] {
    shown += run.join(run.size() > MaxUnbrokenRun ? QStringLiteral("\u200B") : QString());
    run.clear();
  };
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype start = 0, end = graphemes.toNextBoundary(); end > start;
       start = end, end = graphemes.toNextBoundary()) {
    const QString character = text.mid(start, end - start);
    if (character.front().isSpace()) {
      endRun();
      shown += character;
    } else {
      run.push_back(character);
    }
  }
  endRun();
  return shown;
}

}  // namespace

std::string StandardErrorText(std::string_view message) {
  std::string text{message};
  if (text.empty() || text.back() != '.') {
    text += '.';
  }
  text += "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
  return text;
}

std::string ShownMessage(std::string_view message) {
  constexpr std::size_t HalfLength = MaxShownMessageLength / 2;
  constexpr std::size_t HalfBreaks = MaxShownMessageLines / 2 - 1;
  if (message.size() <= MaxShownMessageLength) {
    std::size_t breaks = 0;
    for (std::size_t at = 0; at < message.size(); ++at) {
      breaks += LineBreakAt(message, at) != 0 ? 1 : 0;
    }
    if (breaks < MaxShownMessageLines) {
      return std::string{message};
    }
  }
  // Only the two ends are ever looked at, so a long message costs no more
  // than a short one.
  std::size_t headEnd = std::min(HalfLength, message.size());
  for (std::size_t at = 0, breaks = 0; at < headEnd; ++at) {
    if (LineBreakAt(message, at) != 0 && ++breaks > HalfBreaks) {
      headEnd = at;
    }
  }
  while (headEnd > 0 && headEnd < message.size() && IsContinuationByte(message[headEnd])) {
    --headEnd;
  }
  std::size_t tailStart = message.size() - std::min(HalfLength, message.size());
  for (std::size_t at = message.size(), breaks = 0; at > tailStart;) {
    --at;
    if (const std::size_t length = LineBreakAt(message, at); length != 0 && ++breaks > HalfBreaks) {
      tailStart = at + length;
    }
  }
  while (tailStart < message.size() && IsContinuationByte(message[tailStart])) {
    ++tailStart;
  }
  std::string shown{message.substr(0, headEnd)};
  shown += "\u2026";
  shown += message.substr(tailStart);
  return shown;
}

QString ErrorDialogText(std::string_view message) {
  return Breakable(QString::fromStdString(StandardErrorText(ShownMessage(message))));
}

ErrorBox::ErrorBox(const QString& title, std::string_view message, QWidget* parent)
    : QMessageBox(QMessageBox::Critical, title, ErrorDialogText(message),
                  QMessageBox::Ok | QMessageBox::Cancel, parent) {
  setTextFormat(Qt::PlainText);
  setDefaultButton(QMessageBox::Ok);
  setEscapeButton(QMessageBox::Cancel);
  // OK first, then Cancel, whatever order the desktop prefers.
  if (auto* buttons = findChild<QDialogButtonBox*>()) {
    buttons->setStyleSheet(QStringLiteral("QDialogButtonBox { button-layout: 0; }"));
  }
}

bool ErrorBox::event(QEvent* event) {
  const bool handled = QMessageBox::event(event);
  // Qt sizes the box on showing and on every layout request.
  if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) {
    FitIntoScreen();
  }
  return handled;
}

void ErrorBox::FitIntoScreen() {
  const QRect available = screen()->availableGeometry();
  const int frameWidth = frameGeometry().width() - width();
  if (width() + frameWidth > available.width() && layout() != nullptr) {
    const int fitting = available.width() - frameWidth;
    setFixedSize(fitting, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(fitting) : height());
  }
  const QRect frame = frameGeometry();
  const QPoint placed = PlaceWithin(frame, available).topLeft();
  if (placed != frame.topLeft()) {
    move(pos() + (placed - frame.topLeft()));
  }
}

}  // namespace mercavela
