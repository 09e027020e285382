/*
 * Cancels an engine task exactly once and formats elapsed time for log lines.
 */
#include "services/EngineTask.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace quonvera {

void cancelEngineTask(const EngineTaskPtr& task) {
    if (!task || task->cancelled) return;
    // The flag is set first, so any repeat call returns early; exchange empties onCancel before it
    // runs, so the undo runs only once.
    task->cancelled = true;
    task->step.cancel();
    if (auto undo = std::exchange(task->onCancel, {})) undo();
}

std::string secondsSinceText(const MainQueue& mainQueue, TimePoint start, int decimals) {
    const double seconds = std::chrono::duration<double>(mainQueue.now() - start).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, seconds);
    return text;
}

}  // namespace quonvera
