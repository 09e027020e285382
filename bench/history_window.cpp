#include "core/Published.h"
#include "dictation/contract/TranscriptHistoryServiceInterface.h"
#include "support/fakes/InMemoryClipboard.h"
#include "ui/TranscriptHistoryView.h"
#include "ui/TranscriptHistoryWindowController.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace quonvera {
namespace {

using Clock = std::chrono::steady_clock;

// A full history of 100 entries of everyday lengths, a third of them left on the clipboard.
class FullHistory final : public TranscriptHistoryServiceInterface {
public:
    FullHistory() {
        const std::vector<std::string> texts{
            "Remind me to call the dentist on Monday morning.",
            "The quarterly report is attached. Please review the budget numbers before Thursday's meeting and let "
            "me know if anything looks off, especially the travel costs.",
            "Viele Gr\u00FC\u00DFe aus K\u00F6ln, see you at the caf\u00E9.",
            "Meeting notes: ship the history window first, then the settings window.",
        };
        std::vector<TranscriptItem> list;
        for (int n = 0; n < 100; ++n) {
            TranscriptItem item = TranscriptItem::create(texts[static_cast<std::size_t>(n) % texts.size()], n % 3 != 0);
            item.timestamp -= std::chrono::minutes(17 * n);
            list.push_back(item);
        }
        items.set(std::move(list));
    }
    void addItem(const TranscriptItem&) override {}
    const Published<std::vector<TranscriptItem>>& publishedItems() const override { return items; }
    void deleteItem(const TranscriptItem&) override {}
    void clearAll() override {}

    Published<std::vector<TranscriptItem>> items;
};

QListView* listOf(const TranscriptHistoryWindowController& controller) {
    return controller.window()->findChild<ui::TranscriptHistoryView*>()->list();
}

// Runs the event loop until the window is on screen and its list has been painted with its rows
// laid out (100 rows overflow the list, so the scroll range is set once they are).
void waitUntilPaintedWithRows(const TranscriptHistoryWindowController& controller) {
    QListView* list = listOf(controller);
    bool painted = false;
    struct PaintWatcher : QObject {
        QListView* list;
        bool* painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && list->verticalScrollBar()->maximum() > 0) *painted = true;
            return false;
        }
    } watcher;
    watcher.list = list;
    watcher.painted = &painted;
    list->viewport()->installEventFilter(&watcher);
    const auto giveUp = Clock::now() + std::chrono::seconds(5);
    while (!painted && Clock::now() < giveUp) QCoreApplication::processEvents();
    list->viewport()->removeEventFilter(&watcher);
}

// The first showWindow() of the run with 100 entries: building the window, mapping it and the
// first paint of the list with its rows. The controller (and its filtered rows) exists from
// start-up, so it is made outside the measurement. Goal: under 100 ms.
void openingTheWindowWith100Entries(benchmark::State& state) {
    FullHistory history;
    InMemoryClipboard clipboard;
    double first = -1;
    for (auto _ : state) {
        TranscriptHistoryWindowController controller(history, clipboard);
        const auto start = Clock::now();
        controller.showWindow();
        waitUntilPaintedWithRows(controller);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (first < 0) first = seconds;
    }
    // The first opening in the process also loads fonts, the style and the symbols.
    state.counters["first_ms"] = first * 1000.0;
}
BENCHMARK(openingTheWindowWith100Entries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// One keystroke in the search field of the open window with 100 entries: the presenter filters
// and formats the rows, the list model is replaced, the list lays out its rows and repaints.
// The typing goes back and forth between all 100 rows and the two thirds that hold an "r", so
// every keystroke changes the list. Goal: under 5 ms.
void oneKeystrokeOfFilteringInTheOpenWindow(benchmark::State& state) {
    FullHistory history;
    InMemoryClipboard clipboard;
    TranscriptHistoryWindowController controller(history, clipboard);
    controller.showWindow();
    waitUntilPaintedWithRows(controller);
    QLineEdit* search = controller.window()->findChild<ui::TranscriptHistoryView*>()->searchField();
    QListView* list = listOf(controller);
    const QString keystrokes[] = {QStringLiteral("r"), QString()};
    std::size_t next = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        search->setText(keystrokes[next]);
        list->doItemsLayout();
        list->viewport()->repaint();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        next = (next + 1) % 2;
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(list->model()->rowCount());
}
BENCHMARK(oneKeystrokeOfFilteringInTheOpenWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quonvera

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
