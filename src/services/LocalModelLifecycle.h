#pragma once

#include "dictation/contract/TranscriptionEngineInterface.h"
#include "core/BackgroundTasks.h"
#include "core/Lifetime.h"
#include "core/MainQueue.h"
#include "platform/OnDeviceRecognizer.h"
#include "services/EngineTask.h"

#include <functional>
#include <memory>
#include <optional>

namespace quonvera {

class Settings;

// Tells the engine's delegate about an event (nothing once the engine is being destroyed).
using EngineNotifier = std::function<void(const std::function<void(TranscriptionEngineDelegate&)>&)>;

// The selected local model's life: downloads and loads it in the background, reloads it when the
// selection changes, and holds the loaded recognizer. Main thread only.
class LocalModelLifecycle {
public:
    LocalModelLifecycle(Settings& settings, MainQueue& mainQueue, BackgroundTasks& tasks,
                        std::shared_ptr<OnDeviceRecognizerFactory> recognizerFactory, EngineNotifier notify);
    LocalModelLifecycle(const LocalModelLifecycle&) = delete;
    LocalModelLifecycle& operator=(const LocalModelLifecycle&) = delete;

    // False in a build without local recognition: no model is ever loaded, the cloud does all.
    bool isPartOfThisBuild() const { return recognizerFactory_->isPartOfThisBuild(); }
    bool isReady() const { return isReady_; }
    bool isInitializing() const { return isInitializing_; }
    std::optional<WhisperModel> currentModel() const { return currentModel_; }
    const std::shared_ptr<OnDeviceRecognizer>& recognizer() const { return recognizer_; }

    void startBackgroundDownload();
    void reloadIfNeeded();
    // Loads `model` as a step of `task` (a transcription waiting for it, or an initialisation of
    // its own), then runs `then`, whether the model loaded or not.
    void initialize(WhisperModel model, const EngineTaskPtr& task, std::function<void()> then);
    void cancelInitialization() { cancelEngineTask(initializationTask_); }

private:
    // Replaces the running initialisation with one that loads the model `model()` names when it runs.
    void startInitializationTask(std::function<WhisperModel()> model);

    Settings& settings_;
    MainQueue& mainQueue_;
    BackgroundTasks& tasks_;
    std::shared_ptr<OnDeviceRecognizerFactory> recognizerFactory_;
    EngineNotifier notify_;
    std::shared_ptr<OnDeviceRecognizer> recognizer_;
    std::optional<WhisperModel> currentModel_;
    EngineTaskPtr initializationTask_;
    bool isReady_ = false;
    bool isInitializing_ = false;
    bool hasReportedCloudOnly_ = false;
    Lifetime lifetime_;  // queued blocks and task completions check it before touching the holder
};

}  // namespace quonvera
