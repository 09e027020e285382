#pragma once

#include "core/BackgroundTasks.h"
#include "core/MainQueue.h"
#include "platform/HttpClient.h"
#include "platform/NetworkMonitor.h"
#include "dictation/contract/CloudTranscriptionServiceInterface.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace quonvera {

// Sends a recording to the cloud service's transcription endpoint as a multipart form and
// returns the text. Transient failures (network, server status, rate limiting) are tried
// again, up to three attempts, with waits of 1 s and 2 s (doubled when rate-limited); nothing
// is sent while the network is down.
class CloudTranscriptionService final : public CloudTranscriptionServiceInterface {
public:
    // Waits for the back-off delay; returns false when the stop token ended the wait early.
    using Sleep = std::function<bool(Duration, std::stop_token)>;

    static constexpr int kMaxRetries = 3;
    static constexpr Duration kBaseRetryDelay = std::chrono::seconds(1);
    // A transcript is a few kilobytes at most; a larger reply is not a transcript.
    static constexpr std::size_t kMaxResponseBytes = 1024 * 1024;

    // An attempt fails when no byte moves for this long, at any point of the exchange.
    static constexpr Duration kNoProgressTimeout = std::chrono::seconds(30);

    // The limit on one whole attempt: 60 s for the service's answer plus the time the upload
    // takes at 32 KB/s (256 kbit/s), so a transfer that keeps moving on a slow uplink is not cut
    // off (a 10 MB form, about 2.5 minutes of audio, gets 365 s). A stalled transfer still ends
    // after `kNoProgressTimeout`.
    static Duration attemptTimeout(std::size_t uploadBytes);

    // `baseUrl` is the service's base URL (see serviceBaseUrl()). The monitor is started here
    // and cancelled on destruction. Tests pass a `sleep` that does not really wait.
    CloudTranscriptionService(HttpClient& http, std::unique_ptr<NetworkMonitor> networkMonitor,
                              std::string installId, const std::string& baseUrl, Sleep sleep = sleepFor);
    ~CloudTranscriptionService() override;
    CloudTranscriptionService(const CloudTranscriptionService&) = delete;
    CloudTranscriptionService& operator=(const CloudTranscriptionService&) = delete;

    Result<std::string, CloudTranscriptionError> transcribe(const std::filesystem::path& audioFile,
                                                            std::stop_token stopToken) override;
    bool isConnected() const override { return connected_->load(); }

    const std::string& proxyEndpoint() const { return proxyEndpoint_; }

private:
    Result<std::string, CloudTranscriptionError> attempt(const std::filesystem::path& audioFile,
                                                         std::stop_token stopToken);

    HttpClient& http_;
    std::unique_ptr<NetworkMonitor> networkMonitor_;
    std::string installId_;
    std::string proxyEndpoint_;
    Sleep sleep_;
    // Shared with the monitor's handler so that it never refers to a destroyed service.
    std::shared_ptr<std::atomic<bool>> connected_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace quonvera
