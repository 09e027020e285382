/*
 * Measures two text paths: counting the characters of a dictated-style transcript, and one
 * streaming insertion of a fixed delta into a focused text field that already holds 0, 200 or 500
 * characters. The insertion case wires TextInsertionService to in-memory window, field, keystroke,
 * clipboard and notification objects and a delay callback that does nothing. Each iteration resets
 * the field's text and selection and opens a new streaming session, so every delta starts from the
 * same state. Standard output goes to /dev/null during the loop and is restored afterwards.
 */
#include "core/Log.h"
#include "core/TextCharacters.h"
#include "support/fakes/FakeActiveWindow.h"
#include "support/fakes/FakeFocusedText.h"
#include "support/fakes/FakeKeystrokeSender.h"
#include "support/fakes/FakeUserNotifications.h"
#include "support/fakes/InMemoryClipboard.h"
#include "services/TextInsertionService.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace quonvera {
namespace {

// A 200-character dictated sentence with accents and emoji.
std::string transcript() {
    std::string text;
    // characterCount, not the byte length, decides when to stop, so the final text holds at least
    // 190 characters counted that way.
    while (characterCount(text) < 190) {
        text += "Cafe\u0301 cre\u0300me, d\u00E9j\u00E0 vu \U0001F44D\U0001F3FD ";
    }
    return text;
}

void characterCountOfATranscript(benchmark::State& state) {
    const std::string text = transcript();
    for (auto _ : state) {
        benchmark::DoNotOptimize(characterCount(text));
    }
    // Throughput is reported against the UTF-8 byte length, which exceeds the character count
    // because of the accents and emoji.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(characterCountOfATranscript);

// One streaming delta of five words into a field that already holds `range(0)` characters.
void streamingDeltaThroughAccessibility(benchmark::State& state) {
    FakeActiveWindow window;
    FakeFocusedText field;
    FakeKeystrokeSender keys;
    InMemoryClipboard clipboard;
    FakeUserNotifications notifications;
    TextInsertionService service({window, field, keys, clipboard, notifications},
                                 [](std::chrono::milliseconds) {});
    // Each transcript holds at least 190 characters, so three give at least 570, enough to cut 500
    // for the largest argument.
    const std::string existing = firstCharacters(transcript() + transcript() + transcript(), state.range(0));
    const std::string delta = "and then we went home ";
    // The service logs each insertion; keep the log out of the results while measuring.
    std::fflush(stdout);
    // The duplicate keeps the original stdout so it can be put back after the loop; the flush
    // before it sends pending output to the real stdout first.
    const int results = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    for (auto _ : state) {
        field.value = existing;
        // Puts the selection at the end of the existing text, counted in code points rather than
        // bytes.
        field.selection = TextRange{codePointCount(existing), 0};
        service.startStreamingSession();
        benchmark::DoNotOptimize(service.insertStreamingText(delta));
    }
    // Flushed while stdout still points at /dev/null, so log text buffered during the loop does
    // not reach the results.
    std::fflush(stdout);
    dup2(results, STDOUT_FILENO);
    close(results);
    close(devNull);
}
BENCHMARK(streamingDeltaThroughAccessibility)->Arg(0)->Arg(200)->Arg(500);

}  // namespace
}  // namespace quonvera

BENCHMARK_MAIN();
