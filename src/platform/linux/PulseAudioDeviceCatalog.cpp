#include "platform/linux/PulseAudioDeviceCatalog.h"

#include "platform/linux/PulseSourceWatcher.h"

#include <pulse/pulseaudio.h>

namespace quonvera {

namespace {

const Duration kTimeout = seconds(2);

struct SourceList {
    pa_threaded_mainloop* mainloop;
    std::vector<AudioDevice> devices{};
    bool done = false;
    bool failed = false;
};

void onSourceInfo(pa_context*, const pa_source_info* info, int endOfList, void* userdata) {
    auto* list = static_cast<SourceList*>(userdata);
    if (endOfList < 0) list->failed = true;
    if (endOfList != 0) {
        list->done = true;
        PulseConnection::signal(list->mainloop);
        return;
    }
    if (info->monitor_of_sink != PA_INVALID_INDEX || info->name == nullptr || info->description == nullptr) return;
    if (info->name[0] == '\0' || info->description[0] == '\0') return;
    list->devices.push_back(AudioDevice{info->index, info->name, info->description});
}

struct ServerInfo {
    pa_threaded_mainloop* mainloop;
    std::optional<std::string> defaultSource{};
    bool done = false;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* result = static_cast<ServerInfo*>(userdata);
    if (info != nullptr && info->default_source_name != nullptr && info->default_source_name[0] != '\0')
        result->defaultSource = info->default_source_name;
    result->done = true;
    PulseConnection::signal(result->mainloop);
}

// With the lock held: waits for `operation` to end, cancelling it on timeout.
template <typename Done>
bool finish(PulseConnection& connection, pa_operation* operation, Done done) {
    if (operation == nullptr) return false;
    const bool finished = connection.waitUntil(done, kTimeout);
    if (!finished) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return finished;
}

}  // namespace

PulseAudioDeviceCatalog::PulseAudioDeviceCatalog(std::shared_ptr<SharedPulseConnection> server)
    : server_(std::move(server)) {}

Result<std::shared_ptr<PulseConnection>, int> PulseAudioDeviceCatalog::connection() {
    auto connected = server_->get(kTimeout);
    if (!connected) return connected.error().status;
    return connected.value();
}

Result<std::vector<AudioDevice>, int> PulseAudioDeviceCatalog::inputDevices() {
    auto connected = connection();
    if (!connected) return connected.error();
    PulseConnection& server = *connected.value();
    PulseConnection::Lock lock(server);
    SourceList list{server.mainloop()};
    pa_operation* operation = pa_context_get_source_info_list(server.context(), onSourceInfo, &list);
    if (!finish(server, operation, [&] { return list.done; })) return operation == nullptr ? pa_context_errno(server.context()) : PA_ERR_TIMEOUT;
    if (list.failed) return pa_context_errno(server.context());
    return std::move(list.devices);
}

std::optional<std::string> PulseAudioDeviceCatalog::defaultInputDeviceUID() {
    auto connected = connection();
    if (!connected) return std::nullopt;
    PulseConnection& server = *connected.value();
    PulseConnection::Lock lock(server);
    ServerInfo info{server.mainloop()};
    if (!finish(server, pa_context_get_server_info(server.context(), onServerInfo, &info), [&] { return info.done; }))
        return std::nullopt;
    return info.defaultSource;
}

Result<Subscription, int> PulseAudioDeviceCatalog::watchDeviceChanges(std::function<void()> onChange) {
    auto watcher = PulseSourceWatcher::start(std::move(onChange));
    if (!watcher) return watcher.error();
    std::shared_ptr<PulseSourceWatcher> running = std::move(watcher.value());
    return Subscription([running] { running->stop(); });
}

}  // namespace quonvera
