#include "ServiceServer.h"

#include "EnhancementUpstream.h"
#include "LogLine.h"
#include "TranscriptionUpstream.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sys/socket.h>

namespace quonvera::service {

// httplib's server with a listen backlog fit for hundreds of clients connecting at once.
class HttpServer : public httplib::Server {
public:
    void widenBacklog(int backlog) { ::listen(svr_sock_, backlog); }
};

namespace {

using Clock = std::chrono::steady_clock;

// What the request log line needs to know about the request being served on this thread.
// A worker thread serves one request at a time, from the pre-routing hook to the logger.
struct RequestContext {
    Clock::time_point started = Clock::now();
    std::string install = "-";
    std::string error;
    double upstreamSeconds = -1;
};
thread_local RequestContext current;

constexpr std::size_t formOverheadBytes = 64 * 1024;  // multipart headers and the small fields

std::string routeOf(const httplib::Request& request) {
    for (const char* route : {"/api/transcribe", "/api/enhance", "/healthz", "/metrics"})
        if (request.path == route) return route;
    return "other";
}

void answerJson(httplib::Response& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void answerError(httplib::Response& response, int status, const std::string& message,
                 const std::string& retryAfter = "") {
    if (!retryAfter.empty()) response.set_header("Retry-After", retryAfter);
    current.error = message;
    answerJson(response, status, {{"error", message}});
}

// Holds one of the concurrency limit's places for as long as it exists.
class InFlightSlot {
public:
    InFlightSlot(std::atomic<int>& inFlight, int limit) : inFlight_(inFlight) {
        held_ = inFlight_.fetch_add(1) < limit;
        if (!held_) inFlight_.fetch_sub(1);
    }
    ~InFlightSlot() {
        if (held_) inFlight_.fetch_sub(1);
    }
    InFlightSlot(const InFlightSlot&) = delete;
    InFlightSlot& operator=(const InFlightSlot&) = delete;
    bool held() const { return held_; }

private:
    std::atomic<int>& inFlight_;
    bool held_ = false;
};

void answerProvider(httplib::Response& response, const ProviderReply& reply) {
    current.upstreamSeconds = reply.upstreamSeconds;
    if (reply.status == 200) {
        answerJson(response, 200, {{"text", reply.text}});
        return;
    }
    answerError(response, reply.status, reply.error, reply.retryAfter);
}

}  // namespace

ServiceServer::ServiceServer(ServiceConfig config, std::unique_ptr<RateLimiter> rateLimiter)
    : config_(std::move(config)), rateLimiter_(std::move(rateLimiter)), http_(std::make_unique<HttpServer>()) {
    const size_t workers = static_cast<size_t>(config_.concurrencyLimit) + 16;
    http_->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    const auto readTimeout = std::chrono::duration<double>(config_.readTimeoutSeconds);
    http_->set_read_timeout(std::chrono::duration_cast<std::chrono::microseconds>(readTimeout));
    // An idle keep-alive connection holds a worker thread, so it is not kept for long.
    http_->set_keep_alive_timeout(2);
    http_->set_keep_alive_max_count(1000);
    http_->set_payload_max_length(config_.maxAudioBytes + formOverheadBytes);
    http_->set_tcp_nodelay(true);
    installRoutes();
}

ServiceServer::~ServiceServer() = default;

bool ServiceServer::bind() {
    if (config_.listenPort == 0) {
        port_ = http_->bind_to_any_port(config_.listenHost);
        if (port_ <= 0) return false;
    } else {
        if (!http_->bind_to_port(config_.listenHost, config_.listenPort)) return false;
        port_ = config_.listenPort;
    }
    http_->widenBacklog(1024);
    return true;
}

void ServiceServer::run() { http_->listen_after_bind(); }

void ServiceServer::stop() { http_->stop(); }

void ServiceServer::installRoutes() {
    // Bodies over payload_max_length are refused by httplib itself, which reads and drops the
    // rest of the body so that none of it is taken for a further request. The per-route limits
    // below it are checked once the body is in.
    http_->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        current = RequestContext{};
        const auto installId = request.get_header_value("X-Install-ID");
        if (!installId.empty()) current.install = installIdDigest(installId);
        return httplib::Server::HandlerResponse::Unhandled;
    });

