// The game's one window.
#pragma once

#include <QFont>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

#include "Game.h"
#include "PriceSource.h"

namespace Ui {
class TForm1;
}

namespace mercavela {

class Announcer;

// Receives every failure that escapes a handler of the window. It must not
// throw: it stands at the boundary where Qt called the program.
using FailureReporter = std::function<void(std::exception_ptr)>;

// The game's one window: the market, the hold, the ports and the quantity
// box, with the handlers that connect them to the trading rules.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The window plays on game, draws prices from prices and hands every failure
  // of a handler to report. All three must outlive the window. Throws
  // std::invalid_argument when report is empty.
  TForm1(Game& game, PriceSource& prices, FailureReporter report, QWidget* parent = nullptr);
  ~TForm1() override;

  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The font of the window and of every control that sets none of its own.
  static QFont WindowFont();

 private:
  void FormCreate();
  void ShowLists();
  void ShowPort();

  void Button1Click();  // buy, "kaufen >>>"
  void Button2Click();  // sell, "<<< verkaufen"
  void Button3Click();  // sail on, "weitersegeln"
  void ListBox1Click();
  void ListBox2Click();

  void ApplyLook();
  void ConnectHandlers();

  void AnnounceTrade(GoodIndex good);

  // Runs a handler where Qt called the program; whatever it throws goes to
  // the reporter and never unwinds into Qt.
  void Guarded(void (TForm1::*handler)()) noexcept;

  std::unique_ptr<Ui::TForm1> ui_;
  Game& game_;
  PriceSource& prices_;
  FailureReporter report_;
  Announcer* announcer_;  // a child of the window
};

}  // namespace mercavela
