#pragma once

#include "core/Published.h"
#include "core/Subscription.h"
#include "models/AudioDevice.h"
#include "presentation/MenuBarPresenter.h"
#include "ui/SystemTrayWait.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace quonvera {

class Clipboard;
class TextInsertionServiceInterface;
class TranscriptHistoryServiceInterface;
class UpdatesNotConfigured;

// What the tray menu shows and acts on.
struct MenuBarControllerServices {
    MenuBarSources sources;                    // the state, the settings, whether a retry is possible
    std::function<void()> retryLastDictation;  // "Retry Last Dictation"
    TranscriptHistoryServiceInterface& history;
    const Published<std::vector<AudioDevice>>& inputDevices;
    Clipboard& clipboard;
    TextInsertionServiceInterface& textInsertion;  // sends the paste keystroke the front window takes
};

// What the menu opens elsewhere; the composition root sets them.
struct MenuBarCallbacks {
    std::function<void()> openMainWindow;
    std::function<void()> openHistory;
    std::function<void()> openSettings;
    // Empty: this build has no update feed, and "Check for Updates..." says so.
    std::function<void()> checkForUpdates;
    // Called once when the desktop shows no tray at all, so the user still has a way in.
    std::function<void()> onNoTray;
};

// The tray icon and its menu: the icon and tooltip follow the dictation state, the menu holds
// the status line, the hotkey hint, paste-last, retry, history, updates, the microphone choice,
// settings and quit. The menu exists from the start; the icon is made once the desktop's tray
// can show it (see SystemTrayWait). Main thread only.
class MenuBarController final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLongestTrayWait{30000};
    // The paste keystroke goes out this long after the menu has closed and let go of the keyboard.
    static constexpr std::chrono::milliseconds kPasteDelay{100};

    MenuBarController(MenuBarControllerServices services, MenuBarCallbacks callbacks,
                      std::chrono::milliseconds longestTrayWait = kLongestTrayWait);
    ~MenuBarController() override;

    // Replaces what "Check for Updates..." does.
    void setCheckForUpdates(std::function<void()> checkForUpdates);

    QMenu* menu() const { return menu_.get(); }
    // Null until the tray wait has ended.
    QSystemTrayIcon* trayIcon() const { return trayIcon_; }

private:
    void buildMenu();
    void showTrayIcon(SystemTrayWait::Outcome outcome);
    void applyStatus();
    void refreshMenuItems();
    void refreshSoon();
    void rebuildMicrophoneMenu();
    void pasteLastTranscript();
    void sendPasteAfterMenuCloses();
    void popUpMenuBelowIcon();
    std::optional<std::string> mostRecentTranscript() const;

    MenuBarControllerServices services_;
    std::shared_ptr<Settings> settings_;
    MenuBarPresenter presenter_;
    MenuBarCallbacks callbacks_;
    std::unique_ptr<UpdatesNotConfigured> updatesNotConfigured_;
    std::unique_ptr<QMenu> menu_;
    QMenu* microphoneMenu_ = nullptr;
    std::vector<MicrophoneMenuEntry> shownMicrophones_;  // what microphoneMenu_ holds
    QAction* statusAction_ = nullptr;
    QAction* hintAction_ = nullptr;
    QAction* pasteAction_ = nullptr;
    QAction* retryAction_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
    SystemTrayWait* trayWait_ = nullptr;
    QTimer pasteTimer_;
    bool refreshQueued_ = false;
    SubscriptionSet subscriptions_;
};

}  // namespace quonvera
