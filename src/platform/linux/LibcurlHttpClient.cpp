/*
 * Runs each HTTP transfer on the calling thread through libcurl's multi interface. send collects
 * the body through BodySink and receive streams it through ReceiverSink. Both go through transfer,
 * which configures an easy handle and polls until it is done, stopped or failed, then maps the
 * outcome to a response or an HttpError. collectHeader fills response.headers as they arrive, and
 * ReceiverSink passes them with the status before the first body piece.
 */
#include "platform/linux/LibcurlHttpClient.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quonvera {
namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Body collection for send: limit is the optional byte cap, and overflowed records that the cap
// ended the transfer.
struct BodySink {
    std::string& body;
    std::optional<std::size_t> limit;
    bool overflowed = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* target) {
    auto& sink = *static_cast<BodySink*>(target);
    const size_t length = size * count;
    // Written as a subtraction so that size plus length cannot overflow, since body never exceeds
    // limit. With limit 10, 8 bytes held and a 5-byte piece, 5 > 2 ends the transfer.
    if (sink.limit && length > *sink.limit - sink.body.size()) {
        sink.overflowed = true;
        return 0;  // anything but `length` ends the transfer
    }
    sink.body.append(data, length);
    return length;
}

// A streamed body: the head goes to the receiver before the first piece of the body.
struct ReceiverSink {
    HttpBodyReceiver& receiver;
    CURL* handle;
    const HttpHeaders& headers;
    bool headDelivered = false;
    bool ended = false;  // the receiver ended the transfer

    // Reads the status known so far and passes it with the headers collected up to now; a false
    // answer from the receiver ends the transfer.
    bool deliverHead() {
        headDelivered = true;
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return receiver.receiveHead(static_cast<int>(status), headers);
    }
};

size_t passBody(char* data, size_t size, size_t count, void* target) {
    auto& sink = *static_cast<ReceiverSink*>(target);
    const size_t length = size * count;
    // The head is sent once, before the first body piece. A false answer from receiveHead or
    // receiveBody stops libcurl and marks ended.
    if ((!sink.headDelivered && !sink.deliverHead()) || !sink.receiver.receiveBody(std::string_view(data, length))) {
        sink.ended = true;
        return 0;  // anything but `length` ends the transfer
    }
    return length;
}

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Returning the full size keeps libcurl going. Lines without a colon, such as the blank line that
// closes the block, are skipped, and trim removes the trailing CRLF.
size_t collectHeader(char* data, size_t size, size_t count, void* target) {
    auto& headers = *static_cast<HttpHeaders*>(target);
    const std::string_view line(data, size * count);
    // A new status line (after "100 Continue" or similar) starts a fresh header block.
    if (line.starts_with("HTTP/")) {
        headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return size * count;
}

long milliseconds(Duration duration) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

HttpError failure(CURLcode code, const char* detail) {
    // Uses the error buffer's text when it holds any, otherwise the generic text for the code.
    std::string message = detail && *detail ? detail : curl_easy_strerror(code);
    return {HttpError::Kind::failed, std::move(message)};
}

}  // namespace

LibcurlHttpClient::LibcurlHttpClient() {
    static std::once_flag once;
    // curl_global_init is not thread-safe, so call_once runs it exactly once per process, however
    // many clients are created.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<HttpResponse, HttpError> LibcurlHttpClient::send(const HttpRequest& request, std::stop_token stopToken) {
    return transfer(request, nullptr, stopToken);
}

Result<HttpResponse, HttpError> LibcurlHttpClient::receive(const HttpRequest& request, HttpBodyReceiver& receiver,
                                                           std::stop_token stopToken) {
    return transfer(request, &receiver, stopToken);
}

