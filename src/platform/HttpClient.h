#pragma once

#include "core/MainQueue.h"
#include "core/Result.h"

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quonvera {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first header with this name (compared without regard to case).
std::optional<std::string> findHeader(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent as given, in this order. The client adds only what HTTP itself needs (Host,
    // Content-Length); it sends no Accept, Expect or authentication header of its own.
    HttpHeaders headers;
    std::string body;
    // The request fails when fewer than `idleBytesPerSecond` bytes a second move for this long
    // (connecting included)...
    Duration idleTimeout = seconds(30);
    std::size_t idleBytesPerSecond = 1;
    // ...or when the whole exchange takes longer than this; no limit when absent (a download).
    std::optional<Duration> totalTimeout = seconds(60);
    // Redirects are followed (a download from a mirror); otherwise a 3xx answer is returned as
    // it is.
    bool followRedirects = false;
    // The request fails with HttpError::Kind::responseTooLarge as soon as the response body grows
    // past this many bytes; no limit when absent.
    std::optional<std::size_t> maxResponseBytes;
};

struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;  // as received, names in their received case
    std::string body;

    std::optional<std::string> header(std::string_view name) const { return findHeader(headers, name); }
};

// Why a request produced no response.
struct HttpError {
    enum class Kind {
        cancelled,         // the caller's stop token asked to stop
        failed,            // no connection, timeout, refused address, broken transfer
        responseTooLarge,  // the body outgrew HttpRequest::maxResponseBytes; the transfer was ended
    };
    Kind kind;
    std::string message;
};

// Takes a response body too large to hold in memory (a model file) piece by piece, as it arrives.
class HttpBodyReceiver {
public:
    virtual ~HttpBodyReceiver() = default;
    // The status and headers of the final response, once, before its body (also when the body
    // is empty). False ends the transfer.
    virtual bool receiveHead(int statusCode, const HttpHeaders& headers) = 0;
    // The next piece of the body. False ends the transfer (the piece could not be kept).
    virtual bool receiveBody(std::string_view piece) = 0;
};

// Sends HTTP requests. Redirects are followed only when the request asks for it.
// Only the http and https schemes are accepted.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Blocks until the response has arrived or the request failed. A stop request ends the
    // call promptly with HttpError::Kind::cancelled. Safe to call from several threads at once.
    virtual Result<HttpResponse, HttpError> send(const HttpRequest& request, std::stop_token stopToken) = 0;
    // Like send, but the body goes to `receiver` as it arrives (the returned response's body is
    // empty; request.maxResponseBytes does not apply). When the receiver ends the transfer the
    // call fails with HttpError::Kind::failed.
    virtual Result<HttpResponse, HttpError> receive(const HttpRequest& request, HttpBodyReceiver& receiver,
                                                    std::stop_token stopToken) = 0;
};

}  // namespace quonvera
