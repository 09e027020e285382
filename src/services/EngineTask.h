#pragma once

#include "core/BackgroundTasks.h"
#include "core/MainQueue.h"

#include <functional>
#include <memory>
#include <string>

namespace quonvera {

// One asynchronous task of the transcription engine: a file transcription, a streaming pass or a
// model initialisation, made of one or more background steps that resume on the main queue.
struct EngineTask {
    bool cancelled = false;
    TaskHandle step;                 // the running background step
    std::function<void()> onCancel;  // undoes the state a running step has set
};
using EngineTaskPtr = std::shared_ptr<EngineTask>;

// Stops the running step and undoes what it has set; a task is cancelled at most once.
void cancelEngineTask(const EngineTaskPtr& task);

// The time since `start` on the main queue's clock, as "1.25" with `decimals` decimals.
std::string secondsSinceText(const MainQueue& mainQueue, TimePoint start, int decimals);

}  // namespace quonvera
