#pragma once

#include <chrono>
#include <functional>

namespace quonvera::test {

// Polls `done` every `step` until it holds or `timeout` has passed; true when it held. Calls
// `eachTime` (when given) before every poll, for work that must go on meanwhile, such as running
// the Qt event loop of a process that serves the clipboard.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               const std::function<void()>& eachTime = {},
               std::chrono::milliseconds step = std::chrono::milliseconds(5));

// As waitUntil, with Qt's event loop run between polls.
bool waitUntilServingQt(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                        const std::function<void()>& eachTime = {});

}  // namespace quonvera::test
