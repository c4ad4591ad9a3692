// One trade click on the real window against the plain cost of what every
// trade redraws: the two lists emptied and filled again.
//
// BM_BuyClick        a left click on "kaufen >>>" through Qt events (press and
//                    release), with "1" in the box and a good selected: the
//                    parse, the trade and the rebuild of both lists.
// BM_EmptyClick      the same click on a button of the same window that is
//                    connected to nothing: the cost of the event delivery
//                    alone, which the game cannot change.
// BM_ListRebuild     clear and 5 + 7 AddEntry on two list boxes set up like
//                    the game's (size, font, shown), with
//                    the texts already made, and signals blocked as the game
//                    blocks them.
// Every iteration ends with processEvents inside the timing, so each of the
// three includes the layout and repaint of what it changed: without it the
// lists' deferred repaint would land in the next click's synchronous button
// repaint and be charged to the wrong side. The game's own work is
// BM_BuyClick - BM_EmptyClick; its target is 1.5x BM_ListRebuild.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <array>
#include <memory>

#include "Game.h"
#include "RunningGame.h"
#include "StoredWindow.h"
#include "TForm1.h"
#include "support/FormDriver.h"

namespace {

struct Window {
  int failures = 0;
  mercavela::RunningGame running{[this](const std::exception_ptr&) { ++failures; }};
  mercavela::Game& game = running.State();
  mercavela::TForm1& form = running.Form1();
  mercavela::testing_support::FormDriver driver{form};
  mercavela::TListBox* market = driver.Market();
  QPushButton* buy = driver.Buy();

  Window() {
    driver.Quantity()->setText(QStringLiteral("1"));
    form.show();
    QCoreApplication::processEvents();
  }

  // Back to the same start for every click: full purse, empty hold, the
  // first good selected without the selection handler overwriting the box.
  void Prepare() {
    game.Money = 1000;
    game.Cargo = {};
    const QSignalBlocker block(market);
    market->SelectRow(0);
    QCoreApplication::processEvents();
  }
};

void BM_BuyClick(benchmark::State& state) {
  Window window;
  for (auto _ : state) {
    state.PauseTiming();
    window.Prepare();
    state.ResumeTiming();
    QTest::mouseClick(window.buy, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  if (window.failures != 0 || window.game.Cargo[1] != 1) {
    state.SkipWithError("the click did not buy");
  }
}
BENCHMARK(BM_BuyClick);

void BM_EmptyClick(benchmark::State& state) {
  Window window;
  auto* idle = new QPushButton(QStringLiteral("nichts"), &window.form);
  idle->setGeometry(window.buy->geometry().translated(0, 180));
  idle->show();
  for (auto _ : state) {
    state.PauseTiming();
    window.Prepare();
    state.ResumeTiming();
    QTest::mouseClick(idle, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_EmptyClick);

void BM_ListRebuild(benchmark::State& state) {
  QWidget window;
  window.resize(mercavela::StoredWindow.size());
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(16);
  window.setFont(font);
  auto* market = new mercavela::TListBox(&window);
  market->setGeometry(8, 39, 176, 136);
  auto* hold = new mercavela::TListBox(&window);
  hold->setGeometry(328, 39, 152, 143);
  window.show();
  QCoreApplication::processEvents();

  const std::array<QString, 5> marketTexts{QStringLiteral("Pfeffer  100"), QStringLiteral("Muskat  30"),
                                           QStringLiteral("Nelken  50"), QStringLiteral("Vanille  20"),
                                           QStringLiteral("Zimt  10")};
  const std::array<QString, 7> holdTexts{QStringLiteral("Pfeffer  1"), QStringLiteral("Muskat  0"),
                                         QStringLiteral("Nelken  0"),  QStringLiteral("Vanille  0"),
                                         QStringLiteral("Zimt  0"),    QStringLiteral("----------"),
                                         QStringLiteral("Geld: 900")};
  for (auto _ : state) {
    state.PauseTiming();
    market->SelectRow(0);
    QCoreApplication::processEvents();
    state.ResumeTiming();
    const QSignalBlocker blockMarket(market);
    const QSignalBlocker blockHold(hold);
    market->Clear();
    hold->Clear();
    for (const QString& text : marketTexts) {
      market->AddEntry(text);
    }
    for (const QString& text : holdTexts) {
      hold->AddEntry(text);
    }
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_ListRebuild);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
