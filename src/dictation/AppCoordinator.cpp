/*
 * Runs the dictation flow: hotkey delegate calls start or stop the recorder, recorder callbacks
 * hand the file to the router, and router callbacks enhance, type and record the transcript in
 * history. Every decision reads phase_, which changes at once, while the published appState_
 * follows through the main queue, with statesOnTheirWay_ counting changes still queued. Queued
 * blocks, timers and completions are wrapped by lifetime_.guard so they do nothing once the
 * coordinator is gone. create must come first, since it registers the delegates; start then wires
 * settings and the hotkey monitor, and cleanup halts the timer, monitor, recorder and
 * transcription.
 */
#include "dictation/AppCoordinator.h"

#include "core/Log.h"
#include "core/ReferenceDate.h"
#include "core/TypeableText.h"
#include "core/Uuid.h"

#include <system_error>
#include <utility>

namespace quonvera {

// The delegates are handed the shared pointer, so the object is made with make_shared first; the
// constructor alone leaves it registered nowhere.
std::shared_ptr<AppCoordinator> AppCoordinator::create(AppCoordinatorServices services) {
    auto coordinator = std::make_shared<AppCoordinator>(std::move(services));
    coordinator->services_.hotkeyManager->setDelegate(coordinator);
    coordinator->services_.audioEngine->setDelegate(coordinator);
    coordinator->services_.transcriptionEngine->setDelegate(coordinator);
    return coordinator;
}

AppCoordinator::AppCoordinator(AppCoordinatorServices services) : services_(std::move(services)) {}

void AppCoordinator::postToSelf(std::function<void(AppCoordinator&)> block) {
    // The guard drops the block if the coordinator is destroyed before the queue runs it, which is
    // what lets the raw this be captured.
    services_.mainQueue.post(lifetime_.guard([this, block = std::move(block)] { block(*this); }));
}

void AppCoordinator::postState(AppState state) {
    // phase_ changes at once; the counter rises now and falls when the posted block lands, so
    // setStateNow can tell whether earlier changes are still queued.
    phase_ = state;
    ++statesOnTheirWay_;
    postToSelf([state = std::move(state)](AppCoordinator& self) {
        --self.statesOnTheirWay_;
        self.appState_ = state;
    });
}

void AppCoordinator::setStateNow(AppState state) {
    // Publishing at once here would let this state land before queued ones and then be
    // overwritten: an error posted, then idle set now, would end with appState_ at error.
    if (statesOnTheirWay_ > 0) {
        postState(std::move(state));
        return;
    }
    phase_ = state;
    appState_ = std::move(state);
}

void AppCoordinator::showError(const std::string& description) {
    postState(AppState::error(description));
    // After 3 s the return to idle goes through setStateNow, so it queues behind any state still
    // on its way; it does not look at the phase at that time.
    services_.mainQueue.postAfter(kErrorDisplayDuration, lifetime_.guard([this] { setStateNow(AppState::idle()); }));
}

// MARK: start-up

void AppCoordinator::start() {
    auto& analytics = *services_.analytics;
    auto& permissions = *services_.permissionManager;
    auto& settings = *services_.settings;

    analytics.track(AnalyticsEvent::appLaunched);

    // Both permissions are read without prompting; only an untrusted accessibility check is
    // repeated with true, which asks the user.
    const bool accessibilityTrusted = permissions.isAccessibilityTrusted(false);
    const bool microphoneAuthorized = permissions.microphoneAuthorized();
    if (!accessibilityTrusted) {
        logLine("AppCoordinator: Requesting accessibility permission");
        permissions.isAccessibilityTrusted(true);
    }
    if (microphoneAuthorized) {
        analytics.track(AnalyticsEvent::permissionsGranted, AnalyticsMetadata{{"type", "microphone"}});
    } else {
        logLine("AppCoordinator: Requesting microphone permission");
        // The answer may come on any thread; the statistics live on the main queue.
        auto recordGrant = lifetime_.guard([this] {
            services_.analytics->track(AnalyticsEvent::permissionsGranted, AnalyticsMetadata{{"type", "microphone"}});
        });
        // The queue is captured by reference, as the services struct says it outlives the
        // coordinator; only a grant posts the guarded tracker, a refusal records nothing.
        permissions.requestMicrophoneAccess([recordGrant, &queue = services_.mainQueue](bool granted) {
            if (granted) queue.post(recordGrant);
        });
    }
    if (accessibilityTrusted)
        analytics.track(AnalyticsEvent::permissionsGranted, AnalyticsMetadata{{"type", "accessibility"}});

    logLine("AppCoordinator: Starting background model download...");
    analytics.track(AnalyticsEvent::modelDownloadStarted);
    services_.transcriptionEngine->startBackgroundDownload();

    // The notification comes before the new value is stored, so the check runs once it is:
    // a newly selected model starts loading right away.
    cancellables_.push_back(settings.whisperModel.subscribe(
        [this](const WhisperModel&) {
            // Comparing first means a notification that leaves the model unchanged causes no
            // reload.
            postToSelf([](AppCoordinator& self) {
                if (self.services_.transcriptionEngine->currentModel() != self.services_.settings->whisperModel.get())
                    self.services_.transcriptionEngine->reloadModelIfNeeded();
            });
        },
        Delivery::skipCurrent));

    // The current device is applied once here, because the subscription below skips the current
    // value and delivers only later changes.
    services_.audioEngine->setInputDevice(settings.selectedMicrophoneID.get());
    cancellables_.push_back(settings.selectedMicrophoneID.subscribe(
        [this](const std::optional<std::string>& deviceUID) { services_.audioEngine->setInputDevice(deviceUID); },
        Delivery::skipCurrent));

    // Any change of mode or config reapplies the whole settings object to the monitor and resets
    // its pressed flag to false.
    for (auto& subscription : combineLatestSkippingCurrent<HotkeyMode, HotkeyConfig>(
             settings.hotkeyMode, settings.hotkeyConfig, [this](const HotkeyMode&, const HotkeyConfig&) {
                 services_.hotkeyManager->setSettings(services_.settings);
                 services_.hotkeyManager->setHotkeyPressed(false);
             }))
        cancellables_.push_back(std::move(subscription));

    startHotkeyManager();
}

void AppCoordinator::startHotkeyManager() {
    // On failure the 2 s poll takes over and calls this method again once accessibility is
    // trusted.
    if (!services_.hotkeyManager->start()) {
        logLine("AppCoordinator: Hotkey manager failed to start - monitoring for permission");
        isHotkeyManagerRunning_ = false;
        startPermissionMonitoring();
        return;
    }
    logLine("AppCoordinator: Hotkey manager started successfully");
    isHotkeyManagerRunning_ = true;
    // This method is also the poll's callback, so a successful start ends the retry loop here.
    if (permissionCheckTimer_) {
        permissionCheckTimer_->invalidate();
        permissionCheckTimer_.reset();
    }
    services_.analytics->track(AnalyticsEvent::permissionsGranted, AnalyticsMetadata{{"type", "accessibility"}});
    // Any error state is left for idle as soon as hotkeys work.
    if (isIn(AppState::Kind::error)) setStateNow(AppState::idle());
}

void AppCoordinator::startPermissionMonitoring() {
    // Only one poll runs at a time; another failed start while polling adds none.
    if (permissionCheckTimer_) return;
    logLine("AppCoordinator: Starting permission monitoring (checking every 2 seconds)");
    permissionCheckTimer_ = services_.mainQueue.scheduleRepeating(kPermissionPollInterval, lifetime_.guard([this] {
        // A tick without trust does nothing; a trusted tick whose start still fails leaves the
        // timer running, because startPermissionMonitoring returns early while it exists.
        if (!services_.permissionManager->isAccessibilityTrusted(false)) return;
        logLine("AppCoordinator: Accessibility permission detected!");
        startHotkeyManager();
    }));
}

// Only halts the work under way; states are not reset and kept recordings are not deleted.
void AppCoordinator::cleanup() {
    if (permissionCheckTimer_) {
        permissionCheckTimer_->invalidate();
        permissionCheckTimer_.reset();
    }
    services_.hotkeyManager->stop();
    services_.audioEngine->stopRecording();
    services_.transcriptionEngine->cancelTranscription();
}

// MARK: the hotkey

void AppCoordinator::hotkeyManagerDidPressHotkey() {
    logLine("AppCoordinator: hotkey pressed");
    services_.sounds->play(SystemSound::tink);
    beginDictation();
}

void AppCoordinator::beginDictation() {
    // Presses count only while idle or downloading; during recording, transcription, cancel or
    // error nothing starts, though the caller has already played the sound.
    if (!isIn(AppState::Kind::idle) && !isIn(AppState::Kind::downloadingModel)) return;
    // Clears a stop request left from an earlier dictation.
    stopWhenRecorderStarts_ = false;
    services_.analytics->track(AnalyticsEvent::transcriptionStarted);
    // Streaming needs both the setting and a ready model; otherwise any session is dropped, the
    // recorder's streaming is switched off and a plain recording state is entered.
    if (services_.settings->streamingTranscription.get() && services_.transcriptionEngine->isModelReady()) {
        startStreamingSession();
    } else {
        streaming_.reset();
        services_.audioEngine->disableStreaming();
        postState(AppState::recording());
    }
    // Both branches start the recorder; its start may be reported later, after it waits for the
    // microphone.
    services_.audioEngine->startRecording();
}

void AppCoordinator::hotkeyManagerDidReleaseHotkey() {
    logLine("AppCoordinator: hotkey released");
    services_.sounds->play(SystemSound::pop);
    // A release outside recording or streaming, such as after a refused press, only plays the
    // sound.
    if (!isRecordingPhase()) return;
    // A recorder still waiting for the microphone has nothing to stop yet: it is stopped as soon
    // as it starts.
    stopWhenRecorderStarts_ = !services_.audioEngine->isRecording();
    // stopRecording is still called; if the flag is set, audioEngineDidStartRecording stops the
    // recorder again once it starts.
    services_.audioEngine->stopRecording();
}

void AppCoordinator::hotkeyManagerDidPressEscape() {
    if (!isRecordingPhase()) return;
    // A streaming cancel goes to cancelStreamingSession and keeps no recording for undo.
    if (streaming_) {
        cancelStreamingSession();
        return;
    }
    logLine("AppCoordinator: Recording cancelled");
    // The recorder hands back what it captured, or nothing; only then is the cancelled state
    // entered, and the file is kept 5 s for undoCancellation before clearCancelledRecording
    // deletes it.
    services_.audioEngine->cancelRecording(lifetime_.guard([this](std::optional<std::filesystem::path> file) {
        cancelledRecordingFile_ = std::move(file);
        postState(AppState::cancelled());
        cancelledTimer_ =
            services_.mainQueue.postAfter(kCancelledRecordingLifetime, lifetime_.guard([this] { clearCancelledRecording(); }));
    }));
}

void AppCoordinator::clearCancelledRecording() {
    logLine("AppCoordinator: Clearing cancelled recording");
    if (cancelledRecordingFile_) {
        std::error_code ignored;
        // Removal errors are ignored, so a file already gone changes nothing.
        std::filesystem::remove(*cancelledRecordingFile_, ignored);
    }
    cancelledRecordingFile_.reset();
    cancelledTimer_.reset();
    // Idle is posted even when the cancel kept no file.
    postState(AppState::idle());
}

void AppCoordinator::undoCancellation() {
    // Undo needs both the cancelled phase and a kept file, so a cancel that captured nothing
    // cannot be undone.
    if (!isIn(AppState::Kind::cancelled) || !cancelledRecordingFile_) return;
    logLine("AppCoordinator: Undoing cancellation, transcribing...");
    // Without this the pending timer would delete the file while it is being transcribed.
    if (cancelledTimer_) cancelledTimer_->invalidate();
    cancelledTimer_.reset();
    // The file moves out of cancelledRecordingFile_, so a second undo finds nothing, and it goes
    // through transcribeDictation so a failure can keep it for a retry.
    const auto file = *std::exchange(cancelledRecordingFile_, std::nullopt);
    postState(AppState::transcribing());
    transcribeDictation(file);
}

void AppCoordinator::hotkeyManagerDidPressPasteShortcut() {
    // lastTranscription_ is only set to non-empty cleaned text, so before the first typed
    // transcript there is nothing to paste.
    if (!lastTranscription_ || lastTranscription_->empty()) {
        logLine("AppCoordinator: No transcription to paste");
        return;
    }
    logLine("AppCoordinator: Pasting last transcription via Cmd+Ctrl+V");
    // The stored text is already cleaned, and cleaning it again leaves it as it is; the paste
    // replaces the clipboard's content.
    services_.clipboard->setText(typeableText(*lastTranscription_));
    services_.textInsertionService->simulatePaste();
}

// MARK: the recorder

void AppCoordinator::audioEngineDidStartRecording() {
    logLine("AppCoordinator: Recording started");
    // The recorder waited for the microphone, and meanwhile the hotkey was let go or the
    // dictation was cancelled: the microphone must not stay live.
    if (std::exchange(stopWhenRecorderStarts_, false) && isRecordingPhase()) {
        services_.audioEngine->stopRecording();
    } else if (!isRecordingPhase()) {
        services_.audioEngine->cancelRecording([](std::optional<std::filesystem::path> file) {
            std::error_code ignored;
            if (file) std::filesystem::remove(*file, ignored);
        });
    }
}

void AppCoordinator::audioEngineDidFinishRecording(const std::filesystem::path& file) {
    // A streaming dictation's file goes to endStreamingRecording instead of the plain route.
    if (streaming_) {
        endStreamingRecording(file);
        return;
    }
    logLine("AppCoordinator: Recording stopped, transcribing...");
    // Through transcribeDictation, so that a failed transcription can keep this file for a retry.
    postState(AppState::transcribing());
    transcribeDictation(file);
}

void AppCoordinator::audioEngineDidDiscardShortRecording() {
    logLine("AppCoordinator: Recording discarded (too short)");
    postState(AppState::idle());
}

void AppCoordinator::audioEngineDidFail(const AudioEngineError& error) {
    const std::string description = error.description();
    logLine("AppCoordinator: Audio error: " + description);
    // phase_ becomes error at once, so later recorder or hotkey events no longer act on this
    // dictation, and idle follows 3 s later.
    showError(description);
}

void AppCoordinator::audioEngineDidUpdateLevels(const AudioLevels& levels) {
    // Rebroadcast to observers such as the level bars under kAudioLevelsDidUpdate.
    services_.notificationCenter.post(kAudioLevelsDidUpdate, levels);
}

void AppCoordinator::audioEngineDidAccumulateSamples(const std::vector<float>& samples) {
    // Samples reach the router only during streaming, declared as 16 kHz; otherwise they are
    // dropped.
    if (streaming_) services_.transcriptionEngine->processStreamingSamples(samples, kStreamingSampleRate);
}

// MARK: the router

void AppCoordinator::transcriptionEngineDidStartTranscription() { logLine("AppCoordinator: Transcription started"); }

void AppCoordinator::transcriptionEngineDidComplete(const std::string& text) {
    logLine("AppCoordinator: Transcription complete: " + text);
    // A streaming session takes this as its final text only once its recording has ended
    // (recordingFile set); otherwise it is handled as a plain dictation's result.
    if (streaming_ && streaming_->recordingFile) {
        finishStreamingSession(text);
        return;
    }
    // Releases the file from the router; if it was the kept failed recording, a successful retry,
    // the retry offer is withdrawn.
    dictationTranscribed();
    services_.analytics->trackTranscriptionCompleted(services_.transcriptionEngine->isUsingCloud());
    const auto& settings = *services_.settings;
    // Empty text skips enhancement; insertion then types nothing but still returns to idle.
    if ((settings.aiAutoFormat.get() || settings.aiSmartCorrections.get()) && !text.empty()) {
        logLine("AppCoordinator: Applying AI enhancement...");
        enhanceAndInsert(text);
        return;
    }
    insertTranscript(text);
}

void AppCoordinator::enhanceAndInsert(const std::string& text) {
    // The options are read here, on the main thread, and handed to the task: settings are not
    // safe to read from another thread.
    const auto& settings = *services_.settings;
    const bool autoFormat = settings.aiAutoFormat.get();
    const bool smartCorrections = settings.aiSmartCorrections.get();
    const std::vector<std::string> vocabulary = settings.aiCustomVocabulary.get();
    // The shared_ptr copy keeps the service alive for the task even if the coordinator is
    // destroyed first.
    auto enhancement = services_.enhancementService;
    using Outcome = Result<std::string, EnhancementError>;
    services_.backgroundTasks.run<Outcome>(
        [enhancement, text, autoFormat, smartCorrections, vocabulary](std::stop_token token) {
            Outcome outcome = enhancement->enhance(text, autoFormat, smartCorrections, vocabulary, token);
            if (outcome)
                logLine("AppCoordinator: AI enhancement complete: " + outcome.value());
            else
                logLine("AppCoordinator: AI enhancement failed: " + outcome.error().description() +
                        ", using original text");
            return outcome;
        },
        lifetime_.guard([this, text](Outcome outcome) {
            if (!outcome) {
                insertTranscript(text);
                return;
            }
            services_.analytics->track(AnalyticsEvent::aiEnhancementUsed);
            insertTranscript(outcome.value());
        }));
}

void AppCoordinator::addHistoryItem(const std::string& text, bool insertionSucceeded) {
    // Each entry gets a fresh UUID and the current wall-clock time.
    services_.historyService->addItem(TranscriptItem{makeUuidString(), WallClock::now(), text, insertionSucceeded});
}

void AppCoordinator::insertTranscript(const std::string& received) {
    // The history keeps exactly what was typed.
    const std::string text = typeableText(received);
    // Text that cleaning empties, such as only control characters, types nothing and adds no
    // history, yet the state still returns to idle.
    if (!text.empty()) {
        // Set before insertion, so the paste shortcut offers it even when insertion falls back to
        // the clipboard only.
        lastTranscription_ = text;
        const InsertionResult result = services_.textInsertionService->insertText(text);
        bool succeeded = true;
        switch (result) {
            case InsertionResult::accessibility:
                logLine("AppCoordinator: Text inserted via accessibility (clipboard preserved)");
                break;
            case InsertionResult::clipboardPaste:
                logLine("AppCoordinator: Text inserted via clipboard paste");
                break;
            case InsertionResult::clipboardOnly:
                logLine("AppCoordinator: Fallback - text in clipboard only");
                // Only the clipboard-only fallback is recorded in history as a failed insertion.
                succeeded = false;
                break;
        }
        addHistoryItem(text, succeeded);
    }
    postState(AppState::idle());
}

void AppCoordinator::transcriptionEngineDidFail(const TranscriptionError& error) {
    const std::string description = error.description();
    logLine("AppCoordinator: Transcription failed: " + description);
    services_.analytics->track(AnalyticsEvent::transcriptionFailed, AnalyticsMetadata{{"error", description}});
    // Any other failure ends the current dictation: a plain one keeps its recording for a retry, a
    // streaming one is cleaned up, and the error shows for 3 s.
    if (error.kind != TranscriptionError::Kind::modelInitializationFailed) {
        if (streaming_) cleanUpFailedStreamingSession();
        else keepFailedRecording();
        showError(description);
        return;
    }
    // A model that failed to load in the background must not end a dictation that is under
    // way (the recorder would keep running with nobody to stop it): the error shows only when
    // nothing else is happening.
    if (isIn(AppState::Kind::idle) || isIn(AppState::Kind::downloadingModel)) showError(description);
}

void AppCoordinator::transcriptionEngineDidStartModelDownload() {
    logLine("AppCoordinator: Model download started");
    // The download state is entered only from idle, so a download starting during a dictation does
    // not replace its state.
    if (isIn(AppState::Kind::idle)) postState(AppState::downloadingModel());
}

void AppCoordinator::transcriptionEngineDidFinishModelDownload() {
    logLine("AppCoordinator: Model download finished");
    // Only the download state is left; a state entered meanwhile stays.
    if (isIn(AppState::Kind::downloadingModel)) postState(AppState::idle());
}


}  // namespace quonvera
