/*
 * Polls a predicate against a steady-clock deadline; a Qt variant pumps pending events between
 * polls.
 */
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <thread>

namespace quonvera::test {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               const std::function<void()>& eachTime, std::chrono::milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // done is tried before the deadline check, so a zero timeout still returns true when it
        // already holds.
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (eachTime) eachTime();
        std::this_thread::sleep_for(step);
    }
    return true;
}

bool waitUntilServingQt(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                        const std::function<void()>& eachTime) {
    return waitUntil(
        done, timeout,
        [&] {
            if (eachTime) eachTime();
            // Runs events for at most 10 ms per poll, on top of the 5 ms sleep.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        },
        std::chrono::milliseconds(5));
}

}  // namespace quonvera::test
