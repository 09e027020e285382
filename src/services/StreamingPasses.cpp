/*
 * Runs streaming passes of the local recognizer over the sample window. process turns a delivery
 * into a queued pass, runPass hands it to a background task, and the completion feeds handleText,
 * which classifies the text with the tracker and tells the delegate. isPassInProgress_ allows one
 * pass at a time. It is cleared when a pass completes, is dropped because the session ended, or is
 * cancelled through onCancel.
 */
#include "services/StreamingPasses.h"

#include "core/Log.h"
#include "services/RecognitionText.h"

#include <utility>

namespace quonvera {

StreamingPasses::StreamingPasses(const LocalModelLifecycle& model, EngineTaskPtr& currentTask, MainQueue& mainQueue,
                                 BackgroundTasks& tasks, EngineNotifier notify)
    : model_(model), currentTask_(currentTask), mainQueue_(mainQueue), tasks_(tasks), notify_(std::move(notify)) {}

void StreamingPasses::start(std::string language) {
    // Without a ready model the session is not started, and later deliveries are ignored.
    if (!model_.isReady()) {
        logLine("TranscriptionEngine: Cannot start streaming - model not ready");
        return;
    }
    language_ = std::move(language);
    isActive_ = true;
    text_.reset();
    isPassInProgress_ = false;
    // Cancels whatever the shared current task was, such as an earlier pass or a file
    // transcription.
    cancelEngineTask(currentTask_);
    logLine("TranscriptionEngine: Started streaming session");
}

void StreamingPasses::end() {
    isActive_ = false;
    text_.reset();
    isPassInProgress_ = false;
    cancelEngineTask(currentTask_);
    // end also drops the handle; stop leaves the task and the in-progress flag as they are.
    currentTask_.reset();
    logLine("TranscriptionEngine: Ended streaming session");
}

void StreamingPasses::stop() {
    isActive_ = false;
    text_.reset();
}

void StreamingPasses::process(const std::vector<float>& samples, double sampleRate) {
    if (!isActive_) return;
    if (!model_.isReady()) {
        logLine("TranscriptionEngine: Model not ready for streaming");
        return;
    }
    if (!model_.recognizer()) {
        logLine("TranscriptionEngine: Streaming recognizer not initialized");
        return;
    }
    if (isPassInProgress_) return;  // the next delivery carries these samples again
    // A pass needs at least one second of audio: at 16000 Hz, 15999 samples are skipped and 16000
    // start a pass.
    if (static_cast<double>(samples.size()) < sampleRate) return;
    logLine("TranscriptionEngine: Processing " + std::to_string(samples.size()) + " samples for streaming");
    isPassInProgress_ = true;
    auto task = std::make_shared<EngineTask>();
    // A cancelled pass ends without a result but still ends, so that a later delivery may start one.
    task->onCancel = [this] { isPassInProgress_ = false; };
    currentTask_ = task;  // replaces the finished pass's handle without cancelling
    // The window is copied once and shared by the queued block and the background task.
    auto window = std::make_shared<const std::vector<float>>(samples);
    auto recognizer = model_.recognizer();
    mainQueue_.post(lifetime_.guard([this, window, recognizer, task] { runPass(window, recognizer, task); }));
}

void StreamingPasses::runPass(std::shared_ptr<const std::vector<float>> samples,
                              std::shared_ptr<OnDeviceRecognizer> recognizer, const EngineTaskPtr& task) {
    if (task->cancelled) return;
    // The session ended between posting and running; the flag is cleared here so the next
    // session's deliveries are not blocked.
    if (!isActive_) {
        task->onCancel = {};
        isPassInProgress_ = false;
        return;
    }
    const Lifetime::Observer alive = lifetime_.observer();
    task->step = tasks_.run<RecognitionResult>(
        [recognizer, samples, options = DecodingOptions::streaming(language_)](std::stop_token stop) {
            return recognizer->transcribeSamples(*samples, options, stop);
        },
        [this, alive, task](RecognitionResult result) {
            // A result for a destroyed object or a cancelled pass is dropped; for a cancelled
            // pass, onCancel has already cleared the flag.
            if (!alive.isAlive() || task->cancelled) return;
            task->onCancel = {};
            if (result.ok()) {
                handleText(joinRecognitionText(result.value()));
            } else {
                logLine("TranscriptionEngine: Streaming transcription error: " + result.error().details);
            }
            // Cleared after an error too, so a failed pass does not block later ones.
            isPassInProgress_ = false;
        });
}

void StreamingPasses::handleText(const std::string& newText) {
    logLine("TranscriptionEngine: Streaming result: '" + newText + "' (previous: '" + text_.lastText() + "')");
    const StreamingTextChange change = text_.update(newText);
    // For first, the whole text is passed as both full text and delta; for appended, only the new
    // tail is the delta; for revised, the old and new whole texts are passed.
    switch (change.kind) {
        case StreamingTextChange::Kind::none:
            break;
        case StreamingTextChange::Kind::first:
            logLine("TranscriptionEngine: Streaming - first result");
            notify_([&](TranscriptionEngineDelegate& d) { d.transcriptionEngineDidReceivePartialText(newText, newText); });
            break;
        case StreamingTextChange::Kind::appended:
            logLine("TranscriptionEngine: Streaming - appending delta");
            notify_([&](TranscriptionEngineDelegate& d) {
                d.transcriptionEngineDidReceivePartialText(newText, change.delta);
            });
            break;
        case StreamingTextChange::Kind::revised:
            logLine("TranscriptionEngine: Streaming - text revised");
            notify_([&](TranscriptionEngineDelegate& d) { d.transcriptionEngineDidReviseText(change.previous, newText); });
            break;
    }
}

}  // namespace quonvera
