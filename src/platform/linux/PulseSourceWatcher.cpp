#include "platform/linux/PulseSourceWatcher.h"

#include "core/Log.h"

#include <algorithm>
#include <pulse/pulseaudio.h>

namespace quonvera {

namespace {

const Duration kTimeout = seconds(2);

struct Acknowledgement {
    pa_threaded_mainloop* mainloop;
    bool done = false;
    bool success = false;
};

void onSuccess(pa_context*, int success, void* userdata) {
    auto* ack = static_cast<Acknowledgement*>(userdata);
    ack->done = true;
    ack->success = success != 0;
    PulseConnection::signal(ack->mainloop);
}

}  // namespace

Result<std::unique_ptr<PulseSourceWatcher>, int> PulseSourceWatcher::start(std::function<void()> onChange) {
    std::unique_ptr<PulseSourceWatcher> watcher(new PulseSourceWatcher(std::move(onChange)));
    auto connected = watcher->connectAndSubscribe();
    if (!connected) return connected.error();
    watcher->connection_ = std::move(connected.value());
    watcher->thread_ = std::jthread([raw = watcher.get()](std::stop_token stop) { raw->run(stop); });
    return watcher;
}

PulseSourceWatcher::~PulseSourceWatcher() { stop(); }

void PulseSourceWatcher::stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    connection_.reset();  // clears the callbacks and ends the subscription with the connection
}

// Event thread, with the connection's lock held.
void PulseSourceWatcher::onContextState(pa_context* context, void* userdata) {
    auto* watcher = static_cast<PulseSourceWatcher*>(userdata);
    if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) return;
    {
        std::lock_guard guard(watcher->mutex_);
        watcher->lost_ = true;
    }
    watcher->changed_.notify_all();
}

// Event thread, with the connection's lock held.
void PulseSourceWatcher::onEvent(pa_context*, int type, std::uint32_t, void* userdata) {
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility != PA_SUBSCRIPTION_EVENT_SOURCE) return;
    if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE)
        static_cast<PulseSourceWatcher*>(userdata)->onChange_();
}

Result<std::shared_ptr<PulseConnection>, int> PulseSourceWatcher::connectAndSubscribe() {
    auto connected = PulseConnection::connect(kTimeout);
    if (!connected) return connected.error().status;
    std::shared_ptr<PulseConnection> server = std::move(connected.value());
    PulseConnection::Lock lock(*server);
    pa_context* context = server->context();
    if (!server->isReady()) return pa_context_errno(context);
    pa_context_set_subscribe_callback(
        context,
        [](pa_context* c, pa_subscription_event_type_t type, std::uint32_t index, void* self) {
            onEvent(c, static_cast<int>(type), index, self);
        },
        this);
    pa_context_set_state_callback(context, onContextState, this);
    Acknowledgement ack{server->mainloop()};
    pa_operation* operation = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, onSuccess, &ack);
    const bool finished = operation != nullptr && server->waitUntil([&] { return ack.done; }, kTimeout);
    if (operation != nullptr) {
        if (!finished) pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    if (finished && ack.success) return server;
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_set_state_callback(context, nullptr, nullptr);
    return operation == nullptr || finished ? pa_context_errno(context) : PA_ERR_TIMEOUT;
}

void PulseSourceWatcher::run(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        {
            std::unique_lock guard(mutex_);
            if (!changed_.wait(guard, stop, [&] { return lost_; })) return;
            lost_ = false;
        }
        logLine("PulseSourceWatcher: Lost the sound server, reconnecting");
        connection_.reset();
        auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(kFirstRetryDelay);
        while (!stop.stop_requested()) {
            auto connected = connectAndSubscribe();
            if (connected) {
                connection_ = std::move(connected.value());
                logLine("PulseSourceWatcher: Reconnected to the sound server");
                onChange_();
                break;
            }
            std::unique_lock guard(mutex_);
            changed_.wait_for(guard, stop, delay, [] { return false; });
            delay = std::min<std::chrono::milliseconds>(delay * 2, kLongestRetryDelay);
        }
    }
}

}  // namespace quonvera
