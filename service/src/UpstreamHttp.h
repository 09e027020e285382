#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quonvera::service {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct UpstreamRequest {
    std::string url;
    Headers headers;  // sent as given, in this order
    std::string body;
    double timeoutSeconds = 50;
};

struct UpstreamResponse {
    enum class Outcome { answered, timedOut, failed };
    Outcome outcome = Outcome::failed;
    int status = 0;
    std::string body;
    std::string retryAfter;  // the Retry-After header, if any
    std::string error;       // why there was no answer
    double seconds = 0;      // how long the exchange took
};

// POSTs to a provider with libcurl: no redirects, http and https only, a bounded reply size.
// Safe to call from several threads at once: each thread has its own handle, which keeps its
// connection to the provider open for the thread's next request.
UpstreamResponse postUpstream(const UpstreamRequest& request);

// Once per process, before any thread sends.
void initialiseUpstreamHttp();

}  // namespace quonvera::service
