#pragma once

#include "app/CommandLine.h"
#include "platform/AppDirectories.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace quonvera {

class LoginItem;
namespace ui {
class SettingsWindowController;
}
class AppCoordinator;
class ApplicationWindows;
class BackgroundTasks;
class FloatingIndicatorPresenter;
class TranscriptHistoryPresenter;
class DesktopServices;
class JsonFileUserDefaults;
class MenuBarController;
class NotificationCenter;
class OnDeviceRecognizerFactory;
class QtMainQueue;
class Settings;
class TranscriptHistoryWindowController;
class UpdateChecking;
namespace ui {
class FloatingIndicatorPanel;
}

// Owns the application's long-lived objects for the whole run, and its start and stop.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // `recognizerFactory` makes the on-device speech recognizer (whisper.cpp, or one that says
    // local transcription is not part of the build).
    AppDelegate(std::shared_ptr<OnDeviceRecognizerFactory> recognizerFactory, LaunchOptions options = {});
    ~AppDelegate() override;
    // The settings window, for the tray's "Settings..." (after launch).
    void showSettings();

    void applicationDidFinishLaunching();
    // A second launch asked this one to come forward: the window the user needs now is shown
    // and raised (the pending welcome or onboarding, else the main window).
    void applicationShouldHandleReopen();
    // Runs once, whether the application quits from the menu or on SIGINT/SIGTERM.
    void applicationWillTerminate();

    // The transcript history window, for the tray's "Transcript History..." and the main window.
    void showTranscriptHistory();

private:
    void installTerminationSignalHandlers();
    void requestNotificationAuthorization();
    void createMenuBar();

    std::shared_ptr<OnDeviceRecognizerFactory> recognizerFactory_;
    LaunchOptions options_;
    std::string fnStandInName_;  // "Right Ctrl" by default
    // Shows and raises the window a reopen brings forward; set once the windows exist.
    std::function<void()> bringWindowForward_;
    AppDirectories directories_;
    std::unique_ptr<QtMainQueue> mainQueue_;
    std::unique_ptr<BackgroundTasks> backgroundTasks_;
    std::unique_ptr<NotificationCenter> notificationCenter_;
    std::unique_ptr<JsonFileUserDefaults> userDefaults_;
    std::shared_ptr<Settings> settings_;
    std::unique_ptr<DesktopServices> services_;
    std::unique_ptr<LoginItem> loginItem_;
    std::unique_ptr<ui::SettingsWindowController> settingsWindow_;  // watches the services
    std::shared_ptr<AppCoordinator> coordinator_;
    std::unique_ptr<TranscriptHistoryWindowController> historyWindow_;
    // The floating indicator, created before the coordinator starts so that it sees every state.
    std::unique_ptr<FloatingIndicatorPresenter> indicatorPresenter_;
    std::unique_ptr<ui::FloatingIndicatorPanel> indicatorPanel_;
    std::unique_ptr<TranscriptHistoryPresenter> historyPagePresenter_;  // the main window's History page
    std::unique_ptr<ApplicationWindows> windows_;  // welcome, onboarding, main window; the first-run decision
    std::unique_ptr<UpdateChecking> updates_;  // the run's one update manager, for the tray and the settings
    std::unique_ptr<MenuBarController> menuBar_;
    QSocketNotifier* signalNotifier_ = nullptr;
    bool terminated_ = false;
};

}  // namespace quonvera
