// Cost of one key event on its way through the hotkey monitor: translation of the X key event
// into the event model plus matching against the hotkey rules, for events that match nothing
// (ordinary typing and unrelated modifiers). Also counts heap allocations per event.
#include "support/FakePermissionManager.h"
#include "support/fakes/ManualMainQueue.h"
#include "models/Settings.h"
#include "support/fakes/FakeKeyboardMonitor.h"
#include "support/fakes/InMemoryUserDefaults.h"
#include "platform/linux/XKeyTranslator.h"
#include "services/HotkeyManager.h"

#include <benchmark/benchmark.h>

#include <X11/keysym.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counts every call of the replaced global operator new below; relaxed ordering is enough because
// only totals read before and after a benchmark loop are compared.
std::atomic<std::size_t> allocations{0};

}  // namespace

// Replaces allocation for the whole program so each heap allocation is counted; a zero-byte
// request is passed to malloc as one byte so a non-null pointer comes back, and a failed malloc
// throws bad_alloc as the standard operator does.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Both the plain and the sized form release with free, pairing with the malloc in operator new.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace quonvera {
namespace {

constexpr unsigned kKeyA = 38, kShiftL = 50, kControlL = 37;

XKeyboardMapping usMapping() {
    XKeyboardMapping mapping;
    mapping.minKeycode = 8;
    mapping.keysymsPerKeycode = 2;
    // Two keysyms per keycode for keycodes 8 through 255 (248 codes); set fills only the first
    // column, so keycode 38 lands at index 2 * (38 - 8) = 60 and every other entry stays 0.
    mapping.keysyms.assign(2 * 248, 0);
    auto set = [&](unsigned keycode, unsigned long keysym) { mapping.keysyms[2 * (keycode - 8)] = keysym; };
    set(kKeyA, XK_a);
    set(kShiftL, XK_Shift_L);
    set(kControlL, XK_Control_L);
    set(105, XK_Control_R);
    set(45, XK_k);
    set(55, XK_v);
    set(9, XK_Escape);
    return mapping;
}

struct Pipeline {
    // Members are built in declaration order before this body runs, so settings already exists
    // from defaults and manager already holds queue, monitor and permissions; mode and config are
    // written before setSettings and start so the manager starts with the case under test.
    explicit Pipeline(HotkeyMode mode, HotkeyConfig config = {}) {
        translator.setMapping(usMapping(), XK_Control_R);
        settings->hotkeyMode = mode;
        settings->hotkeyConfig = config;
        manager.setSettings(settings);
        manager.start();
    }

    ManualMainQueue queue;
    FakeKeyboardMonitor monitor;
    test::FakePermissionManager permissions;  // trusted
    InMemoryUserDefaults defaults;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(defaults);
    HotkeyManager manager{queue, monitor, permissions};
    XKeyTranslator translator;
};

// Alternates press and release of `keycode`; one iteration is one event.
void run(benchmark::State& state, Pipeline& pipeline, unsigned keycode) {
    bool press = true;
    // Read before the loop, so only allocations made by translation and matching during iterations
    // are counted, not those of building the Pipeline.
    const std::size_t before = allocations.load();
    for (auto _ : state) {
        const auto event = pipeline.translator.translate(keycode, press, false);
        benchmark::DoNotOptimize(pipeline.manager.handleEvent(*event));
        // Alternating gives every press its release, so a modifier is not left held from one
        // iteration to the next.
        press = !press;
    }
    // kAvgIterations divides the total by the iteration count: 2000 allocations over 1000
    // iterations report 2 per event.
    state.counters["allocs_per_event"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
    // A nonzero result from runUntilIdle is taken to mean an event matched and queued work, which
    // fails the run because each case here is meant to match nothing.
    if (pipeline.queue.runUntilIdle() != 0) state.SkipWithError("an event matched");
}

HotkeyConfig commandShiftK() {
    HotkeyConfig config;
    config.useCommand = config.useShift = true;
    config.keyCode = 40;
    return config;
}

HotkeyConfig controlOption() {
    HotkeyConfig config;
    config.useControl = config.useOption = true;
    return config;
}

void BM_TypingLetter_FnMode(benchmark::State& state) {
    Pipeline pipeline(HotkeyMode::fnKey);
    run(state, pipeline, kKeyA);
}
void BM_UnrelatedModifier_FnMode(benchmark::State& state) {
    Pipeline pipeline(HotkeyMode::fnKey);
    run(state, pipeline, kShiftL);
}
void BM_TypingLetter_KeyCombination(benchmark::State& state) {
    // The letter key is not part of the command+shift combination, so the key press must be
    // rejected.
    Pipeline pipeline(HotkeyMode::customModifiers, commandShiftK());
    run(state, pipeline, kKeyA);
}
void BM_UnrelatedModifier_KeyCombination(benchmark::State& state) {
    Pipeline pipeline(HotkeyMode::customModifiers, commandShiftK());
    // Left Control is not among the combination's modifiers.
    run(state, pipeline, kControlL);
}
void BM_UnrelatedModifier_ModifierOnly(benchmark::State& state) {
    // This config sets only modifier flags, and Left Shift is outside them.
    Pipeline pipeline(HotkeyMode::customModifiers, controlOption());
    run(state, pipeline, kShiftL);
}

BENCHMARK(BM_TypingLetter_FnMode);
BENCHMARK(BM_UnrelatedModifier_FnMode);
BENCHMARK(BM_TypingLetter_KeyCombination);
BENCHMARK(BM_UnrelatedModifier_KeyCombination);
BENCHMARK(BM_UnrelatedModifier_ModifierOnly);

}  // namespace
}  // namespace quonvera

BENCHMARK_MAIN();
