#pragma once

#include "dictation/AppState.h"
#include "dictation/contract/AnalyticsServiceInterface.h"
#include "dictation/contract/AudioEngineInterface.h"
#include "dictation/contract/EnhancementServiceInterface.h"
#include "dictation/contract/HotkeyManagerInterface.h"
#include "dictation/contract/PermissionManagerInterface.h"
#include "dictation/contract/TextInsertionServiceInterface.h"
#include "dictation/contract/TranscriptHistoryServiceInterface.h"
#include "dictation/contract/TranscriptionEngineInterface.h"
#include "core/BackgroundTasks.h"
#include "core/Lifetime.h"
#include "core/MainQueue.h"
#include "core/NotificationCenter.h"
#include "core/Published.h"
#include "models/Settings.h"
#include "platform/Clipboard.h"
#include "platform/SystemSounds.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quonvera {

// Six levels (0...1) of the latest captured buffer, for the indicator's level bars.
inline constexpr NotificationName<AudioLevels> kAudioLevelsDidUpdate{"audioLevelsDidUpdate"};

// Everything the coordinator drives, handed in by the application (real services) or by
// tests (fakes). The queue, tasks and notification center outlive the coordinator.
struct AppCoordinatorServices {
    MainQueue& mainQueue;
    BackgroundTasks& backgroundTasks;
    NotificationCenter& notificationCenter;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<HotkeyManagerInterface> hotkeyManager;
    std::shared_ptr<AudioEngineInterface> audioEngine;
    std::shared_ptr<TranscriptionEngineInterface> transcriptionEngine;
    std::shared_ptr<TextInsertionServiceInterface> textInsertionService;
    std::shared_ptr<TranscriptHistoryServiceInterface> historyService;
    std::shared_ptr<AnalyticsServiceInterface> analytics;
    std::shared_ptr<EnhancementServiceInterface> enhancementService;
    std::shared_ptr<PermissionManagerInterface> permissionManager;
    std::shared_ptr<SystemSounds> sounds;
    std::shared_ptr<Clipboard> clipboard;
};

