#pragma once

#include "dictation/contract/TranscriptionEngineInterface.h"
#include "core/BackgroundTasks.h"
#include "core/Lifetime.h"
#include "core/MainQueue.h"
#include "platform/OnDeviceRecognizer.h"
#include "dictation/contract/CloudTranscriptionServiceInterface.h"
#include "services/EngineTask.h"
#include "services/LocalModelLifecycle.h"
#include "services/StreamingPasses.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quonvera {

class Settings;

// Turns recordings into text: on the device once the selected local model is loaded, through the
// cloud service until then (and always, in a build without local recognition). The model's
// loading is `LocalModelLifecycle`'s, the live text of a streaming dictation `StreamingPasses`';
// the engine routes each recording and tells its delegate.
// Main thread only; the recognizer and the cloud client run on background tasks.
class TranscriptionEngine final : public TranscriptionEngineInterface {
public:
    TranscriptionEngine(Settings& settings, MainQueue& mainQueue, BackgroundTasks& tasks,
                        std::shared_ptr<CloudTranscriptionServiceInterface> cloudService,
                        std::shared_ptr<OnDeviceRecognizerFactory> recognizerFactory);
    ~TranscriptionEngine() override;
    TranscriptionEngine(const TranscriptionEngine&) = delete;
    TranscriptionEngine& operator=(const TranscriptionEngine&) = delete;

    void transcribe(const std::filesystem::path& audioFile) override;
    void startBackgroundDownload() override { model_.startBackgroundDownload(); }
    void reloadModelIfNeeded() override { model_.reloadIfNeeded(); }
    void cancelTranscription() override;
    void startStreamingSession() override;
    void endStreamingSession() override { streaming_.end(); }
    void processStreamingSamples(const std::vector<float>& samples, double sampleRate) override {
        streaming_.process(samples, sampleRate);
    }
    bool isModelReady() const override { return model_.isReady(); }
    bool isUsingCloud() const override { return isUsingCloud_; }
    std::optional<WhisperModel> currentModel() const override { return model_.currentModel(); }
    void setDelegate(std::weak_ptr<TranscriptionEngineDelegate> delegate) override { delegate_ = std::move(delegate); }

    bool isInitializing() const { return model_.isInitializing(); }
    bool isStreamingActive() const { return streaming_.isActive(); }
    bool isStreamingTranscriptionInProgress() const { return streaming_.isPassInProgress(); }
    const std::string& lastStreamedText() const { return streaming_.lastText(); }

private:
    void performTranscription(const std::filesystem::path& audioFile, const EngineTaskPtr& task);
    void transcribeLocally(const std::filesystem::path& audioFile, const EngineTaskPtr& task);
    void transcribeWithLoadedModel(const std::filesystem::path& audioFile, const EngineTaskPtr& task);
    void transcribeWithCloud(const std::filesystem::path& audioFile, const EngineTaskPtr& task);
    void deliverFileText(const std::filesystem::path& audioFile, const std::string& text);
    void notify(const std::function<void(TranscriptionEngineDelegate&)>& notification);
    // Runs `block` on the main queue later unless the engine is gone by then.
    void postSelf(std::function<void()> block);

    std::weak_ptr<TranscriptionEngineDelegate> delegate_;
    Settings& settings_;
    MainQueue& mainQueue_;
    BackgroundTasks& tasks_;
    std::shared_ptr<CloudTranscriptionServiceInterface> cloudService_;
    EngineTaskPtr transcriptionTask_;  // a file transcription or a streaming pass
    bool isUsingCloud_ = false;
    bool destroying_ = false;
    LocalModelLifecycle model_;
    StreamingPasses streaming_;
    Lifetime lifetime_;  // queued blocks and task completions check it before touching the engine
};

}  // namespace quonvera