    http_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        const auto route = routeOf(request);
        metrics_.countRequest(route, response.status);
        // A multipart body is parsed as it is read and not kept whole; its declared length counts.
        const size_t received = std::max<size_t>(request.body.size(), request.get_header_value<uint64_t>("Content-Length"));
        const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - current.started).count();
        // Only known methods: what a client sends never reaches the log as it is.
        const bool knownMethod = request.method == "GET" || request.method == "POST" || request.method == "HEAD" ||
                                 request.method == "PUT" || request.method == "DELETE" || request.method == "OPTIONS";
        char line[512];
        std::snprintf(line, sizeof line, "ServiceServer: %s %s status=%d in=%zu out=%zu ms=%.1f upstream_ms=%s install=%s%s%s",
                      knownMethod ? request.method.c_str() : "-", route.c_str(), response.status,
                      received, response.body.size(), milliseconds,
                      current.upstreamSeconds < 0 ? "-" : std::to_string(std::lround(current.upstreamSeconds * 1000)).c_str(),
                      current.install.c_str(), current.error.empty() ? "" : " error=", current.error.c_str());
        logLine(line);
        current = RequestContext{};  // a request httplib refuses before routing starts afresh
    });

    http_->set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        answerError(response, 500, "internal error");
    });

    http_->Get("/healthz", [](const httplib::Request&, httplib::Response& response) {
        answerJson(response, 200, {{"status", "ok"}});
    });

    http_->Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(metrics_.render(), "text/plain; version=0.0.4");
    });

    // The checks every API request passes before any work is done; false when `response` holds
    // the refusal.
    auto admit = [this](const httplib::Request& request, httplib::Response& response) {
        const auto installId = request.get_header_value("X-Install-ID");
        if (installId.empty() || installId.size() > 128) {
            answerError(response, 400, "missing or invalid X-Install-ID");
            return false;
        }
        const auto decision = rateLimiter_->take(current.install);
        if (!decision.allowed) {
            metrics_.countRateLimited();
            answerError(response, 429, "rate limited", std::to_string(decision.retryAfterSeconds));
            return false;
        }
        return true;
    };
    // An API route's own work runs once the request is admitted and holds a slot under the
    // concurrency limit.
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    auto admitted = [this, admit](Handler handle) {
        return [this, admit, handle = std::move(handle)](const httplib::Request& request, httplib::Response& response) {
            if (!admit(request, response)) return;
            InFlightSlot slot(metrics_.inFlight(), config_.concurrencyLimit);
            if (!slot.held()) {
                metrics_.countOverCapacity();
                answerError(response, 503, "busy", "1");
                return;
            }
            handle(request, response);
        };
    };

    http_->Post("/api/transcribe", admitted([this](const httplib::Request& request, httplib::Response& response) {
        if (!request.is_multipart_form_data()) {
            answerError(response, 400, "expected a multipart form");
            return;
        }
        if (request.files.count("file") != 1) {
            answerError(response, 400, "expected exactly one file part");
            return;
        }
        const auto& file = request.files.find("file")->second;
        if (file.content.empty()) {
            answerError(response, 400, "empty file");
            return;
        }
        if (file.content.size() > config_.maxAudioBytes) {
            answerError(response, 413, "audio too large");
            return;
        }
        auto field = [&](const char* name) {
            const auto found = request.files.find(name);
            return found == request.files.end() ? std::string() : found->second.content;
        };
        TranscriptionUpload upload{file.content, file.filename, file.content_type, field("model"), field("prompt")};
        const auto reply = transcribeUpstream(config_, upload);
        metrics_.observeUpstream("transcription", reply.upstreamSeconds);
        answerProvider(response, reply);
    }));

    http_->Post("/api/enhance", admitted([this](const httplib::Request& request, httplib::Response& response) {
        if (request.body.size() > config_.maxJsonBytes) {
            answerError(response, 413, "request body too large");
            return;
        }
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("prompt") || !body["prompt"].is_string() ||
            body["prompt"].get_ref<const std::string&>().empty() || !body.contains("max_tokens") ||
            !body["max_tokens"].is_number_integer() || body["max_tokens"].get<long long>() < 1) {
            answerError(response, 400, "expected {\"prompt\": text, \"max_tokens\": positive integer}");
            return;
        }
        const int maxTokens = static_cast<int>(
            std::min<long long>(body["max_tokens"].get<long long>(), config_.enhancementMaxTokens));
        const auto reply = enhanceUpstream(config_, body["prompt"].get<std::string>(), maxTokens);
        metrics_.observeUpstream("enhancement", reply.upstreamSeconds);
        answerProvider(response, reply);
    }));
}

}  // namespace quonvera::service