// Turns hotkey events into recordings, recordings into transcripts, transcripts (optionally
// improved) into text typed into the focused application, and every delivered transcript into
// a history entry. Everything runs on the main queue except the enhancement request.
//
// What the coordinator is doing (its phase) changes the moment it acts, and every decision
// reads it. The published `appState` follows the phase through the main queue: each change is
// posted and lands in order after the work under way, so observers see every state, and a
// press and a release that were queued back to back still act on the press's recording.
class AppCoordinator final : public HotkeyManagerDelegate,
                             public AudioEngineDelegate,
                             public TranscriptionEngineDelegate {
public:
    static constexpr Duration kErrorDisplayDuration = std::chrono::seconds(3);
    static constexpr Duration kPermissionPollInterval = std::chrono::seconds(2);
    static constexpr Duration kCancelledRecordingLifetime = std::chrono::seconds(5);
    static constexpr Duration kStreamingCancelDisplayDuration = std::chrono::seconds(1);
    static constexpr double kStreamingSampleRate = 16000;

    // Creates the coordinator and makes it the delegate of the hotkey monitor, the recorder
    // and the router. Installs nothing and requests nothing until `start`.
    static std::shared_ptr<AppCoordinator> create(AppCoordinatorServices services);

    void start();
    void cleanup();
    void undoCancellation();
    // Whether `undoCancellation` would do anything now: a cancelled dictation kept its recording
    // (a streaming cancel, or a cancel that captured nothing, keeps none).
    bool canUndoCancellation() const { return isIn(AppState::Kind::cancelled) && cancelledRecordingFile_.has_value(); }
    // Transcribes the kept recording of the most recent failed dictation again, by the same
    // route as a fresh recording, and types the result. Only while idle (or while the model
    // loads) and while a failed recording is kept; otherwise nothing happens.
    void retryLastDictation();

    // Published values: observers read and subscribe; only the coordinator changes them.
    const Published<AppState>& appState() const { return appState_; }
    const Published<bool>& isHotkeyManagerRunning() const { return isHotkeyManagerRunning_; }
    const std::shared_ptr<Settings>& settings() const { return services_.settings; }
    const std::optional<std::string>& lastTranscription() const { return lastTranscription_; }
    bool isWaitingForPermission() const { return permissionCheckTimer_ != nullptr; }
    bool isStreamingSession() const { return streaming_.has_value(); }
    // The recording of the most recent dictation whose transcription failed, kept for a retry
    // (older ones are deleted); the retry that succeeds removes it.
    const std::optional<std::filesystem::path>& failedRecording() const { return failedRecording_; }
    bool canRetryLastDictation() const { return canRetryLastDictation_.get(); }
    [[nodiscard]] Subscription observeCanRetryLastDictation(std::function<void(const bool&)> observer,
                                                            Delivery delivery = Delivery::includeCurrent) {
        return canRetryLastDictation_.subscribe(std::move(observer), delivery);
    }

    // HotkeyManagerDelegate
    void hotkeyManagerDidPressHotkey() override;
    void hotkeyManagerDidReleaseHotkey() override;
    void hotkeyManagerDidPressEscape() override;
    void hotkeyManagerDidPressPasteShortcut() override;
    // AudioEngineDelegate
    void audioEngineDidStartRecording() override;
    void audioEngineDidFinishRecording(const std::filesystem::path& file) override;
    void audioEngineDidDiscardShortRecording() override;
    void audioEngineDidFail(const AudioEngineError& error) override;
    void audioEngineDidUpdateLevels(const AudioLevels& levels) override;
    void audioEngineDidAccumulateSamples(const std::vector<float>& samples) override;
    // TranscriptionEngineDelegate
    void transcriptionEngineDidStartTranscription() override;
    void transcriptionEngineDidComplete(const std::string& text) override;
    void transcriptionEngineDidFail(const TranscriptionError& error) override;
    void transcriptionEngineDidStartModelDownload() override;
    void transcriptionEngineDidFinishModelDownload() override;
    void transcriptionEngineDidReceivePartialText(const std::string& text, const std::string& delta) override;
    void transcriptionEngineDidReviseText(const std::string& oldText, const std::string& newText) override;

    explicit AppCoordinator(AppCoordinatorServices services);

private:
    void startHotkeyManager();
    void startPermissionMonitoring();
    void beginDictation();
    void enhanceAndInsert(const std::string& text);
    void insertTranscript(const std::string& text);
    void clearCancelledRecording();
    void startStreamingSession();
    void endStreamingRecording(const std::filesystem::path& file);
    void finishStreamingSession(const std::string& finalText);
    void cleanUpFailedStreamingSession();
    void cancelStreamingSession();
    void addHistoryItem(const std::string& text, bool insertionSucceeded);
    // A non-streaming dictation's recording goes to the router through here, so that a failure
    // can keep it for a retry.
    void transcribeDictation(const std::filesystem::path& file);
    void dictationTranscribed();
    void keepFailedRecording();
    void keepFailedRecording(const std::filesystem::path& file);

    // Enters `state` now and posts the published change, which lands after the current
    // main-queue work, in order.
    void postState(AppState state);
    // Enters `state` now and publishes it at once, or, while earlier changes are still on their
    // way, right after them.
    void setStateNow(AppState state);
    bool isIn(AppState::Kind kind) const { return phase_.is(kind); }
    bool isRecordingPhase() const {
        return isIn(AppState::Kind::recording) || isIn(AppState::Kind::streamingTranscription);
    }
    // Posts the error state and, 3 s later, the return to idle.
    void showError(const std::string& description);
    // Runs `block` on the main queue while the coordinator still exists.
    void postToSelf(std::function<void(AppCoordinator&)> block);

    Published<AppState> appState_{AppState::idle()};
    Published<bool> isHotkeyManagerRunning_{false};
    AppCoordinatorServices services_;
    AppState phase_ = AppState::idle();  // what the coordinator is doing; appState_ catches up
    int statesOnTheirWay_ = 0;           // posted changes of appState_ that have not landed yet
    bool stopWhenRecorderStarts_ = false;  // released while the recorder waited for the microphone
    SubscriptionSet cancellables_;
    std::shared_ptr<Timer> permissionCheckTimer_;
    std::optional<std::filesystem::path> cancelledRecordingFile_;
    std::shared_ptr<Timer> cancelledTimer_;
    std::optional<std::string> lastTranscription_;
    // A streaming dictation, from its start until its final transcript is handled or it is
    // cancelled; empty while no streaming dictation is under way.
    struct StreamingSession {
        std::string typedText;  // the live text typed so far
        // Set when the recording ends and its final transcription is on its way.
        std::optional<std::filesystem::path> recordingFile;
        std::string typedTextAtEnd;  // the live text when the recording ended
    };
    std::optional<StreamingSession> streaming_;
    std::optional<std::filesystem::path> dictationRecordingFile_;  // with the router now
    std::optional<std::filesystem::path> failedRecording_;
    Published<bool> canRetryLastDictation_{false};
    Lifetime lifetime_;  // queued blocks, timers and completions do nothing once the coordinator is gone
};

}  // namespace quonvera
