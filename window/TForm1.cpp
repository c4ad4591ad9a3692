// The main window: its look, its lists and the handlers that play the game.
#include "TForm1.h"

#include <QFont>
#include <QPalette>
#include <QSignalBlocker>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Announcer.h"
#include "ParseQuantity.h"
#include "ScreenPlacement.h"
#include "StoredWindow.h"
#include "TListBox.h"
#include "WindowFaces.h"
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
int ItemIndex(const TListBox* list) { return list->SelectedRow(); }

QString SelectedText(const TListBox* list) { return list->Text(list->SelectedRow()); }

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
  // Qt's highlight (48, 140, 198) darkened, so that a selected entry's white
  // text stands at 5.7:1 against it instead of 3.7:1.
  look.setColor(QPalette::Highlight, QColor(37, 108, 152));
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

// Sizes a label to its caption, as QLabel::adjustSize would for a plain,
// unwrapped text without margins: the caption's box in the label's font. The
// label's own size hints lay the caption out three times over; this lays it
// out once.
void FitToCaption(QLabel* label) {
  label->ensurePolished();
  const int flags = static_cast<int>(label->alignment() & ~(Qt::AlignVCenter | Qt::AlignHCenter));
  label->resize(label->fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), flags, label->text()).size());
}

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Adds an entry to list: its text, and the same as a screen reader speaks it.
void AddEntry(TListBox* list, std::string_view shown, std::string_view spoken, bool separator = false) {
  list->AddEntry(Text(shown), Text(spoken), separator);
}

}  // namespace

TForm1::TForm1(Game& game, PriceSource& prices, FailureReporter report, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TForm1>()),
      game_(game),
      prices_(prices),
      report_(std::move(report)),
      announcer_(nullptr) {
  // Guarded is noexcept: without a reporter the first failure would end the
  // program on the spot.
  if (!report_) {
    throw std::invalid_argument("TForm1 needs a failure reporter");
  }
  // The window's look comes before its controls, so that each is made in it
  // rather than made over. The window keeps its light look whatever colour
  // scheme the desktop uses, so every text stays dark on a light ground;
  // dialogs are windows of their own and follow the desktop.
  setPalette(LightLook());
  setFont(WindowFont());
  ui_->setupUi(this);
  announcer_ = new Announcer(this);
  ApplyLook();
  FormCreate();
  ConnectHandlers();
}

QFont TForm1::WindowFont() { return PixelFont(WindowFaces::Installed().sans, 16); }

TForm1::~TForm1() = default;

void TForm1::ApplyLook() {
  // The window opens where it was laid out, unless part of it would be off
  // the screen there; nothing centres it.
  OpenWithinScreen(*this, StoredWindow.topLeft());

  const QString narrow = WindowFaces::Installed().narrow;
  ui_->Label1->setFont(PixelFont(narrow, 16));
  ui_->Label2->setFont(PixelFont(narrow, 19, true));

  // Labels size themselves to their caption; the port label does so each
  // time it shows a port (ShowPort).
  for (QLabel* label : {ui_->Label1, ui_->Label3, ui_->Label4}) {
    FitToCaption(label);
  }
}

void TForm1::ConnectHandlers() {
  connect(ui_->Button1, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button1Click); });
  connect(ui_->Button2, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button2Click); });
  connect(ui_->Button3, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button3Click); });

  // ShowLists blocks the lists' signals, so emptying and filling a list
  // never counts as a click.
  connect(ui_->ListBox1, &TListBox::Click, this, [this] { Guarded(&TForm1::ListBox1Click); });
  connect(ui_->ListBox2, &TListBox::Click, this, [this] { Guarded(&TForm1::ListBox2Click); });

  for (TListBox* list : {ui_->ListBox1, ui_->ListBox2, ui_->ListBox3}) {
    connect(list, &TListBox::EnteredWithoutSelection, announcer_,
            [this] { announcer_->Announce(Text(Game::NoSelectionReport())); });
  }
}

// After a trade, taken or refused, a screen reader hears the good's units and
// the money.
void TForm1::AnnounceTrade(GoodIndex good) { announcer_->Announce(Text(game_.TradeReport(good))); }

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
    ui_->ListBox3->AddEntry(Text(port));
  }
  ShowLists();
  ShowPort();
}

// The rebuild leaves no selection, but each list keeps its current entry, so
// the keys go on from where they were.
void TForm1::ShowLists() {
  const QSignalBlocker blockMarket(ui_->ListBox1);
  const QSignalBlocker blockCargo(ui_->ListBox2);
  const int marketRow = ui_->ListBox1->CurrentRow();
  const int cargoRow = ui_->ListBox2->CurrentRow();
  ui_->ListBox1->Clear();
  ui_->ListBox2->Clear();
  for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
    AddEntry(ui_->ListBox1, game_.MarketLine(good), game_.SpokenMarketLine(good));
    AddEntry(ui_->ListBox2, game_.CargoLine(good), game_.SpokenCargoLine(good));
  }
  AddEntry(ui_->ListBox2, Game::SeparatorLine(), Game::SpokenSeparatorLine(), true);
  AddEntry(ui_->ListBox2, game_.MoneyLine(), game_.SpokenMoneyLine());
  ui_->ListBox1->KeepCurrentRow(marketRow);
  ui_->ListBox2->KeepCurrentRow(cargoRow);
}

// The port label shows the game's current port and fits itself to it.
void TForm1::ShowPort() {
  ui_->Label2->setText(Text(game_.CurrentPort));
  FitToCaption(ui_->Label2);
}

void TForm1::Button1Click() {
  const auto quantity = ParseQuantity(ui_->Edit1->text().toStdString());
  const GoodIndex good = ItemIndex(ui_->ListBox1) + 1;
  game_.BuyGoods(good, quantity);
  ShowLists();
  AnnounceTrade(good);
}

void TForm1::Button2Click() {
  const auto quantity = ParseQuantity(ui_->Edit1->text().toStdString());
  const GoodIndex good = ItemIndex(ui_->ListBox2) + 1;
  game_.SellGoods(good, quantity);
  ShowLists();
  AnnounceTrade(good);
}

// With no port selected the ship sails all the same, to no port: the label
// goes empty and the prices are drawn anew.
void TForm1::Button3Click() {
  game_.SailTo(SelectedText(ui_->ListBox3).toStdString(), prices_);
  ShowPort();
  ShowLists();
  announcer_->Announce(Text(game_.SailingReport()));
}

// With nothing selected, or the separator or money line, there is no good to
// suggest for, and the quantity box keeps what it shows.
void TForm1::ListBox1Click() {
  const GoodIndex good = ItemIndex(ui_->ListBox1) + 1;
  if (IsGood(good)) {
    const std::int32_t quantity = game_.AffordableQuantity(good);
    ui_->Edit1->setText(Text(ToDecimal(quantity)));
    announcer_->Announce(Text(Game::QuantityReport(quantity)));
  }
}

void TForm1::ListBox2Click() {
  const GoodIndex good = ItemIndex(ui_->ListBox2) + 1;
  if (IsGood(good)) {
    const std::int32_t quantity = game_.Cargo[good];
    ui_->Edit1->setText(Text(ToDecimal(quantity)));
    announcer_->Announce(Text(Game::QuantityReport(quantity)));
  }
}

}  // namespace mercavela
