/*
 * Loads the selected local model through the recognizer factory on a background task and keeps the
 * resulting recognizer. startBackgroundDownload and reloadIfNeeded both go through
 * startInitializationTask, which cancels the previous initialisation and posts a main-queue block
 * that calls initialize. The completion of initialize runs on the main thread and either stores
 * the recognizer or reports the failure. Success, failure and cancellation each clear
 * isInitializing_ and report the download finished, so the delegate's start and finish events pair
 * up.
 */
#include "services/LocalModelLifecycle.h"

#include "core/Log.h"
#include "models/Settings.h"
#include "localmodel/WhisperModelCatalog.h"

#include <string>
#include <utility>

namespace quonvera {
namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

using CreateResult = Result<std::shared_ptr<OnDeviceRecognizer>, RecognizerError>;

}  // namespace

LocalModelLifecycle::LocalModelLifecycle(Settings& settings, MainQueue& mainQueue, BackgroundTasks& tasks,
                                         std::shared_ptr<OnDeviceRecognizerFactory> recognizerFactory,
                                         EngineNotifier notify)
    : settings_(settings),
      mainQueue_(mainQueue),
      tasks_(tasks),
      recognizerFactory_(std::move(recognizerFactory)),
      notify_(std::move(notify)) {}

void LocalModelLifecycle::startBackgroundDownload() {
    // A build without local recognition returns here on every call; std::exchange makes only the
    // first call log.
    if (!isPartOfThisBuild()) {
        // Not a failure: there is simply no model to load. Said once, at start-up.
        if (!std::exchange(hasReportedCloudOnly_, true))
            logLine("TranscriptionEngine: Local transcription is not part of this build; using the cloud service");
        return;
    }
    // A load that is already running or done is left alone, even for another model; a changed
    // selection is handled by reloadIfNeeded instead.
    if (isInitializing_ || isReady_) {
        logLine(std::string("TranscriptionEngine: Skipping download - isInitializing: ") + flag(isInitializing_) +
                ", isModelReady: " + flag(isReady_));
        return;
    }
    logLine("TranscriptionEngine: Starting background model download for " +
            std::string(displayName(settings_.whisperModel.get())));
    // The model is read when the posted block runs, not now, so a selection made in between is the
    // one that gets loaded.
    startInitializationTask([this] { return settings_.whisperModel.get(); });
}

void LocalModelLifecycle::reloadIfNeeded() {
    // While a load runs, a new selection is not picked up here; a later call after that load
    // finishes is needed.
    if (!isPartOfThisBuild() || isInitializing_) return;
    const WhisperModel selected = settings_.whisperModel.get();
    // If model A is ready and A is still selected, there is nothing to do. If A is ready but B is
    // selected, or the last load failed, B is loaded.
    if (isReady_ && currentModel_ == selected) return;
    // Unlike startBackgroundDownload, the selection is fixed at the time of this call.
    startInitializationTask([selected] { return selected; });
}

void LocalModelLifecycle::startInitializationTask(std::function<WhisperModel()> model) {
    // Cancels the earlier initialisation before replacing its handle, so only the newest
    // completion is applied.
    cancelEngineTask(initializationTask_);
    auto task = std::make_shared<EngineTask>();
    initializationTask_ = task;
    mainQueue_.post(lifetime_.guard([this, task, model = std::move(model)] {
        if (!task->cancelled) initialize(model(), task, {});
    }));
}

void LocalModelLifecycle::initialize(WhisperModel model, const EngineTaskPtr& task, std::function<void()> then) {
    // isReady_ stays false from here until a load succeeds; the old recognizer_ is kept until
    // then.
    isReady_ = false;
    isInitializing_ = true;
    notify_([](TranscriptionEngineDelegate& d) { d.transcriptionEngineDidStartModelDownload(); });
    const std::string identifier(modelIdentifier(model));
    logLine("TranscriptionEngine: Initializing model " + identifier);
    logLine("TranscriptionEngine: This will download " + std::string(downloadSizeText(model)) + " - please wait...");
    const TimePoint start = mainQueue_.now();

    // A cancelled initialisation never reports, but it must not leave the engine (and the
    // coordinator's download state) waiting for it forever.
    task->onCancel = [this] {
        isInitializing_ = false;
        logLine("TranscriptionEngine: Model initialization cancelled");
        notify_([](TranscriptionEngineDelegate& d) { d.transcriptionEngineDidFinishModelDownload(); });
    };

    RecognizerConfiguration configuration;
    configuration.modelIdentifier = identifier;
    auto factory = recognizerFactory_;
    // The completion may run after this object is gone; the observer lets it check that before
    // touching members.
    const Lifetime::Observer alive = lifetime_.observer();
    task->step = tasks_.run<CreateResult>(
        [factory, configuration](std::stop_token stop) { return factory->create(configuration, stop); },
        [this, alive, task, model, start, then = std::move(then)](CreateResult result) {
            // A destroyed holder or a cancelled task drops the result; for a cancelled task,
            // onCancel has already reported the finish.
            if (!alive.isAlive() || task->cancelled) return;
            // Cleared before reporting, so a cancel that arrives later cannot report a second
            // finish.
            task->onCancel = {};
            const std::string elapsed = secondsSinceText(mainQueue_, start, 1);
            if (result.ok()) {
                recognizer_ = result.value();
                logLine("TranscriptionEngine: Model initialized in " + elapsed + "s");
                currentModel_ = model;
                isReady_ = true;
                isInitializing_ = false;
                notify_([](TranscriptionEngineDelegate& d) { d.transcriptionEngineDidFinishModelDownload(); });
            } else {
                logLine("TranscriptionEngine: Model initialization failed after " + elapsed + "s: " + result.error().message);
                logLine("TranscriptionEngine: Full error details: " + result.error().details);
                isInitializing_ = false;
                notify_([](TranscriptionEngineDelegate& d) { d.transcriptionEngineDidFinishModelDownload(); });
                // A failure reaches the delegate twice: first as a finished download, which ends
                // the waiting state, then as an error carrying the factory's message.
                const TranscriptionError error{TranscriptionError::Kind::modelInitializationFailed, result.error().message};
                notify_([&](TranscriptionEngineDelegate& d) { d.transcriptionEngineDidFail(error); });
            }
            // then runs after success or failure, but not when the result was dropped above.
            if (then) then();
        });
}

}  // namespace quonvera
