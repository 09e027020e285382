#include "core/Published.h"
#include "dictation/contract/TranscriptHistoryServiceInterface.h"
#include "presentation/TranscriptHistoryPresenter.h"
#include "support/fakes/InMemoryClipboard.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace quonvera {
namespace {

// A full history held in memory: the presenter's work per keystroke without any file writing.
class FullHistory final : public TranscriptHistoryServiceInterface {
public:
    FullHistory() {
        std::vector<TranscriptItem> list;
        for (int n = 0; n < 100; ++n) {
            list.push_back(TranscriptItem::create("Entry " + std::to_string(n) +
                                                      ": Viele Gr\u00FC\u00DFe aus K\u00F6ln, see you at the caf\u00E9 on "
                                                      "Monday about the quarterly report and the budget numbers.",
                                                  n % 3 != 0));
        }
        items.set(std::move(list));
    }
    void addItem(const TranscriptItem&) override {}
    const Published<std::vector<TranscriptItem>>& publishedItems() const override { return items; }
    void deleteItem(const TranscriptItem&) override {}
    void clearAll() override {}

    Published<std::vector<TranscriptItem>> items;
};

// One keystroke in the search field of a window listing 100 entries: the search text grows by
// one character and every row is filtered and formatted again. Goal: under 5 ms.
void oneKeystrokeOfFilteringOverAFullHistory(benchmark::State& state) {
    FullHistory history;
    InMemoryClipboard clipboard;
    TranscriptHistoryPresenter presenter(history, clipboard, [](WallTime) { return std::string("12/12/26, 14:30"); });
    const std::vector<std::string> keystrokes{"G", "GR", "GR\u00DC", "GR\u00DCS", "GR\u00DCSS", "GR\u00DCSSE"};
    std::size_t next = 0;
    for (auto _ : state) {
        presenter.setSearchText(keystrokes[next]);
        next = (next + 1) % keystrokes.size();
        benchmark::DoNotOptimize(presenter.rows().size());
    }
}
BENCHMARK(oneKeystrokeOfFilteringOverAFullHistory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quonvera

BENCHMARK_MAIN();
