/*
 * Routes each recording either to on-device recognition or to the cloud service and reports the
 * outcome to a weakly held delegate. `transcribe` cancels any previous task, makes a new
 * `EngineTask` and posts `performTranscription`; the chosen path runs the recognizer or the cloud
 * client on a background task. That task's completion returns to the main queue, checks the
 * lifetime observer and the task's `cancelled` flag, and then delivers. Delivery deletes the audio
 * file and hands the text to the delegate, and `notify` drops every notification once destruction
 * has begun.
 */
#include "services/TranscriptionEngine.h"

#include "core/Log.h"
#include "models/Settings.h"
#include "services/RecognitionText.h"

#include <utility>

namespace quonvera {
namespace {

using CloudResult = Result<std::string, CloudTranscriptionError>;

}  // namespace

TranscriptionEngine::TranscriptionEngine(Settings& settings, MainQueue& mainQueue, BackgroundTasks& tasks,
                                         std::shared_ptr<CloudTranscriptionServiceInterface> cloudService,
                                         std::shared_ptr<OnDeviceRecognizerFactory> recognizerFactory)
    : settings_(settings),
      mainQueue_(mainQueue),
      tasks_(tasks),
      cloudService_(std::move(cloudService)),
      model_(settings, mainQueue, tasks, std::move(recognizerFactory),
             [this](const auto& notification) { notify(notification); }),
      streaming_(model_, transcriptionTask_, mainQueue, tasks,
                 [this](const auto& notification) { notify(notification); }) {}

TranscriptionEngine::~TranscriptionEngine() {
    // Set first so that callbacks fired by the cancellations below cannot reach the delegate
    // during teardown.
    destroying_ = true;
    cancelTranscription();
    model_.cancelInitialization();
}

void TranscriptionEngine::notify(const std::function<void(TranscriptionEngineDelegate&)>& notification) {
    if (destroying_) return;
    // Nothing is sent when no delegate is set or it has already been destroyed.
    if (auto delegate = delegate_.lock()) notification(*delegate);
}

void TranscriptionEngine::postSelf(std::function<void()> block) {
    mainQueue_.post(lifetime_.guard(std::move(block)));
}

// MARK: - File transcription

void TranscriptionEngine::transcribe(const std::filesystem::path& audioFile) {
    notify([](TranscriptionEngineDelegate& d) { d.transcriptionEngineDidStartTranscription(); });
    cancelEngineTask(transcriptionTask_);  // a newer recording supersedes an older one
    auto task = std::make_shared<EngineTask>();
    transcriptionTask_ = task;
    // The work runs later on the main queue; a cancel or a newer `transcribe` before then marks
    // this task cancelled, and the block does nothing.
    postSelf([this, audioFile, task] {
        if (!task->cancelled) performTranscription(audioFile, task);
    });
}

void TranscriptionEngine::performTranscription(const std::filesystem::path& audioFile, const EngineTaskPtr& task) {
    // `isUsingCloud_` records the route for each recording. Only the last branch starts a
    // download, so a later recording can run locally; while the model is initializing, the cloud
    // is used without waiting.
    if (!model_.isPartOfThisBuild()) {
        isUsingCloud_ = true;
        transcribeWithCloud(audioFile, task);
    } else if (model_.isReady()) {
        isUsingCloud_ = false;
        transcribeLocally(audioFile, task);
    } else if (model_.isInitializing()) {
        logLine("TranscriptionEngine: Model initializing, using cloud fallback");
        isUsingCloud_ = true;
        transcribeWithCloud(audioFile, task);
    } else {
        logLine("TranscriptionEngine: Model not ready, using cloud fallback");
        isUsingCloud_ = true;
        model_.startBackgroundDownload();
        transcribeWithCloud(audioFile, task);
    }
}

void TranscriptionEngine::startStreamingSession() { streaming_.start(recognitionLanguage(settings_.language.get())); }

void TranscriptionEngine::transcribeLocally(const std::filesystem::path& audioFile, const EngineTaskPtr& task) {
    const WhisperModel selected = settings_.whisperModel.get();
    const std::optional<WhisperModel> current = model_.currentModel();
    // With no model loaded, or one other than the selected setting, the selected model is loaded
    // first and transcription continues in its completion.
    if (!current || *current != selected) {
        model_.initialize(selected, task, [this, audioFile, task] { transcribeWithLoadedModel(audioFile, task); });
        return;
    }
    transcribeWithLoadedModel(audioFile, task);
}

void TranscriptionEngine::transcribeWithLoadedModel(const std::filesystem::path& audioFile, const EngineTaskPtr& task) {
    // A load can finish without a usable model, so this is checked again here; the cloud path does
    // its own `cancelled` check.
    if (!model_.recognizer() || !model_.isReady()) {
        logLine("TranscriptionEngine: Local model not ready, falling back to cloud");
        transcribeWithCloud(audioFile, task);
        return;
    }
    if (task->cancelled) return;
    logLine("TranscriptionEngine: Transcribing locally: " + audioFile.string());
    const TimePoint start = mainQueue_.now();
    auto recognizer = model_.recognizer();
    const Lifetime::Observer alive = lifetime_.observer();
    task->step = tasks_.run<RecognitionResult>(
        [recognizer, audioFile, language = recognitionLanguage(settings_.language.get())](std::stop_token stop) {
            return recognizer->transcribeFile(audioFile, language, stop);
        },
        [this, alive, task, audioFile, start](RecognitionResult result) {
            // The engine may be gone, or the task superseded, by the time the recognizer returns.
            if (!alive.isAlive() || task->cancelled) return;
            if (result.ok()) {
                logLine("TranscriptionEngine: Local transcription completed in " + secondsSinceText(mainQueue_, start, 2) + "s");
                deliverFileText(audioFile, joinRecognitionText(result.value()));
            } else {
                logLine("TranscriptionEngine: Local transcription failed: " + result.error().details);
                // The delegate gets the short message, while the log above keeps the details.
                const TranscriptionError error{TranscriptionError::Kind::transcriptionFailed, result.error().message};
                notify([&](TranscriptionEngineDelegate& d) { d.transcriptionEngineDidFail(error); });
            }
        });
}

void TranscriptionEngine::transcribeWithCloud(const std::filesystem::path& audioFile, const EngineTaskPtr& task) {
    if (task->cancelled) return;
    logLine("TranscriptionEngine: Transcribing via cloud: " + audioFile.string());
    const TimePoint start = mainQueue_.now();
    // The cloud client is captured through a copy of the shared pointer, so it outlives the engine
    // while the request runs.
    auto cloud = cloudService_;
    const Lifetime::Observer alive = lifetime_.observer();
    task->step = tasks_.run<CloudResult>(
        [cloud, audioFile](std::stop_token stop) { return cloud->transcribe(audioFile, stop); },
        [this, alive, task, audioFile, start](CloudResult result) {
            if (!alive.isAlive() || task->cancelled) return;
            if (result.ok()) {
                logLine("TranscriptionEngine: Cloud transcription completed in " + secondsSinceText(mainQueue_, start, 2) + "s");
                deliverFileText(audioFile, result.value());
            } else {
                // A cancelled request is dropped silently: no error reaches the delegate.
                if (result.error().kind == CloudTranscriptionError::Kind::cancelled) return;
                const std::string description = result.error().description();
                logLine("TranscriptionEngine: Cloud transcription failed: " + description);
                const TranscriptionError error{TranscriptionError::Kind::cloudTranscriptionFailed, description};
                notify([&](TranscriptionEngineDelegate& d) { d.transcriptionEngineDidFail(error); });
            }
        });
}

void TranscriptionEngine::deliverFileText(const std::filesystem::path& audioFile, const std::string& text) {
    logLine("TranscriptionEngine: Result: " + text);
    std::error_code ignored;
    // The recording is deleted only once text was produced; after a failure the file stays on
    // disk.
    std::filesystem::remove(audioFile, ignored);
    notify([&](TranscriptionEngineDelegate& d) { d.transcriptionEngineDidComplete(text); });
}

// MARK: - Cancellation

void TranscriptionEngine::cancelTranscription() {
    cancelEngineTask(transcriptionTask_);
    transcriptionTask_.reset();
    // Any live streaming session is stopped as well, not just the file transcription.
    streaming_.stop();
}

}  // namespace quonvera
