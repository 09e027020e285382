/*
 * Connects a HotkeyCapture to the stored settings for the shortcut recorder. startCapture flags
 * the settings as recording, handle feeds key events and refreshes the live text, and whichever of
 * handle, focusLost or stopCapture ends the recording passes its result to apply, which clears the
 * flag and stores the new mode and combination. Mode and combination are mirrored from settings
 * subscriptions for displayText.
 */
#include "presentation/HotkeyRecorderPresenter.h"

#include "presentation/HotkeyLabel.h"

namespace quonvera {

HotkeyRecorderPresenter::HotkeyRecorderPresenter(std::shared_ptr<Settings> settings, std::string fnKeyName)
    : settings_(std::move(settings)), fnKeyName_(std::move(fnKeyName)) {
    // The hotkey may also change elsewhere; the delivered values are kept because the settings
    // still hold the previous ones while they notify.
    subscriptions_.push_back(settings_->hotkeyMode.subscribe([this](const HotkeyMode& mode) {
        mode_ = mode;
        changed();
    }));
    subscriptions_.push_back(settings_->hotkeyConfig.subscribe([this](const HotkeyConfig& config) {
        config_ = config;
        changed();
    }));
}

HotkeyRecorderPresenter::~HotkeyRecorderPresenter() {
    // The callback is cleared first so nothing reaches the widget during teardown; the flag is
    // reset only if a recording was running, since cancel returns a value only then.
    onChange = nullptr;
    if (capture_.cancel()) settings_->isRecordingHotkey = false;
}

void HotkeyRecorderPresenter::startCapture() {
    if (capture_.isCapturing()) return;
    capture_.start();
    settings_->isRecordingHotkey = true;
    changed();
}

void HotkeyRecorderPresenter::handle(const KeyEvent& event) {
    if (!capture_.isCapturing()) return;
    const auto result = capture_.handle(event);
    if (result) apply(result);
    else changed();  // the live text
}

void HotkeyRecorderPresenter::focusLost() { apply(capture_.focusLost()); }

void HotkeyRecorderPresenter::stopCapture() { apply(capture_.cancel()); }

void HotkeyRecorderPresenter::apply(const std::optional<HotkeyCapture::Result>& result) {
    // No result means no recording ended here, so the settings stay untouched.
    if (!result) return;
    settings_->isRecordingHotkey = false;
    switch (result->outcome) {
    case HotkeyCapture::Outcome::combination:
        settings_->hotkeyMode = HotkeyMode::customModifiers;
        settings_->hotkeyConfig = result->config;
        settings_->save();
        break;
    case HotkeyCapture::Outcome::fnKey:
        // Choosing fn alone changes only the mode and keeps the stored combination.
        settings_->hotkeyMode = HotkeyMode::fnKey;
        settings_->save();
        break;
    case HotkeyCapture::Outcome::cancelled:
        break;
    }
    changed();
}

std::string HotkeyRecorderPresenter::displayText() const {
    if (capture_.isCapturing()) {
        const HotkeyConfig held = capture_.captured();
        // The live text shows what is held so far, or a prompt while nothing is.
        return held == HotkeyConfig{} ? "Press shortcut..." : linuxHotkeyLabel(held, fnKeyName_);
    }
    if (mode_ == HotkeyMode::customModifiers) return linuxHotkeyLabel(config_, fnKeyName_);
    return fnKeyName_;
}

void HotkeyRecorderPresenter::changed() {
    if (onChange) onChange();
}

}  // namespace quonvera
