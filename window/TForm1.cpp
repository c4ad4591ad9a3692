#include "TForm1.h"

#include <QEvent>
#include <QFont>
#include <QListWidget>
#include <QMouseEvent>
#include <QPalette>
#include <QSignalBlocker>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ParseQuantity.h"
#include "ScreenPlacement.h"
#include "ui_TForm1.h"

namespace mercavela {
namespace {

QFont PixelFont(const QString& family, int pixels, bool italic = false) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setItalic(italic);
  return font;
}

// The row of the selected entry counted from 0, or -1 when nothing is selected.
int ItemIndex(const QListWidget* list) {
  const auto selected = list->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

QString SelectedText(const QListWidget* list) {
  const int row = ItemIndex(list);
  return row < 0 ? QString{} : list->item(row)->text();
}

// Qt's own light palette (the colours its Fusion style draws with when no
// desktop scheme is in force) on a white window. The desktop's scheme, dark
// ones included, never reaches the window.
QPalette LightLook() {
  const QColor ground(239, 239, 239);
  const QColor mid = ground.darker(130);
  const QColor dark = ground.darker(150);
  const QColor shadow = dark.darker(135);
  QColor placeholder(Qt::black);
  placeholder.setAlpha(128);

  QPalette look(Qt::black, ground, ground.lighter(150), dark, mid, Qt::black, Qt::white);
  look.setColor(QPalette::Midlight, mid.lighter(110));
  look.setColor(QPalette::Button, ground);
  look.setColor(QPalette::Shadow, shadow);
  look.setColor(QPalette::HighlightedText, Qt::white);
  look.setColor(QPalette::PlaceholderText, placeholder);
  look.setColor(QPalette::Highlight, QColor(48, 140, 198));
  const QColor disabledText(190, 190, 190);
  look.setColor(QPalette::Disabled, QPalette::Text, disabledText);
  look.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
  look.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
  look.setColor(QPalette::Disabled, QPalette::Base, ground);
  look.setColor(QPalette::Disabled, QPalette::Dark, QColor(209, 209, 209).darker(110));
  look.setColor(QPalette::Disabled, QPalette::Shadow, shadow.lighter(150));
  look.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
  look.setColor(QPalette::Window, Qt::white);
  return look;
}

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

TForm1::TForm1(Game& game, PriceSource& prices, FailureReporter report, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TForm1>()),
      game_(game),
      prices_(prices),
      report_(std::move(report)) {
  // Guarded is noexcept: without a reporter the first failure would end the
  // program on the spot.
  if (!report_) {
    throw std::invalid_argument("TForm1 needs a failure reporter");
  }
  ui_->setupUi(this);
  ApplyLook();
  FormCreate();
  ConnectHandlers();
}

QFont TForm1::WindowFont() { return PixelFont(QStringLiteral("Arial"), 16); }

TForm1::~TForm1() {
  // The children outlive ui_ by a little while; no event may reach the filter
  // in between.
  ui_->ListBox1->viewport()->removeEventFilter(this);
  ui_->ListBox2->viewport()->removeEventFilter(this);
}

void TForm1::ApplyLook() {
  // The window opens where it was laid out, unless part of it would be off
  // the screen there; nothing centres it.
  OpenWithinScreen(*this, QPoint(404, 121));

  // The window keeps its light look whatever colour scheme the desktop
  // uses, so every text stays dark on a light ground. Dialogs are windows of
  // their own and follow the desktop.
  setPalette(LightLook());

  setFont(WindowFont());
  ui_->Label1->setFont(PixelFont(QStringLiteral("Arial Narrow"), 16));
  ui_->Label2->setFont(PixelFont(QStringLiteral("Arial Narrow"), 19, true));

  // Labels size themselves to their caption.
  for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4}) {
    label->adjustSize();
  }
}

void TForm1::ConnectHandlers() {
  connect(ui_->Button1, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button1Click); });
  connect(ui_->Button2, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button2Click); });
  connect(ui_->Button3, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button3Click); });

  // A list "click" is every change of the selection by mouse or keyboard, and
  // every mouse click inside the list even when it changes nothing. ShowLists
  // blocks the signals, so emptying and filling a list never counts.
  connect(ui_->ListBox1, &QListWidget::itemSelectionChanged, this,
          [this] { Guarded(&TForm1::ListBox1Click); });
  connect(ui_->ListBox2, &QListWidget::itemSelectionChanged, this,
          [this] { Guarded(&TForm1::ListBox2Click); });
  ui_->ListBox1->viewport()->installEventFilter(this);
  ui_->ListBox2->viewport()->installEventFilter(this);
}

// Every release of the primary button in the market or the hold is a click,
// also one that changes nothing. The window sees it before the list does.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const bool market = watched == ui_->ListBox1->viewport();
  if (!market && watched != ui_->ListBox2->viewport()) {
    return QWidget::eventFilter(watched, event);
  }
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Guarded(market ? &TForm1::ListBox1Click : &TForm1::ListBox2Click);
  }
  return false;
}

void TForm1::Guarded(void (TForm1::*handler)()) noexcept {
  try {
    (this->*handler)();
  } catch (...) {
    report_(std::current_exception());
  }
}

void TForm1::FormCreate() {
  game_.ResetGame();
  for (const auto port : PortNames) {
    ui_->ListBox3->addItem(Text(port));
  }
  ShowLists();
}

void TForm1::ShowLists() {
  const QSignalBlocker blockMarket(ui_->ListBox1);
  const QSignalBlocker blockCargo(ui_->ListBox2);
  ui_->ListBox1->clear();
  ui_->ListBox2->clear();
  for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
    ui_->ListBox1->addItem(Text(game_.MarketLine(good)));
    ui_->ListBox2->addItem(Text(game_.CargoLine(good)));
  }
  ui_->ListBox2->addItem(Text(Game::SeparatorLine()));
  ui_->ListBox2->addItem(Text(game_.MoneyLine()));
}

void TForm1::Button1Click() {
  const auto quantity = ParseQuantity(ui_->Edit1->text().toStdString());
  game_.BuyGoods(ItemIndex(ui_->ListBox1) + 1, quantity);
  ShowLists();
}

void TForm1::Button2Click() {
  const auto quantity = ParseQuantity(ui_->Edit1->text().toStdString());
  game_.SellGoods(ItemIndex(ui_->ListBox2) + 1, quantity);
  ShowLists();
}

void TForm1::Button3Click() {
  ui_->Label2->setText(SelectedText(ui_->ListBox3));
  ui_->Label2->adjustSize();
  game_.DrawPrices(prices_);
  ShowLists();
}

// With nothing selected, or the separator or money line, there is no good to
// suggest for, and the quantity box keeps what it shows.
void TForm1::ListBox1Click() {
  const GoodIndex good = ItemIndex(ui_->ListBox1) + 1;
  if (IsGood(good)) {
    ui_->Edit1->setText(Text(ToDecimal(game_.AffordableQuantity(good))));
  }
}

void TForm1::ListBox2Click() {
  const GoodIndex good = ItemIndex(ui_->ListBox2) + 1;
  if (IsGood(good)) {
    ui_->Edit1->setText(Text(ToDecimal(game_.Cargo[good])));
  }
}

}  // namespace mercavela
