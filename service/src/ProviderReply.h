#pragma once

#include "UpstreamHttp.h"

#include <functional>
#include <optional>
#include <string>

namespace quonvera::service {

// What the service answers after asking a provider: 200 with the text, or the failure status
// the application understands (429 and 502 and 504, with Retry-After where it helps).
struct ProviderReply {
    int status = 200;
    std::string text;
    std::string error;       // for the log; never shown with user content
    std::string retryAfter;  // seconds, for 429
    int upstreamStatus = 0;
    double upstreamSeconds = 0;
};

// Turns the provider's response into the reply. `extractText` finds the text in a 2xx body
// (nothing: the body is not what the provider's API returns).
ProviderReply replyFromUpstream(const UpstreamResponse& response,
                                const std::function<std::optional<std::string>(const std::string&)>& extractText);

}  // namespace quonvera::service
