#pragma once

#include "core/Lifetime.h"
#include "core/MainQueue.h"
#include "core/Published.h"
#include "core/ReferenceDate.h"
#include "core/Subscription.h"
#include "dictation/AppState.h"
#include "models/AudioDevice.h"
#include "models/Settings.h"
#include "models/TranscriptItem.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quonvera {

class Clipboard;

// The named colour of the status icon.
enum class StatusTint { green, red, blue, purple, orange, gray };

// The dashboard's status box: a bundled symbol, its colour, a title and a line below it.
struct DashboardStatus {
    std::string symbol;
    StatusTint tint = StatusTint::green;
    std::string title;
    std::string detail;
    bool operator==(const DashboardStatus&) const = default;
};

// What the status box shows for a state. `hotkeyName` names the configured hotkey. While the
// dictation is idle but the hotkey is not listening, `hotkeyUnavailableReason` is set and the
// box says so instead of "Ready".
DashboardStatus dashboardStatusFor(const AppState& state, const std::string& hotkeyName,
                                   const std::optional<std::string>& hotkeyUnavailableReason);

// The name of the microphone in use: the selected device's name, or "System Default" when
// nothing is selected or the selected device is not connected (the stored choice is kept).
std::string microphoneNameFor(const std::optional<std::string>& selectedUID, const std::vector<AudioDevice>& devices);

// One of the recent transcripts.
struct RecentTranscriptRow {
    std::string id;
    std::string text;
    std::string relativeTime;  // "5 minutes ago"
    bool operator==(const RecentTranscriptRow&) const = default;
};

// What the dashboard watches.
struct DashboardSources {
    MainQueue& mainQueue;
    const Published<AppState>& appState;
    const Published<bool>& hotkeyListening;
    std::shared_ptr<Settings> settings;
    const Published<std::vector<TranscriptItem>>& history;  // newest first
    const Published<std::vector<AudioDevice>>& inputDevices;
    Clipboard& clipboard;
    std::function<WallTime()> wallClock;
    // Why keyboard access is missing; none when it is available.
    std::function<std::optional<std::string>()> keyboardAccessProblem;
    std::string fnStandInName;  // "Right Ctrl"
};

// The main window's dashboard without its widgets: the status, the microphone in use, the five
// most recent transcripts with relative times, and copying. It changes nothing but the
// clipboard. The relative times are refreshed only while the dashboard is visible. Main
// thread only.
class DashboardPresenter {
public:
    static constexpr std::size_t kRecentCount = 5;
    static constexpr Duration kRelativeTimeRefreshInterval = std::chrono::seconds(30);
    static constexpr const char* kNoTranscriptsText = "No transcripts yet";
    static constexpr const char* kHotkeyNotListening =
        "The hotkey starts listening once the welcome steps are finished.";

    explicit DashboardPresenter(DashboardSources sources);
    ~DashboardPresenter();
    DashboardPresenter(const DashboardPresenter&) = delete;
    DashboardPresenter& operator=(const DashboardPresenter&) = delete;

    // Called after every change of anything below.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    DashboardStatus status() const;
    std::string microphoneName() const;
    const std::vector<RecentTranscriptRow>& recentRows() const { return rows_; }
    // A divider follows every row but the last one shown.
    bool showsDividerAfter(std::size_t rowIndex) const { return rowIndex + 1 < rows_.size(); }
    std::string emptyHistoryHint() const;  // "Hold Right Ctrl to record"
    bool canCopyLast() const { return !items_.empty(); }

    // Puts the newest transcript on the clipboard; no paste keystroke.
    void copyLast();
    // Puts that row's whole text on the clipboard; an id no longer in the history does nothing.
    void copy(const std::string& id);

    // The relative times keep up while the dashboard is shown; hidden, no timer runs.
    void setVisible(bool visible);
    bool isRefreshing() const { return refreshTimer_ != nullptr; }

private:
    std::string hotkeyName() const;
    void hotkeyListeningChanged(bool listening);
    void rebuildRows();
    void changed();

    DashboardSources sources_;
    AppState state_;
    std::optional<std::string> hotkeyUnavailableReason_;
    std::vector<TranscriptItem> items_;
    std::vector<AudioDevice> devices_;
    std::optional<std::string> selectedMicrophone_;
    HotkeyMode hotkeyMode_ = HotkeyMode::fnKey;
    HotkeyConfig hotkeyConfig_;
    std::vector<RecentTranscriptRow> rows_;
    std::shared_ptr<Timer> refreshTimer_;
    std::function<void()> onChange_;
    SubscriptionSet subscriptions_;
    Lifetime lifetime_;
};

}  // namespace quonvera
