#pragma once

#include "core/Lifetime.h"
#include "core/MainQueue.h"
#include "core/Published.h"
#include "core/Subscription.h"
#include "dictation/AppState.h"
#include "models/AudioDevice.h"
#include "models/Settings.h"
#include "presentation/IndicatorMode.h"
#include "presentation/MicrophoneMenu.h"
#include "presentation/TrayStatus.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quonvera {

class AppCoordinator;

// What the tray presenter watches. `fromCoordinator` fills it from the running coordinator.
struct MenuBarSources {
    MainQueue& mainQueue;
    const Published<AppState>& appState;
    std::shared_ptr<Settings> settings;
    // Subscribes to whether "Retry Last Dictation" can do anything.
    std::function<Subscription(std::function<void(const bool&)>, Delivery)> observeCanRetry;
    std::string fnStandInName;  // how the key standing in for fn is called, e.g. "Right Ctrl"

    static MenuBarSources fromCoordinator(AppCoordinator& coordinator, MainQueue& mainQueue,
                                          std::string fnStandInName);
};

// The paste item as the menu shows it on opening.
struct PasteMenuItem {
    std::string title;  // not yet escaped for a Qt menu
    bool enabled = false;
    bool operator==(const PasteMenuItem&) const = default;
};

// What the tray icon and its menu show. Follows the coordinator's state from the start (the
// current state is taken at construction), one main-queue turn after each change, and tells
// the widget through `onChange`. Main thread only.
class MenuBarPresenter {
public:
    explicit MenuBarPresenter(MenuBarSources sources);

    // Called after every change of what the presenter shows (state, hint, retry item).
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    const AppState& state() const { return state_; }
    TrayStatus status() const { return trayStatusFor(state_); }
    IndicatorUpdate indicatorUpdate() const { return indicatorUpdateFor(state_); }
    std::string hotkeyHint() const;
    bool showsRetryLastDictation() const { return canRetry_; }

    // Built when the menu opens.
    static PasteMenuItem pasteItem(const std::optional<std::string>& mostRecentText);
    std::vector<MicrophoneMenuEntry> microphoneMenu(const std::vector<AudioDevice>& devices) const;
    // Stores the choice (none: the system default); the recorder uses it from the next recording.
    void selectMicrophone(std::optional<std::string> uid);

private:
    void changed();

    MenuBarSources sources_;
    AppState state_;
    bool canRetry_ = false;
    std::function<void()> onChange_;
    SubscriptionSet subscriptions_;
    Lifetime lifetime_;
};

}  // namespace quonvera
