#pragma once

#include "models/HotkeyConfig.h"
#include "models/KeyEvent.h"

#include <optional>

namespace quonvera {

// The rules of recording a new hotkey from key events: fn alone, or up to three keys out of
// Control, Option, Shift, Command, fn and one ordinary key. A recording ends when the first
// captured key or modifier is let go (with whatever was held then), as soon as three keys are
// held, or with Esc pressed before anything else (a cancel). Esc after another key is captured
// like any key.
class HotkeyCapture {
public:
    static constexpr int kMaxKeys = 3;

    enum class Outcome { fnKey, combination, cancelled };
    struct Result {
        Outcome outcome = Outcome::cancelled;
        HotkeyConfig config;  // the combination; for fnKey and cancelled it is empty

        bool operator==(const Result&) const = default;
    };

    bool isCapturing() const { return capturing_; }
    // Starts a new recording with nothing captured; nothing happens while one runs.
    void start();
    // One key event while capturing; the result when it ended the recording.
    std::optional<Result> handle(const KeyEvent& event);
    // The control lost the keyboard: with nothing captured a cancel, else what is held.
    std::optional<Result> focusLost();
    // Ends the recording without recording anything (the control went away).
    std::optional<Result> cancel();

    int recordedKeyCount() const;
    // What has been captured so far, as a combination.
    HotkeyConfig captured() const;

private:
    std::optional<Result> handleModifiers(const KeyEvent& event);
    std::optional<Result> handleFn(const KeyEvent& event);
    Result finish();

    bool capturing_ = false;
    std::uint64_t modifiers_ = 0;  // captured among Control, Option, Shift, Command (KeyFlag bits)
    std::optional<std::uint16_t> keyCode_;
    bool hasFn_ = false;
};

}  // namespace quonvera