Result<HttpResponse, HttpError> LibcurlHttpClient::transfer(const HttpRequest& request, HttpBodyReceiver* receiver,
                                                            std::stop_token stopToken) {
    const HttpError cancelled{HttpError::Kind::cancelled, "cancelled"};
    if (stopToken.stop_requested()) return cancelled;

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) return HttpError{HttpError::Kind::failed, "Could not start an HTTP transfer"};

    curl_slist* rawList = nullptr;
    for (const auto& [name, value] : request.headers) rawList = curl_slist_append(rawList, (name + ": " + value).c_str());
    // libcurl would otherwise add these on its own; "Expect: 100-continue" also costs a round trip.
    for (const char* name : {"Accept", "Expect"})
        if (!findHeader(request.headers, name)) rawList = curl_slist_append(rawList, (std::string(name) + ":").c_str());
    // libcurl holds the list by pointer, so it must stay alive until the transfer ends; its owner
    // lasts for the whole function.
    std::unique_ptr<curl_slist, ListDeleter> headerList(rawList);

    HttpResponse response;
    BodySink sink{response.body, request.maxResponseBytes, false};
    std::optional<ReceiverSink> receiverSink;
    // libcurl writes its detailed message here, and the buffer lives past every call that may fill
    // it.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    // Only http and https are allowed, for redirects as well, with at most 10 redirects when they
    // are followed.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals, which is needed when it runs off the main thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A service on this machine is reached directly, whatever proxy the environment names.
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    if (receiver) {
        receiverSink.emplace(ReceiverSink{*receiver, handle, response.headers});
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, passBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &*receiverSink);
    } else {
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    }
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &response.headers);
    if (request.totalTimeout) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, milliseconds(*request.totalTimeout));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(request.idleTimeout));
    // idleTimeout bounds both connecting and stalls: a transfer that stays below
    // idleBytesPerSecond for that many whole seconds ends. The minimum is 1 second, so 500 ms
    // becomes 1.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.idleBytesPerSecond));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(request.idleTimeout).count())));
    // A GET with a body, or any other method, goes through the POST setup. CUSTOMREQUEST then
    // replaces the method name, so a PUT sends its body as PUT.
    if (request.method == "GET" && request.body.empty()) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        // The body is sent from the request's own buffer, without a copy.
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        if (request.method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    if (curl_multi_add_handle(multi.get(), handle) != CURLM_OK)
        return HttpError{HttpError::Kind::failed, "Could not start an HTTP transfer"};

    CURLcode outcome = CURLE_OK;
    bool stopped = false;
    {
        // A stop request from another thread wakes curl_multi_poll at once. The callback is
        // unregistered when this block ends, before the handle is removed.
        std::stop_callback wake(stopToken, [m = multi.get()] { curl_multi_wakeup(m); });
        int running = 1;
        while (true) {
            if (stopToken.stop_requested()) {
                stopped = true;
                break;
            }
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                outcome = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) {
                int queued = 0;
                while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
                    if (message->msg == CURLMSG_DONE) outcome = message->data.result;
                break;
            }
            // Waits up to one second for socket activity or a wakeup, then performs again.
            curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        }
    }
    curl_multi_remove_handle(multi.get(), handle);

    // The checks run from most specific to least. A cap overflow or a receiver stop also makes
    // libcurl fail with a write error, so both are reported before outcome.
    if (stopped) return cancelled;
    if (sink.overflowed)
        return HttpError{HttpError::Kind::responseTooLarge,
                         "The response is larger than " + std::to_string(*sink.limit) + " bytes"};
    if (receiverSink && receiverSink->ended)
        return HttpError{HttpError::Kind::failed, "The receiver ended the transfer"};
    if (outcome != CURLE_OK) return failure(outcome, errorBuffer);
    // A response with an empty body never reaches passBody, so the head is delivered here; a
    // successful transfer thus always gives the receiver its head.
    if (receiverSink && !receiverSink->headDelivered && !receiverSink->deliverHead())
        return HttpError{HttpError::Kind::failed, "The receiver ended the transfer"};
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.statusCode = static_cast<int>(status);
    return response;
}

}  // namespace quonvera
