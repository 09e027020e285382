// Start-up, the permission poll, the settings subscriptions and clean-up.

#include "support/CoordinatorFixture.h"

#include <thread>

namespace quonvera::test {
namespace {

using Tracked = FakeAnalytics::Tracked;

// Uses the shared fixture unchanged: everything is granted and the hotkey monitor starts unless a
// test says otherwise.
class AppCoordinatorStartTest : public CoordinatorFixture {};

TEST_F(AppCoordinatorStartTest, StartWithEverythingGrantedRecordsTheLaunchAndStartsTheMonitor) {
    settings->selectedMicrophoneID = std::string("usb-mic");
    coordinator->start();

    // The accessibility grant is tracked twice, once before the model download starts and once
    // after. The list pins that order together with the launch and microphone events.
    EXPECT_EQ(analytics->events,
              (std::vector<Tracked>{{AnalyticsEvent::appLaunched, std::nullopt},
                                    {AnalyticsEvent::permissionsGranted, AnalyticsMetadata{{"type", "microphone"}}},
                                    {AnalyticsEvent::permissionsGranted, AnalyticsMetadata{{"type", "accessibility"}}},
                                    {AnalyticsEvent::modelDownloadStarted, std::nullopt},
                                    {AnalyticsEvent::permissionsGranted, AnalyticsMetadata{{"type", "accessibility"}}}}));
    // The router download starts first, then the selected microphone is applied by its id, then
    // the hotkey monitor starts.
    EXPECT_EQ(calls, (std::vector<std::string>{"router.startBackgroundDownload", "audio.setInputDevice:usb-mic",
                                               "hotkey.start"}));
    EXPECT_EQ(log.linesStartingWith("AppCoordinator:"),
              (std::vector<std::string>{"AppCoordinator: Starting background model download...",
                                        "AppCoordinator: Hotkey manager started successfully"}));
    EXPECT_TRUE(coordinator->isHotkeyManagerRunning().get());
    EXPECT_FALSE(coordinator->isWaitingForPermission());
    // Nothing is prompted when accessibility is already trusted.
    EXPECT_EQ(permissions->prompts, 0);
}

TEST_F(AppCoordinatorStartTest, MissingPermissionsArePromptedAndTheMicrophoneAnswerIsRecordedOnTheMainQueue) {
    permissions->accessibilityTrusted = false;
    permissions->microphoneGranted = false;
    hotkey->startSucceeds = false;
    coordinator->start();

    // Each missing permission is asked for exactly once on start.
    EXPECT_EQ(permissions->prompts, 1);
    EXPECT_EQ(permissions->microphoneRequests, 1);
    EXPECT_TRUE(log.contains("AppCoordinator: Requesting accessibility permission"));
    EXPECT_TRUE(log.contains("AppCoordinator: Requesting microphone permission"));
    // No permission is recorded as granted yet; only the launch and the model download appear.
    EXPECT_EQ(analytics->eventKinds(),
              (std::vector<AnalyticsEvent>{AnalyticsEvent::appLaunched, AnalyticsEvent::modelDownloadStarted}));

    // The stored microphone callback is copied and called on another thread, the way the system
    // answers.
    std::thread systemThread([answer = permissions->pendingMicrophoneAnswer] { answer(true); });
    systemThread.join();
    // Right after the thread joins, nothing new is tracked. The coordinator only posts the grant
    // to the main queue, and the settle below runs it.
    EXPECT_EQ(analytics->events.size(), 2u) << "recorded on the main queue, not on the answering thread";
    settle();
    EXPECT_EQ(analytics->events.back(), (Tracked{AnalyticsEvent::permissionsGranted, AnalyticsMetadata{{"type", "microphone"}}}));
}

TEST_F(AppCoordinatorStartTest, PermissionPollStartsTheMonitorOnceAllowedAndClearsAShowingError) {
    permissions->accessibilityTrusted = false;
    hotkey->startSucceeds = false;
    coordinator->start();
    settle();
    EXPECT_TRUE(log.contains("AppCoordinator: Hotkey manager failed to start - monitoring for permission"));
    // The poll interval is two seconds, so each `queue.advance` below can be read as a number of
    // ticks.
    EXPECT_TRUE(log.contains("AppCoordinator: Starting permission monitoring (checking every 2 seconds)"));
    EXPECT_TRUE(coordinator->isWaitingForPermission());
    EXPECT_FALSE(coordinator->isHotkeyManagerRunning().get());

    log.clear();
    calls.clear();
    // Four seconds is two ticks; while accessibility is untrusted the poll makes no attempt at
    // all.
    queue.advance(std::chrono::seconds(4));
    EXPECT_TRUE(calls.empty()) << "no attempt while not trusted";

    // Trusted, but the monitor still cannot start: every tick logs both lines again.
    permissions->accessibilityTrusted = true;
    // Four more seconds is two ticks, and each tick logs the detection line and the failed start,
    // which gives the four lines below.
    queue.advance(std::chrono::seconds(4));
    EXPECT_EQ(log.linesStartingWith("AppCoordinator:"),
              (std::vector<std::string>{"AppCoordinator: Accessibility permission detected!",
                                        "AppCoordinator: Hotkey manager failed to start - monitoring for permission",
                                        "AppCoordinator: Accessibility permission detected!",
                                        "AppCoordinator: Hotkey manager failed to start - monitoring for permission"}));

    // An error is put on screen just before the monitor can start, to show that the successful
    // tick clears it.
    coordinator->audioEngineDidFail(AudioEngineError{AudioEngineError::Kind::engineInitializationFailed, {}});
    settle();
    hotkey->startSucceeds = true;
    // A single two-second tick now starts the monitor, ends the waiting and returns the app to
    // idle.
    queue.advance(std::chrono::seconds(2));
    EXPECT_TRUE(coordinator->isHotkeyManagerRunning().get());
    EXPECT_FALSE(coordinator->isWaitingForPermission());
    EXPECT_EQ(coordinator->appState().get(), AppState::idle()) << "the error showing at that moment is cleared";

    calls.clear();
    // Ten seconds would be five ticks, and none of them makes a call.
    queue.advance(std::chrono::seconds(10));
    EXPECT_TRUE(calls.empty()) << "the poll stopped";
}

TEST_F(AppCoordinatorStartTest, SettingsSubscriptionsSkipTheCurrentValues) {
    coordinator->start();
    settle();
    calls.clear();

    settings->selectedMicrophoneID = std::nullopt;
    settings->hotkeyMode = HotkeyMode::customModifiers;
    settings->hotkeyConfig = HotkeyConfig{true, true, false, false, false, 49};
    // Each change reaches the services at once, with no settle: a cleared microphone is sent as
    // "default", and each hotkey setting sends the settings, then a released key.
    EXPECT_EQ(calls, (std::vector<std::string>{"audio.setInputDevice:default", "hotkey.setSettings",
                                               "hotkey.setHotkeyPressed:false", "hotkey.setSettings",
                                               "hotkey.setHotkeyPressed:false"}));
    // The monitor is handed the fixture's own settings.
    EXPECT_EQ(hotkey->settings, settings);
}

TEST_F(AppCoordinatorStartTest, ANewlySelectedModelIsLoadedWhenTheRouterHasAnother) {
    router->model = WhisperModel::largeV3Turbo;
    coordinator->start();
    settle();
    calls.clear();

    settings->whisperModel = WhisperModel::largeV3Turbo;  // the loaded one: nothing to do
    settle();
    EXPECT_TRUE(calls.empty());
    // Only a model that differs from the router's current one triggers a reload, and then exactly
    // once.
    settings->whisperModel = WhisperModel::small;
    settle();
    EXPECT_EQ(calls, std::vector<std::string>{"router.reloadModelIfNeeded"});
}

TEST_F(AppCoordinatorStartTest, CleanupStopsTheMonitorRecorderRouterAndPoll) {
    hotkey->startSucceeds = false;
    coordinator->start();
    settle();
    calls.clear();
    coordinator->cleanup();
    // Cleanup stops the hotkey monitor, then the recorder, then cancels any transcription, in that
    // order. It also ends the permission wait.
    EXPECT_EQ(calls, (std::vector<std::string>{"hotkey.stop", "audio.stopRecording", "router.cancelTranscription"}));
    EXPECT_FALSE(coordinator->isWaitingForPermission());
    calls.clear();
    // The poll started by the failed monitor start no longer fires after cleanup.
    queue.advance(std::chrono::seconds(10));
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace quonvera::test
