/*
 * Sends one HTTP POST to a provider with libcurl and collects its status, body and Retry-After
 * header. postUpstream reuses a curl handle kept per thread and installs the request's headers. As
 * the reply arrives, onBody and onHeader fill an Exchange, and onBody stops the transfer once the
 * body would pass 8 MiB. UpstreamResponse::outcome tells timeouts, transport failures and answered
 * replies apart.
 */
#include "UpstreamHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

namespace quonvera::service {
namespace {

constexpr std::size_t maxReplyBytes = 8 * 1024 * 1024;

struct Exchange {
    std::string body;
    std::string retryAfter;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    const size_t bytes = size * count;
    // Returning fewer bytes than were given makes curl abort the transfer with a write error.
    // tooLarge lets the caller report the size instead of curl's own message.
    if (exchange.body.size() + bytes > maxReplyBytes) {
        exchange.tooLarge = true;
        return 0;
    }
    exchange.body.append(data, bytes);
    return bytes;
}

// Called once per header line, status line included. The name is matched without regard to case
// and the value is trimmed of blanks and the CRLF, so "Retry-After:  30\r\n" stores "30". A later
// Retry-After replaces an earlier one.
size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "retry-after") {
            std::string value = line.substr(colon + 1);
            const auto first = value.find_first_not_of(" \t");
            const auto last = value.find_last_not_of(" \t\r\n");
            exchange.retryAfter = first == std::string::npos ? "" : value.substr(first, last - first + 1);
        }
    }
    return bytes;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// Call once at start-up, before any worker thread makes a transfer, as libcurl's global setup
// requires.
void initialiseUpstreamHttp() { curl_global_init(CURL_GLOBAL_DEFAULT); }

UpstreamResponse postUpstream(const UpstreamRequest& request) {
    UpstreamResponse response;
    const auto started = std::chrono::steady_clock::now();
    // One handle per worker thread, reset for each request: its connection cache keeps the
    // connection (and TLS session) to the provider open between requests.
    thread_local std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        response.error = "cannot create a transfer";
        return response;
    }
    // Reset clears the previous request's options and callbacks but keeps the handle's connection
    // cache.
    curl_easy_reset(curl.get());
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        // curl_slist_append returns the list's new head, so ownership is handed out and taken back
        // on each append.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    // No "Expect: 100-continue" round trip and no Accept header of curl's own.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    headers.reset(curl_slist_append(headers.release(), "Accept:"));

    Exchange exchange;
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    // Allows only http and https, follows no redirects and uses no signals, as curl requires when
    // transfers run on several threads.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // curl reads the body straight from request.body without copying it, so the request must stay
    // alive until curl_easy_perform returns.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // The whole transfer is bounded by the configured timeout, and connecting by at most 10 s. A
    // 50 s timeout gives 50000 ms and 10000 ms; 0.5 s gives 500 ms for both.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutSeconds * 1000));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, std::min(10000L, static_cast<long>(request.timeoutSeconds * 1000)));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);

    const CURLcode result = curl_easy_perform(handle);
    response.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A timeout is reported apart from other failures. A reply cut off at 8 MiB shows up as a
    // failure with its own message.
    if (result == CURLE_OPERATION_TIMEDOUT) {
        response.outcome = UpstreamResponse::Outcome::timedOut;
        response.error = curl_easy_strerror(result);
        return response;
    }
    if (result != CURLE_OK) {
        response.outcome = UpstreamResponse::Outcome::failed;
        response.error = exchange.tooLarge ? "reply larger than 8 MB" : curl_easy_strerror(result);
        return response;
    }
    // Any completed exchange counts as answered, whatever its status, so the caller judges 4xx and
    // 5xx replies.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.outcome = UpstreamResponse::Outcome::answered;
    response.status = static_cast<int>(status);
    response.body = std::move(exchange.body);
    response.retryAfter = std::move(exchange.retryAfter);
    return response;
}

}  // namespace quonvera::service
