// The error dialog's text, cut to what the dialog shows and broken where a
// label can wrap it, and the box that keeps it within the screen; on Qt's
// offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "Application.h"
#include "ErrorDialog.h"
#include "ParseQuantity.h"
#include "StoredWindow.h"

namespace mercavela {
namespace {

const std::string Choices =
    "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";

TEST(ErrorDialog, TextIsTheMessageWithAFullStopAndTheTwoChoices) {
  struct Case {
    std::string message;
    std::string text;
  };
  const Case cases[] = {
      {"\"abc\" is an invalid integer",
       "\"abc\" is an invalid integer.\n\nPress OK to ignore and risk data corruption.\n"
       "Press Cancel to kill the program."},
      {"Done.", "Done." + Choices},
      {"", "." + Choices},
      {"\"1.\" is an invalid integer", "\"1.\" is an invalid integer." + Choices},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StandardErrorText(c.message), c.text);
    EXPECT_EQ(ErrorDialogText(c.message).toStdString(), c.text) << "exactly what the dialog is given";
  }
  EXPECT_EQ(FailureMessage(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
  EXPECT_EQ(FailureMessage(std::make_exception_ptr(42)), "Unknown failure");
}

// Only the two ends of a long message are shown, cut between whole
// characters, with at most half of the lines from each end.
TEST(ErrorDialog, ShownMessageKeepsBothEndsOfALongMessage) {
  const std::string a279(279, 'a');
  const std::string lines8 = "1\n2\n3\n4\n5\n6\n7\n8";
  struct Case {
    std::string message;
    std::string shown;
  };
  const Case cases[] = {
      {"", ""},
      {a279, a279},
      {a279 + "b", std::string(139, 'a') + "\u2026" + std::string(138, 'a') + "b"},
      {std::string(100000, 'x') + "!", std::string(139, 'x') + "\u2026" + std::string(138, 'x') + "!"},
      // A two-byte letter across either cut is left out whole.
      {"\xC3\xA4" + std::string(136, 'a') + "\xC3\xA4" + std::string(200, 'b'),
       "\xC3\xA4" + std::string(136, 'a') + "\u2026" + std::string(139, 'b')},
      {std::string(200, 'a') + "\xC3\xA4" + std::string(138, 'b'),
       std::string(139, 'a') + "\u2026" + std::string(138, 'b')},
      {lines8, lines8},
      {lines8 + "\n9", "1\n2\n3\n4\u20266\n7\n8\n9"},
      // Every character that starts a new line in a label counts as a break.
      {"1\xE2\x80\xA8"
       "2\xE2\x80\xA9"
       "3\v4\f5\xC2\x85"
       "6\r7\n8\n9",
       "1\xE2\x80\xA8"
       "2\xE2\x80\xA9"
       "3\v4\u2026"
       "6\r7\n8\n9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownMessage(c.message), c.shown) << c.message.size() << " bytes";
  }
}

// The parser's refusal of the longest text it reads is the longest message
// the dialog shows whole; about one byte more, it is cut.
TEST(ErrorDialog, ShowsEveryRefusedQuantityThatIsReadWhole) {
  const auto messageAbout = [](const std::string& text) { return std::string{EConvertError(text).what()}; };
  const std::string longest = messageAbout(std::string(MaxQuantityTextLength, '9'));
  EXPECT_EQ(longest.size(), 279U);
  EXPECT_EQ(longest.size(), MaxShownMessageLength) << "the dialog's limit is just the longest refusal";
  EXPECT_EQ(ShownMessage(longest), longest);
  const std::string longer = messageAbout(std::string(MaxQuantityTextLength + 1, '9'));
  EXPECT_NE(ShownMessage(longer), longer);
  EXPECT_EQ(ShownMessage(longer).size(), std::string("\u2026").size() + 2 * 139);
}

// A run of more than 32 characters without a blank, the full stop included,
// gets an invisible break opportunity (U+200B) between every two of its
// characters, never inside one.
TEST(ErrorDialog, LongRunsWithoutABlankCanWrapAnywhere) {
  const QString zwsp = QStringLiteral("\u200B");
  const auto broken = [&zwsp](const QString& run) {
    QString shown;
    for (qsizetype i = 0; i < run.size(); ++i) {
      shown += (i > 0 ? zwsp : QString()) + run[i];
    }
    return shown;
  };
  const QString digits31(31, u'7');
  const QString digits32(32, u'7');
  const QString digits33(33, u'7');
  QString accented;
  for (int i = 0; i < 40; ++i) {
    accented += QStringLiteral("e\u0301");
  }
  struct Case {
    const char* what;
    QString message;
    QString shown;  // the dialog's first line
  };
  const Case cases[] = {
      {"32 characters", digits31, digits31 + u'.'},
      {"33 characters", digits32, broken(digits32 + u'.')},
      {"two runs of 32 around a blank", digits32 + u' ' + digits31, digits32 + u' ' + digits31 + u'.'},
      {"a line break ends a run", digits32 + u'\n' + digits31, digits32 + u'\n' + digits31 + u'.'},
      {"a long run between short words", "ab " + digits33 + " cd.", "ab " + broken(digits33) + " cd."},
      {"40 letters, each with a combining accent", accented,
       QStringList(40, QStringLiteral("e\u0301")).join(zwsp) + zwsp + u'.'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorDialogText(c.message.toStdString()).toStdString(), c.shown.toStdString() + Choices);
  }
}

// The application's style, but with the order of dialog buttons a desktop
// prefers.
class DesktopOrder : public QProxyStyle {
 public:
  explicit DesktopOrder(QDialogButtonBox::ButtonLayout order)
      : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), order_(order) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    return hint == SH_DialogButtonLayout ? order_ : QProxyStyle::styleHint(hint, option, widget, returned);
  }

 private:
  QDialogButtonBox::ButtonLayout order_;
};

// The box the program shows: its title, icon and plain text, OK before Cancel
// whichever order the desktop prefers, OK the default, Esc cancelling.
TEST(ErrorDialog, BoxIsTheStandardOneOnEveryDesktop) {
  const std::string message = "\"<b>abc</b>\" is an invalid integer";
  const QString ownStyle = QApplication::style()->name();
  struct Case {
    const char* desktop;
    QDialogButtonBox::ButtonLayout order;
  };
  const Case cases[] = {
      {"Windows", QDialogButtonBox::WinLayout},
      {"macOS", QDialogButtonBox::MacLayout},
      {"KDE", QDialogButtonBox::KdeLayout},
      {"GNOME", QDialogButtonBox::GnomeLayout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktop);
    QApplication::setStyle(new DesktopOrder(c.order));
    ErrorBox box(QStringLiteral("mercavela"), message);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("mercavela"));
    EXPECT_EQ(box.icon(), QMessageBox::Critical);
    EXPECT_EQ(box.text(), ErrorDialogText(message));
    EXPECT_EQ(box.textFormat(), Qt::PlainText) << "markup in a message is shown as it is";
    auto buttons = box.buttons();
    std::sort(buttons.begin(), buttons.end(), [](const QAbstractButton* a, const QAbstractButton* b) {
      return a->mapToGlobal(QPoint{}).x() < b->mapToGlobal(QPoint{}).x();
    });
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(box.standardButton(buttons[0]), QMessageBox::Ok);
    EXPECT_EQ(box.standardButton(buttons[1]), QMessageBox::Cancel);
    EXPECT_EQ(box.standardButton(box.defaultButton()), QMessageBox::Ok);
    EXPECT_EQ(box.standardButton(box.escapeButton()), QMessageBox::Cancel);
  }
  QApplication::setStyle(ownStyle);
}

// However long the message, the box with its frame stays within the screen
// (800 pixels wide here, where Qt makes the box as wide as the screen) and
// its label wraps the whole text within the box, also when the window it
// belongs to is off the screen's middle, as the game's window is.
TEST(ErrorDialog, BoxStaysWithinTheScreen) {
  QWidget window;
  window.setGeometry(StoredWindow);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  struct Case {
    const char* what;
    std::string message;
  };
  const Case cases[] = {
      {"the longest quantity", EConvertError(std::string(MaxQuantityTextLength, '9')).what()},
      {"wide letters", std::string(MaxShownMessageLength, 'W')},
      {"long words", std::string(100, 'M') + " " + std::string(100, 'W')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ErrorBox box(QStringLiteral("mercavela"), c.message, &window);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QRect screen = box.screen()->availableGeometry();
    const QRect frame = box.frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << frame.width() << "x" << frame.height() << " at " << frame.x() << "," << frame.y();
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const QRect room = label->contentsRect();
    const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                                           Qt::TextWordWrap, label->text());
    EXPECT_LE(needed.width(), room.width());
    EXPECT_LE(needed.height(), room.height());
    for (const auto* button : box.buttons()) {
      EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint{}), button->size())));
    }
  }
}

}  // namespace
}  // namespace mercavela

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Headless unless told otherwise, also when CTest only lists the tests.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  const QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
