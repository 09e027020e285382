#include "app/AppDelegate.h"

#include "dictation/AppCoordinator.h"
#include "app/AppDelegateServices.h"
#include "app/SettingsWindowWiring.h"
#include "app/UpdateChecking.h"
#include "app/ApplicationWindows.h"
#include "core/BackgroundTasks.h"
#include "core/NotificationCenter.h"
#include "core/Log.h"
#include "models/Settings.h"
#include "platform/linux/JsonFileUserDefaults.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/OnDeviceRecognizer.h"
#include "platform/linux/DBusNotifications.h"
#include "platform/linux/XdgAppDirectories.h"
#include "platform/linux/FnStandInKey.h"
#include "presentation/HotkeyLabel.h"
#include "services/AudioDeviceManager.h"
#include "services/TextInsertionService.h"
#include "services/TranscriptHistoryService.h"
#include "ui/ShortDateTime.h"
#include "ui/TranscriptHistoryView.h"
#include "ui/MenuBarController.h"
#include "ui/TranscriptHistoryWindowController.h"
#include "presentation/FloatingIndicatorPresenter.h"
#include "presentation/TranscriptHistoryPresenter.h"
#include "ui/FloatingIndicatorPanel.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace quonvera {
namespace {

int signalPipe[2] = {-1, -1};

void forwardTerminationSignal(int signalNumber) {
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

AppDelegate::AppDelegate(std::shared_ptr<OnDeviceRecognizerFactory> recognizerFactory, LaunchOptions options)
    : recognizerFactory_(std::move(recognizerFactory)),
      options_(options),
      directories_(xdgAppDirectories()),
      mainQueue_(std::make_unique<QtMainQueue>(this)),
      backgroundTasks_(std::make_unique<BackgroundTasks>(*mainQueue_)),
      notificationCenter_(std::make_unique<NotificationCenter>()) {}

AppDelegate::~AppDelegate() { applicationWillTerminate(); }

void AppDelegate::applicationDidFinishLaunching() {
    installTerminationSignalHandlers();
    userDefaults_ = std::make_unique<JsonFileUserDefaults>(directories_.userDefaultsFile);
    settings_ = Settings::load(*userDefaults_);
    logLine("AppDelegate: Application launched");
    logLine("AppDelegate: Settings loaded from " + directories_.userDefaultsFile.string() + " (model " +
            std::string(rawValue(settings_->whisperModel.get())) + ", hotkey " +
            (settings_->hotkeyMode.get() == HotkeyMode::fnKey ? std::string("fn")
                                                               : settings_->hotkeyConfig.get().longDescription()) +
            ")");
    // The key standing in for fn, as every text that names the hotkey calls it.
    fnStandInName_ = fnStandInDisplayName(chooseFnStandInKey().name).value_or("fn");
    services_ = std::make_unique<DesktopServices>(DesktopServices::Environment{
        *mainQueue_, *backgroundTasks_, *notificationCenter_, *userDefaults_, settings_, directories_, recognizerFactory_});
    historyWindow_ = std::make_unique<TranscriptHistoryWindowController>(services_->history(), services_->clipboard());
    coordinator_ = AppCoordinator::create(services_->coordinatorServices());
    updates_ = std::make_unique<UpdateChecking>(*mainQueue_, services_->notifications(), services_->urlOpener(),
                                                *settings_, *userDefaults_,
                                                directories_.modelCache.parent_path() / "updates");
    // The tray and the indicator come first: they show every state from the start.
    createMenuBar();
    indicatorPresenter_ = std::make_unique<FloatingIndicatorPresenter>(
        FloatingIndicatorSources::fromCoordinator(*coordinator_, *mainQueue_, *notificationCenter_));
    indicatorPanel_ = std::make_unique<ui::FloatingIndicatorPanel>(*indicatorPresenter_);
    requestNotificationAuthorization();
    loginItem_ = makeLoginItem();
    // The Updates tab and the tray share the one update manager, configured or not.
    settingsWindow_ = makeSettingsWindowController(*services_, *userDefaults_, settings_, *loginItem_,
                                                   *recognizerFactory_, fnStandInName_,
                                                   [this] { updates_->checkForUpdates(); });
    historyPagePresenter_ =
        std::make_unique<TranscriptHistoryPresenter>(services_->history(), services_->clipboard(), &ui::shortDateTime);
    // A first run shows the welcome window and the onboarding; the coordinator starts once they are done.
    windows_ = std::make_unique<ApplicationWindows>(ApplicationWindows::Environment{
        *mainQueue_, *services_, coordinator_, recognizerFactory_->isPartOfThisBuild(), fnStandInName_});
    windows_->setShowHistoryWindow([this] { showTranscriptHistory(); });
    windows_->setShowSettings([this] { showSettings(); });
    windows_->setHistoryPageFactory([this] { return new ui::TranscriptHistoryView(*historyPagePresenter_); });
    bringWindowForward_ = [this] { windows_->reopen(); };
    windows_->launch(options_.background);
}

void AppDelegate::showSettings() {
    if (settingsWindow_) settingsWindow_->showWindow();
}

void AppDelegate::applicationShouldHandleReopen() {
    logLine("AppDelegate: Opened again, bringing the application forward");
    if (bringWindowForward_) bringWindowForward_();
}

// Whether notifications can be shown matters for the clipboard notice of an insertion that found
// no text field; the answer is only logged.
void AppDelegate::requestNotificationAuthorization() {
    services_->notifications().requestAuthorization([](bool granted, std::optional<std::string> error) {
        if (granted) {
            logLine("AppDelegate: Notification permission granted");
        } else if (error) {
            logLine("AppDelegate: Notification permission error: " + *error);
        } else {
            logLine("AppDelegate: Notification permission denied");
        }
    });
}

void AppDelegate::applicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    logLine("AppDelegate: Application terminating");
    settingsWindow_.reset();
    if (coordinator_) coordinator_->cleanup();
    windows_.reset();
    historyPagePresenter_.reset();
    indicatorPanel_.reset();
    indicatorPresenter_.reset();
    menuBar_.reset();
    updates_.reset();
    // Running tasks are asked to stop and joined before the services they use go away.
    backgroundTasks_.reset();
    coordinator_.reset();
    historyWindow_.reset();
    services_.reset();
    if (userDefaults_) userDefaults_->flush();
}

void AppDelegate::showTranscriptHistory() {
    if (historyWindow_) historyWindow_->showWindow();
}

// Signal handlers may only write to a pipe; the event loop reads it and quits normally, so
// the usual clean-up runs.
void AppDelegate::installTerminationSignalHandlers() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    signalNotifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signalNotifier_, &QSocketNotifier::activated, this, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        logLine("AppDelegate: Received signal " + std::to_string(static_cast<int>(byte)) + ", quitting");
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = forwardTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// The tray menu, there before any dictation can start and kept for the run.
void AppDelegate::createMenuBar() {
    menuBar_ = std::make_unique<MenuBarController>(
        MenuBarControllerServices{
            MenuBarSources::fromCoordinator(*coordinator_, *mainQueue_, fnStandInName_),
            [this] { coordinator_->retryLastDictation(); }, services_->history(), services_->devices().inputDevices(),
            services_->clipboard(), services_->textInsertion()},
        // Without any tray the window a reopen shows is the way in: the first-run window still
        // owed to the user, else the main window.
        MenuBarCallbacks{.openMainWindow = [this] { if (windows_) windows_->showMainWindow(); },
                         .openHistory = [this] { showTranscriptHistory(); },
                         .openSettings = [this] { showSettings(); },
                         .checkForUpdates = [this] { updates_->checkForUpdates(); },
                         .onNoTray = [this] { if (windows_) windows_->reopen(); }});
}

}  // namespace quonvera
