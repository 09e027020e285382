#pragma once

#include "core/BackgroundTasks.h"
#include "core/Lifetime.h"
#include "core/MainQueue.h"
#include "services/EngineTask.h"
#include "services/LocalModelLifecycle.h"
#include "services/StreamingTextTracker.h"

#include <memory>
#include <vector>

namespace quonvera {

// A streaming dictation on the loaded local model: re-transcribes the growing sample window, one
// pass at a time, and reports each pass's text as new, appended or revised. A pass runs as the
// engine's current task (`currentTask`), which a file transcription or the end of the session
// cancels. Main thread only.
class StreamingPasses {
public:
    StreamingPasses(const LocalModelLifecycle& model, EngineTaskPtr& currentTask, MainQueue& mainQueue,
                    BackgroundTasks& tasks, EngineNotifier notify);
    StreamingPasses(const StreamingPasses&) = delete;
    StreamingPasses& operator=(const StreamingPasses&) = delete;

    // Starts a session whose passes transcribe in `language` (see recognitionLanguage).
    void start(std::string language);
    void end();
    // Forgets the session without logging, for a cancelled transcription.
    void stop();
    void process(const std::vector<float>& samples, double sampleRate);

    bool isActive() const { return isActive_; }
    bool isPassInProgress() const { return isPassInProgress_; }
    const std::string& lastText() const { return text_.lastText(); }

private:
    void runPass(std::shared_ptr<const std::vector<float>> samples, std::shared_ptr<OnDeviceRecognizer> recognizer,
                 const EngineTaskPtr& task);
    void handleText(const std::string& newText);

    const LocalModelLifecycle& model_;
    EngineTaskPtr& currentTask_;
    MainQueue& mainQueue_;
    BackgroundTasks& tasks_;
    EngineNotifier notify_;
    StreamingTextTracker text_;
    bool isActive_ = false;
    std::string language_;
    bool isPassInProgress_ = false;
    Lifetime lifetime_;  // queued blocks and task completions check it before touching the passes
};

}  // namespace quonvera
