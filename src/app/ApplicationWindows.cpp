/*
 * Builds, shows and keeps the welcome window, the onboarding and the main window of one run, and
 * hands LaunchFlow four callbacks so that it decides which of them appears and when the
 * coordinator starts. The welcome window is made once and, when closed, is handed to Qt's deferred
 * deletion while a QPointer keeps track of it. The onboarding controller is rebuilt each time it
 * is shown anew. The main window is built on its first showing from the coordinator's state and
 * the desktop services, and is only shown again after that.
 */
#include "app/ApplicationWindows.h"

#include "app/AppDelegateServices.h"
#include "core/Log.h"
#include "dictation/AppCoordinator.h"
#include "models/Settings.h"
#include "presentation/FirstRunTexts.h"
#include "services/AudioDeviceManager.h"
#include "services/PermissionManager.h"
#include "services/TranscriptHistoryService.h"
#include "ui/MainWindowController.h"
#include "ui/OnboardingWindowController.h"
#include "ui/WelcomeWindow.h"


namespace quonvera {
// settings_, fnStandInName_ and launchFlow_ read from environment_ after it has been moved in, so
// this relies on environment_ being declared before them. The four lambdas are passed to
// LaunchFlow in order: show the welcome window, close it, show the onboarding, start the
// coordinator.
ApplicationWindows::ApplicationWindows(Environment environment)
    : environment_(std::move(environment)),
      settings_(environment_.coordinator->settings()),
      fnStandInName_(environment_.fnStandInName),
      launchFlow_(settings_, LaunchFlow::Actions{
                                 [this] { showWelcome(); },
                                 [this] { closeWelcome(); },
                                 [this] { showOnboarding(); },
                                 [this] { environment_.coordinator->start(); },
                             }) {}

// If deleteLater has already run, the QPointer is null and this delete does nothing; if the
// application quit first, the window still waiting is deleted here.
ApplicationWindows::~ApplicationWindows() { delete closingWelcomeWindow_.data(); }

void ApplicationWindows::launch(bool inBackground) {
    // Only a pending first-run window holds back a background start; launchFlow_.launch() is then
    // skipped entirely, so the coordinator is not started either.
    if (inBackground && launchFlow_.pendingWindow() != PendingFirstRunWindow::none) {
        logLine("ApplicationWindows: Started in the background; the first-run window waits until Quonvera is opened");
        return;
    }
    launchFlow_.launch();
}

void ApplicationWindows::reopen() {
    switch (launchFlow_.pendingWindow()) {
    case PendingFirstRunWindow::welcome: showWelcome(); return;
    case PendingFirstRunWindow::onboarding:
        // A controller that still has its window is shown again instead of being rebuilt.
        if (onboarding_ && onboarding_->window()) {
            onboarding_->showWindow();
        } else {
            showOnboarding();
        }
        return;
    case PendingFirstRunWindow::none: break;
    }
    showMainWindow();
}

std::string ApplicationWindows::hotkeyName() const {
    // Read from the settings at each call, so the first-run texts name the hotkey as it is
    // configured at that moment.
    return configuredHotkeyName(settings_->hotkeyMode.get(), settings_->hotkeyConfig.get(), fnStandInName_);
}

void ApplicationWindows::showWelcome() {
    logLine("ApplicationWindows: Showing the welcome window");
    // Built only once; its button completes the first launch in launchFlow_, which then calls
    // closeWelcome through the callbacks.
    if (!welcomeWindow_)
        welcomeWindow_ = std::make_unique<ui::WelcomeWindow>(
            FirstRunTexts(hotkeyName(), environment_.localTranscriptionInBuild),
            [this] { launchFlow_.completeFirstLaunch(); });
    welcomeWindow_->showWindow();
}

void ApplicationWindows::closeWelcome() {
    if (!welcomeWindow_) return;
    // Called from the window's own button: it goes once that handler has returned (or with
    // these windows, when the application quits first).
    welcomeWindow_->hide();
    // Released from the unique_ptr so the window is not destroyed inside its own button handler;
    // the QPointer then tracks it until Qt deletes it.
    closingWelcomeWindow_ = welcomeWindow_.release();
    closingWelcomeWindow_->deleteLater();
}

void ApplicationWindows::showOnboarding() {
    logLine("ApplicationWindows: Showing the onboarding");
    auto& services = environment_.services;
    auto& permissions = services.permissions();
    // Assigning replaces and destroys any earlier controller. The lambdas hold permissions by
    // reference, so the DesktopServices that owns it must outlive the controller.
    onboarding_ = std::make_unique<ui::OnboardingWindowController>(
        OnboardingSources{
            environment_.mainQueue, settings_, services.devices().inputDevices(),
            OnboardingPermissions{
                [&permissions] { return permissions.microphoneAuthorized(); },
                [&permissions](std::function<void(bool)> completion) {
                    permissions.requestMicrophoneAccess(std::move(completion));
                },
                [&permissions] { return permissions.isAccessibilityTrusted(false); },
                [&permissions] { return permissions.accessibilityProblem(); },
                [&permissions] { permissions.openAccessibilitySettings(); },
            }},
        FirstRunTexts(hotkeyName(), environment_.localTranscriptionInBuild));
    // Finishing the onboarding tells launchFlow_, which can then start the coordinator.
    onboarding_->show([this] { launchFlow_.onboardingCompleted(); });
}

void ApplicationWindows::showMainWindow() {
    // makeHistoryPage_ is copied into the controller here, so a factory set after this first build
    // has no effect.
    if (!mainWindow_) {
        auto& services = environment_.services;
        auto& coordinator = *environment_.coordinator;
        auto& permissions = services.permissions();
        mainWindow_ = std::make_unique<ui::MainWindowController>(
            DashboardSources{environment_.mainQueue, coordinator.appState(), coordinator.isHotkeyManagerRunning(),
                             settings_, services.history().publishedItems(), services.devices().inputDevices(),
                             services.clipboard(), [] { return WallClock::now(); },
                             [&permissions] { return permissions.accessibilityProblem(); }, fnStandInName_},
            ui::DashboardActions{[this] {
                                     // The quick actions look up the stored callbacks when
                                     // clicked, so setters called after the window exists still
                                     // apply; an unset callback does nothing.
                                     if (showHistoryWindow_) showHistoryWindow_();
                                 },
                                 [this] {
                                     if (showSettings_) showSettings_();
                                 }},
            makeHistoryPage_);
    }
    mainWindow_->showWindow();
}

}  // namespace quonvera
