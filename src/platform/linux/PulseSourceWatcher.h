#pragma once

#include "core/Result.h"
#include "platform/linux/PulseConnection.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quonvera {

// Reports sources being added or removed, through a subscription on a connection and thread of
// its own. When the server goes away (PipeWire and PulseAudio restart on upgrades and login
// changes) it connects again, waiting from 0.1 s up to 1 s between attempts, subscribes again
// and reports one change, since sources may have come and gone meanwhile.
class PulseSourceWatcher {
public:
    static constexpr auto kFirstRetryDelay = std::chrono::milliseconds(100);
    static constexpr auto kLongestRetryDelay = std::chrono::seconds(1);

    // Connects and subscribes; the server's status when the first attempt fails. `onChange`
    // runs on a thread of the watcher's.
    static Result<std::unique_ptr<PulseSourceWatcher>, int> start(std::function<void()> onChange);
    ~PulseSourceWatcher();
    PulseSourceWatcher(const PulseSourceWatcher&) = delete;
    PulseSourceWatcher& operator=(const PulseSourceWatcher&) = delete;

    // After it returns `onChange` is not called again.
    void stop();

private:
    explicit PulseSourceWatcher(std::function<void()> onChange) : onChange_(std::move(onChange)) {}

    // A connection subscribed to source events, or the status of the failure.
    Result<std::shared_ptr<PulseConnection>, int> connectAndSubscribe();
    void run(const std::stop_token& stop);
    static void onContextState(pa_context* context, void* watcher);
    static void onEvent(pa_context* context, int type, std::uint32_t index, void* watcher);

    std::function<void()> onChange_;
    std::shared_ptr<PulseConnection> connection_;  // the watcher thread's once it runs
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool lost_ = false;
    std::jthread thread_;
};

}  // namespace quonvera
