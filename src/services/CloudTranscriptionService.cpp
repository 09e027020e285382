/*
 * Uploads a recording as a multipart form to the transcription endpoint and returns the "text"
 * field of the JSON reply, retrying transient failures with a doubling back-off. The constructor
 * starts the network monitor, whose handler writes a shared connected flag. transcribe checks that
 * flag before the first attempt and after each wait. Each attempt builds the form, sizes its
 * timeout with attemptTimeout, and maps transport, status and decoding outcomes to
 * CloudTranscriptionError kinds. The injected sleep performs the waits, and the stop token can end
 * them early.
 */
#include "services/CloudTranscriptionService.h"

#include "core/Log.h"
#include "core/Uuid.h"
#include "services/ServiceUrl.h"
#include "services/TranscriptionFormBody.h"

#include <nlohmann/json.hpp>

namespace quonvera {
namespace {

using Kind = CloudTranscriptionError::Kind;

// Builds an error of the given kind with no message and status 0.
CloudTranscriptionError error(Kind kind) { return {kind, {}, 0}; }

constexpr Duration kAnswerAllowance = std::chrono::seconds(60);
constexpr std::size_t kSlowestUploadBytesPerSecond = 32 * 1024;

}  // namespace

CloudTranscriptionService::CloudTranscriptionService(HttpClient& http, std::unique_ptr<NetworkMonitor> networkMonitor,
                                                     std::string installId, const std::string& baseUrl, Sleep sleep)
    : http_(http),
      networkMonitor_(std::move(networkMonitor)),
      installId_(std::move(installId)),
      proxyEndpoint_(baseUrl + "/api/transcribe"),
      sleep_(std::move(sleep)) {
    // connected_ starts true, so transcribe goes ahead before the monitor's first report arrives.
    networkMonitor_->start([connected = connected_](bool isConnected) {
        connected->store(isConnected);
        logLine(std::string("CloudTranscriptionService: Network status changed - connected: ") +
                (isConnected ? "true" : "false"));
    });
}

// Cancelling the monitor here stops further status callbacks once the service is gone.
CloudTranscriptionService::~CloudTranscriptionService() { networkMonitor_->cancel(); }

Duration CloudTranscriptionService::attemptTimeout(std::size_t uploadBytes) {
    // The multiplication is done in size_t and the division truncates: 1,000,000 bytes give
    // 1,000,000,000 / 32768 = 30517 ms, for a limit of about 90.5 s.
    const auto uploadMilliseconds =
        static_cast<std::chrono::milliseconds::rep>(uploadBytes * 1000 / kSlowestUploadBytesPerSecond);
    return kAnswerAllowance + std::chrono::milliseconds(uploadMilliseconds);
}

Result<std::string, CloudTranscriptionError> CloudTranscriptionService::transcribe(
    const std::filesystem::path& audioFile, std::stop_token stopToken) {
    // Being offline is detected before any file is read or any request is built.
    if (!isConnected()) return error(Kind::offline);
    for (int n = 1;; ++n) {
        auto outcome = attempt(audioFile, stopToken);
        if (outcome.ok()) return outcome;
        const CloudTranscriptionError& failure = outcome.error();
        // The loop stops when isRetried says the failure is final, or after the third attempt; the
        // last failure is returned unchanged.
        if (!failure.isRetried() || n == kMaxRetries) return outcome;

        // The wait doubles with each attempt: 1 s after attempt 1 and 2 s after attempt 2, or 2 s
        // and 4 s when rate-limited. No wait follows the final attempt.
        Duration wait = kBaseRetryDelay * (1 << (n - 1));
        if (failure.kind == Kind::rateLimited) wait *= 2;
        logLine("CloudTranscriptionService: Attempt " + std::to_string(n) + " failed, retrying in " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + "s...");
        // A sleep cut short, or a stop requested just as it ended, gives cancelled instead of
        // another attempt; the network is checked again because it may have dropped during the
        // wait.
        if (!sleep_(wait, stopToken) || stopToken.stop_requested()) return error(Kind::cancelled);
        if (!isConnected()) return error(Kind::offline);
    }
}

Result<std::string, CloudTranscriptionError> CloudTranscriptionService::attempt(const std::filesystem::path& audioFile,
                                                                                std::stop_token stopToken) {
    if (!isPermittedServiceUrl(proxyEndpoint_)) return error(Kind::invalidURL);
    // Checking before the form is built means a stop requested earlier avoids reading the audio
    // file.
    if (stopToken.stop_requested()) return error(Kind::cancelled);

    // Each attempt uses a fresh UUID as its multipart boundary.
    const std::string boundary = makeUuidString();
    auto body = buildTranscriptionFormBody(audioFile, boundary);
    // A form that cannot be built is reported as networkError with the form builder's message.
    if (!body.ok()) return CloudTranscriptionError{Kind::networkError, body.error().message, 0};

    HttpRequest request;
    request.method = "POST";
    request.url = proxyEndpoint_;
    request.idleTimeout = kNoProgressTimeout;
    // The total limit is based on the finished body, including the form's part headers and
    // boundaries.
    request.totalTimeout = attemptTimeout(body.value().size());
    request.headers = {{"X-Install-ID", installId_}, {"Content-Type", "multipart/form-data; boundary=" + boundary}};
    request.body = std::move(body.value());
    request.maxResponseBytes = kMaxResponseBytes;

    auto sent = http_.send(request, stopToken);
    if (!sent.ok()) {
        // Cancellation is mapped separately so that it does not become a networkError.
        if (sent.error().kind == HttpError::Kind::cancelled) return error(Kind::cancelled);
        if (sent.error().kind == HttpError::Kind::responseTooLarge) {
            logLine("CloudTranscriptionService: Failed to decode response: " + sent.error().message);
            return error(Kind::decodingError);
        }
        return CloudTranscriptionError{Kind::networkError, sent.error().message, 0};
    }
    const HttpResponse& response = sent.value();
    // 429 is tested before the generic non-2xx check, so it gets its own kind and the doubled
    // back-off.
    if (response.statusCode == 429) return error(Kind::rateLimited);
    if (response.statusCode < 200 || response.statusCode > 299)
        return CloudTranscriptionError{Kind::serverError, {}, response.statusCode};

    std::string text;
    try {
        // Malformed JSON, a missing key and a non-string "text" all throw a json exception and end
        // as decodingError.
        text = nlohmann::json::parse(response.body).at("text").get<std::string>();
    } catch (const nlohmann::json::exception& decodeError) {
        logLine(std::string("CloudTranscriptionService: Failed to decode response: ") + decodeError.what());
        return error(Kind::decodingError);
    }
    // An empty transcript is a failure kind of its own, not a result.
    if (text.empty()) return error(Kind::noTranscriptionReturned);
    return text;
}

}  // namespace quonvera
