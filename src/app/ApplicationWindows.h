#pragma once

#include "presentation/LaunchFlow.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace quonvera {

class AppCoordinator;
class DesktopServices;
class MainQueue;
class Settings;

namespace ui {
class MainWindowController;
class OnboardingWindowController;
class WelcomeWindow;
}  // namespace ui

// The welcome window, the onboarding and the main window of one run, and the way from launch
// to a running dictation: a first run shows the welcome window, an unfinished onboarding is
// shown again, and the coordinator starts once, when both are done.
class ApplicationWindows {
public:
    struct Environment {
        MainQueue& mainQueue;
        DesktopServices& services;
        std::shared_ptr<AppCoordinator> coordinator;
        bool localTranscriptionInBuild;
        std::string fnStandInName;  // how the key standing in for fn is called, e.g. "Right Ctrl"
    };

    explicit ApplicationWindows(Environment environment);
    ~ApplicationWindows();
    ApplicationWindows(const ApplicationWindows&) = delete;
    ApplicationWindows& operator=(const ApplicationWindows&) = delete;

    // The launch decision: the welcome window, the onboarding, or the coordinator's start. In the
    // background (started at login) a first-run window is not shown; it waits until the user
    // opens Quonvera, and dictation does not start before it is done.
    void launch(bool inBackground = false);
    // What reopening the running application shows: the first-run window still owed to the
    // user, otherwise the main window.
    void reopen();
    void showMainWindow();

    // What the dashboard's quick actions open; set by whoever builds those windows.
    void setShowHistoryWindow(std::function<void()> show) { showHistoryWindow_ = std::move(show); }
    void setShowSettings(std::function<void()> show) { showSettings_ = std::move(show); }
    // Makes the main window's History page (a transcript history view of its own, with an empty
    // search); without it the page offers to open the transcript history window. Set before
    // the main window is first shown.
    void setHistoryPageFactory(std::function<QWidget*()> makePage) { makeHistoryPage_ = std::move(makePage); }

private:
    void showWelcome();
    void closeWelcome();
    void showOnboarding();
    std::string hotkeyName() const;

    Environment environment_;
    std::shared_ptr<Settings> settings_;
    std::string fnStandInName_;
    LaunchFlow launchFlow_;
    std::unique_ptr<ui::WelcomeWindow> welcomeWindow_;
    QPointer<ui::WelcomeWindow> closingWelcomeWindow_;
    std::unique_ptr<ui::OnboardingWindowController> onboarding_;
    std::unique_ptr<ui::MainWindowController> mainWindow_;
    std::function<void()> showHistoryWindow_;
    std::function<void()> showSettings_;
    std::function<QWidget*()> makeHistoryPage_;
};

}  // namespace quonvera
