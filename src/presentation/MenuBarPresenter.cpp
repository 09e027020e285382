/*
 * Wires the tray presenter to the coordinator's state, the retry availability and the hotkey
 * settings. Each subscription callback posts its update to the main queue wrapped in
 * lifetime_.guard, and the posted work calls changed, which forwards to the widget's onChange.
 * Without settings, the hint describes the fn key, the microphone menu checks System Default, and
 * a chosen microphone is not stored.
 */
#include "presentation/MenuBarPresenter.h"

#include "dictation/AppCoordinator.h"
#include "presentation/HotkeyLabel.h"
#include "presentation/MenuTexts.h"

namespace quonvera {

MenuBarSources MenuBarSources::fromCoordinator(AppCoordinator& coordinator, MainQueue& mainQueue,
                                               std::string fnStandInName) {
    return MenuBarSources{
        mainQueue, coordinator.appState(), coordinator.settings(),
        [&coordinator](std::function<void(const bool&)> observer, Delivery delivery) {
            return coordinator.observeCanRetryLastDictation(std::move(observer), delivery);
        },
        std::move(fnStandInName)};
}

MenuBarPresenter::MenuBarPresenter(MenuBarSources sources)
    : sources_(std::move(sources)), state_(sources_.appState.get()) {
    MainQueue& queue = sources_.mainQueue;
    // Each change lands one main-queue turn later, after the work that caused it.
    subscriptions_.push_back(sources_.appState.subscribe([this, &queue](const AppState& state) {
        // The state is copied into the posted closure, so each turn applies the value that was
        // published at that moment.
        queue.post(lifetime_.guard([this, state] {
            state_ = state;
            changed();
        }));
    }));
    // Retry observation is optional; without it canRetry_ stays false and the retry item is
    // hidden. With it, includeCurrent asks for the present value as well.
    if (sources_.observeCanRetry) {
        subscriptions_.push_back(sources_.observeCanRetry(
            [this, &queue](const bool& canRetry) {
                queue.post(lifetime_.guard([this, canRetry] {
                    canRetry_ = canRetry;
                    changed();
                }));
            },
            Delivery::includeCurrent));
    }
    if (sources_.settings) {
        // One handler serves both hotkey settings and ignores the new value, because hotkeyHint
        // reads the settings afresh whenever it is called.
        auto hintChanged = [this, &queue](const auto&) { queue.post(lifetime_.guard([this] { changed(); })); };
        subscriptions_.push_back(sources_.settings->hotkeyMode.subscribe(hintChanged, Delivery::skipCurrent));
        subscriptions_.push_back(sources_.settings->hotkeyConfig.subscribe(hintChanged, Delivery::skipCurrent));
    }
}

std::string MenuBarPresenter::hotkeyHint() const {
    // Without settings, the hint falls back to the fn key mode with a default config.
    const HotkeyMode mode = sources_.settings ? sources_.settings->hotkeyMode.get() : HotkeyMode::fnKey;
    const HotkeyConfig config = sources_.settings ? sources_.settings->hotkeyConfig.get() : HotkeyConfig{};
    return quonvera::hotkeyHint(mode, config, sources_.fnStandInName);
}

PasteMenuItem MenuBarPresenter::pasteItem(const std::optional<std::string>& mostRecentText) {
    // The item is enabled exactly when there is a transcript to paste.
    return {pasteLastTranscriptTitle(mostRecentText), mostRecentText.has_value()};
}

std::vector<MicrophoneMenuEntry> MenuBarPresenter::microphoneMenu(const std::vector<AudioDevice>& devices) const {
    const std::optional<std::string> selected =
        sources_.settings ? sources_.settings->selectedMicrophoneID.get() : std::nullopt;
    return microphoneMenuEntries(devices, selected);
}

void MenuBarPresenter::selectMicrophone(std::optional<std::string> uid) {
    // Without settings the choice is dropped and nothing is saved.
    if (!sources_.settings) return;
    sources_.settings->selectedMicrophoneID = std::move(uid);
    sources_.settings->save();
}

void MenuBarPresenter::changed() {
    if (onChange_) onChange_();
}

}  // namespace quonvera
