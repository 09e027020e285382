/*
 * Records a new hotkey from key events, keeping captured modifiers as KeyFlag bits, an optional fn
 * and one ordinary key. handle routes key down, key up and flag changes; each path adds newly held
 * keys up to three and calls finish at the limit or on a release. finish snapshots, resets and
 * classifies the capture. start must come first; events outside a recording are ignored.
 */
#include "presentation/HotkeyCapture.h"

#include <array>
#include <bit>

namespace quonvera {
namespace {

constexpr std::uint64_t kModifierMask = KeyFlag::control | KeyFlag::option | KeyFlag::shift | KeyFlag::command;
// The order in which modifiers pressed together are captured.
constexpr std::array<std::uint64_t, 4> kModifierOrder = {KeyFlag::control, KeyFlag::option, KeyFlag::shift,
                                                         KeyFlag::command};

}  // namespace

void HotkeyCapture::start() {
    if (capturing_) return;
    capturing_ = true;
    modifiers_ = 0;
    keyCode_.reset();
    hasFn_ = false;
}

int HotkeyCapture::recordedKeyCount() const {
    // Modifier bits are counted with popcount: Control and Shift plus a key gives 2 + 0 + 1 = 3.
    return std::popcount(modifiers_) + (hasFn_ ? 1 : 0) + (keyCode_ ? 1 : 0);
}

HotkeyConfig HotkeyCapture::captured() const {
    HotkeyConfig config;
    config.useControl = (modifiers_ & KeyFlag::control) != 0;
    config.useOption = (modifiers_ & KeyFlag::option) != 0;
    config.useCommand = (modifiers_ & KeyFlag::command) != 0;
    config.useShift = (modifiers_ & KeyFlag::shift) != 0;
    config.useFn = hasFn_;
    config.keyCode = keyCode_;
    return config;
}

std::optional<HotkeyCapture::Result> HotkeyCapture::handle(const KeyEvent& event) {
    if (!capturing_) return std::nullopt;
    switch (event.type) {
    case KeyEventType::keyDown:
        if (event.keyCode == VirtualKey::escape && recordedKeyCount() == 0) return cancel();
        // Auto-repeats and a second ordinary key are ignored; e.g. with Ctrl and Alt held,
        // pressing K makes three and ends the recording at once.
        if (!event.isAutoRepeat && !keyCode_ && recordedKeyCount() < kMaxKeys) {
            keyCode_ = event.keyCode;
            if (recordedKeyCount() >= kMaxKeys) return finish();
        }
        return std::nullopt;
    case KeyEventType::keyUp:
        // Any key release ends the recording once something is captured, whichever key it was.
        if (recordedKeyCount() > 0) return finish();
        return std::nullopt;
    case KeyEventType::flagsChanged:
        return event.keyCode == VirtualKey::fn ? handleFn(event) : handleModifiers(event);
    }
    return std::nullopt;
}

std::optional<HotkeyCapture::Result> HotkeyCapture::handleFn(const KeyEvent& event) {
    if ((event.flags & KeyFlag::fn) != 0) {
        if (hasFn_ || recordedKeyCount() >= kMaxKeys) return std::nullopt;
        hasFn_ = true;
        if (recordedKeyCount() >= kMaxKeys) return finish();
        return std::nullopt;
    }
    // Releasing fn ends the recording only if fn itself was captured.
    if (hasFn_ && recordedKeyCount() > 0) return finish();
    return std::nullopt;
}

std::optional<HotkeyCapture::Result> HotkeyCapture::handleModifiers(const KeyEvent& event) {
    const std::uint64_t held = event.flags & kModifierMask;
    bool added = false;
    for (std::uint64_t modifier : kModifierOrder) {
        // New modifiers are taken in kModifierOrder until the count reaches three, so with two
        // keys captured and Control and Shift arriving together, only Control is added.
        if ((held & modifier) == 0 || (modifiers_ & modifier) != 0) continue;
        if (recordedKeyCount() >= kMaxKeys) break;
        modifiers_ |= modifier;
        added = true;
    }
    if (added && recordedKeyCount() >= kMaxKeys) return finish();
    // A captured modifier missing from the held flags was let go; e.g. Ctrl pressed then released
    // finishes with a Ctrl-only combination.
    const bool released = (modifiers_ & ~held) != 0;
    if (released && recordedKeyCount() > 0) return finish();
    return std::nullopt;
}

std::optional<HotkeyCapture::Result> HotkeyCapture::focusLost() {
    if (!capturing_) return std::nullopt;
    if (recordedKeyCount() == 0) return cancel();
    return finish();
}

std::optional<HotkeyCapture::Result> HotkeyCapture::cancel() {
    if (!capturing_) return std::nullopt;
    capturing_ = false;
    return Result{};
}

HotkeyCapture::Result HotkeyCapture::finish() {
    const HotkeyConfig config = captured();
    capturing_ = false;
    modifiers_ = 0;
    keyCode_.reset();
    hasFn_ = false;
    const bool onlyFn = config.useFn && !config.useControl && !config.useOption && !config.useCommand &&
                        !config.useShift && !config.keyCode;
    if (onlyFn) return {Outcome::fnKey, {}};
    if (config == HotkeyConfig{}) return {Outcome::cancelled, {}};
    return {Outcome::combination, config};
}

}  // namespace quonvera
