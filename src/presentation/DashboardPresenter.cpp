/*
 * Prepares what the dashboard shows: the status line, the microphone name and rows of recent
 * transcripts. The constructor reads the current value of each source, then subscribes to later
 * changes. Each change updates the stored copy and calls changed, which forwards to onChange_.
 * While visible, a repeating timer rebuilds the rows so their relative times stay current.
 * setVisible(false), which the destructor also calls, stops that timer.
 */
#include "presentation/DashboardPresenter.h"

#include "platform/Clipboard.h"
#include "presentation/FirstRunTexts.h"
#include "presentation/RelativeTime.h"

#include <algorithm>

namespace quonvera {

DashboardStatus dashboardStatusFor(const AppState& state, const std::string& hotkeyName,
                                   const std::optional<std::string>& hotkeyUnavailableReason) {
    using Kind = AppState::Kind;
    // The hotkey-unavailable reason is consulted only in the idle state; every other state shows
    // its own text.
    switch (state.kind) {
    case Kind::idle:
        if (hotkeyUnavailableReason)
            return {"exclamationmark.triangle.fill", StatusTint::orange, "Hotkey Unavailable", *hotkeyUnavailableReason};
        return {"checkmark.circle.fill", StatusTint::green, "Ready", "Hold " + hotkeyName + " to start recording"};
    case Kind::recording:
        return {"record.circle.fill", StatusTint::red, "Recording...", "Release keys when done speaking"};
    case Kind::transcribing:
        return {"text.bubble.fill", StatusTint::blue, "Transcribing...", "Processing your audio..."};
    case Kind::streamingTranscription:
        return {"waveform", StatusTint::purple, "Streaming...", "Speaking... Press Esc to cancel"};
    case Kind::downloadingModel:
        return {"arrow.down.circle.fill", StatusTint::orange, "Downloading Model...",
                "Cloud transcription available while downloading"};
    case Kind::cancelled:
        return {"xmark.circle.fill", StatusTint::gray, "Cancelled", "Click Undo to transcribe anyway"};
    case Kind::error:
        return {"exclamationmark.triangle.fill", StatusTint::orange, "Error: " + state.message, "Will reset automatically"};
    }
    // Reached only for a kind value outside the listed cases; it gives an empty status.
    return {};
}

std::string microphoneNameFor(const std::optional<std::string>& selectedUID, const std::vector<AudioDevice>& devices) {
    if (!selectedUID) return "System Default";
    const auto device = std::find_if(devices.begin(), devices.end(),
                                     [&](const AudioDevice& d) { return d.uid == *selectedUID; });
    // A selected microphone that is not among the current devices is shown as "System Default" as
    // well.
    return device == devices.end() ? "System Default" : device->name;
}

DashboardPresenter::DashboardPresenter(DashboardSources sources)
    : sources_(std::move(sources)),
      state_(sources_.appState.get()),
      items_(sources_.history.get()),
      devices_(sources_.inputDevices.get()),
      selectedMicrophone_(sources_.settings->selectedMicrophoneID.get()),
      hotkeyMode_(sources_.settings->hotkeyMode.get()),
      hotkeyConfig_(sources_.settings->hotkeyConfig.get()) {
    // Each value is taken as delivered: the published field still holds the old one meanwhile.
    auto& settings = *sources_.settings;
    // The constructor has already read each value through get(). skipCurrent keeps that same value
    // from being delivered a second time.
    subscriptions_.push_back(sources_.appState.subscribe(
        [this](const AppState& state) {
            state_ = state;
            changed();
        },
        Delivery::skipCurrent));
    subscriptions_.push_back(sources_.hotkeyListening.subscribe(
        [this](const bool& listening) {
            hotkeyListeningChanged(listening);
            changed();
        },
        Delivery::skipCurrent));
    subscriptions_.push_back(sources_.history.subscribe(
        [this](const std::vector<TranscriptItem>& items) {
            items_ = items;
            rebuildRows();
            changed();
        },
        Delivery::skipCurrent));
    subscriptions_.push_back(sources_.inputDevices.subscribe(
        [this](const std::vector<AudioDevice>& devices) {
            devices_ = devices;
            changed();
        },
        Delivery::skipCurrent));
    subscriptions_.push_back(settings.selectedMicrophoneID.subscribe(
        [this](const std::optional<std::string>& uid) {
            selectedMicrophone_ = uid;
            changed();
        },
        Delivery::skipCurrent));
    subscriptions_.push_back(settings.hotkeyMode.subscribe(
        [this](const HotkeyMode& mode) {
            hotkeyMode_ = mode;
            changed();
        },
        Delivery::skipCurrent));
    subscriptions_.push_back(settings.hotkeyConfig.subscribe(
        [this](const HotkeyConfig& config) {
            hotkeyConfig_ = config;
            changed();
        },
        Delivery::skipCurrent));
    // The reason and the rows are derived from the current values here, since the subscriptions
    // above skip them.
    hotkeyListeningChanged(sources_.hotkeyListening.get());
    rebuildRows();
}

// Stopping the timer here keeps its callback from running after the presenter is gone.
DashboardPresenter::~DashboardPresenter() { setVisible(false); }

std::string DashboardPresenter::hotkeyName() const {
    return configuredHotkeyName(hotkeyMode_, hotkeyConfig_, sources_.fnStandInName);
}

// Asking about keyboard access opens the display, so it is asked only when listening stops.
void DashboardPresenter::hotkeyListeningChanged(bool listening) {
    // Listening again clears any earlier reason. When listening stops and there is no access
    // problem to report, or no function to ask, kHotkeyNotListening is used.
    hotkeyUnavailableReason_.reset();
    if (listening) return;
    const auto problem = sources_.keyboardAccessProblem ? sources_.keyboardAccessProblem() : std::nullopt;
    hotkeyUnavailableReason_ = problem.value_or(kHotkeyNotListening);
}

DashboardStatus DashboardPresenter::status() const {
    return dashboardStatusFor(state_, hotkeyName(), hotkeyUnavailableReason_);
}

std::string DashboardPresenter::microphoneName() const { return microphoneNameFor(selectedMicrophone_, devices_); }

std::string DashboardPresenter::emptyHistoryHint() const { return "Hold " + hotkeyName() + " to record"; }

void DashboardPresenter::copyLast() {
    // Copies the first history item, the same one the first row shows. With no history, it does
    // nothing.
    if (!items_.empty()) sources_.clipboard.setText(items_.front().text);
}

void DashboardPresenter::copy(const std::string& id) {
    const auto item = std::find_if(items_.begin(), items_.end(), [&](const TranscriptItem& i) { return i.id == id; });
    // An id that is no longer in the history copies nothing.
    if (item != items_.end()) sources_.clipboard.setText(item->text);
}

void DashboardPresenter::setVisible(bool visible) {
    // A call that matches isRefreshing() returns early, so repeated calls neither start a second
    // timer nor invalidate a missing one.
    if (visible == isRefreshing()) return;
    if (!visible) {
        refreshTimer_->invalidate();
        refreshTimer_.reset();
        return;
    }
    // Rows are rebuilt at once on showing, since relative times may have gone stale while the
    // dashboard was hidden.
    rebuildRows();
    changed();
    refreshTimer_ = sources_.mainQueue.scheduleRepeating(kRelativeTimeRefreshInterval, lifetime_.guard([this] {
        rebuildRows();
        changed();
    }));
}

void DashboardPresenter::rebuildRows() {
    // The clock is read once, so every row is measured against the same instant. At most
    // kRecentCount items, taken from the front of the history, become rows.
    const WallTime now = sources_.wallClock();
    rows_.clear();
    for (std::size_t i = 0; i < items_.size() && i < kRecentCount; ++i)
        rows_.push_back({items_[i].id, items_[i].text, relativeTimeText(items_[i].timestamp, now)});
}

void DashboardPresenter::changed() {
    // With no onChange_ set, changes are only stored.
    if (onChange_) onChange_();
}

}  // namespace quonvera
