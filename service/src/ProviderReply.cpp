/*
 * Maps the result of one upstream call to the status the service answers with. A timeout gives 504
 * and an unreachable provider gives 502. A provider 429 is passed through with a cleaned
 * Retry-After. Any other non-2xx status gives 502, and so does a 2xx body from which the given
 * extractor finds no text. Only the remaining case carries text, with status 200.
 */
#include "ProviderReply.h"

#include <algorithm>
#include <cctype>

namespace quonvera::service {
namespace {

// Retry-After in whole seconds, at least 1; an HTTP date or nonsense becomes 1.
std::string retryAfterSeconds(const std::string& value) {
    // Up to six digits keeps stoi within int range. For example, "120" stays "120", while "0",
    // "abc" or seven digits become "1".
    if (value.empty() || value.size() > 6 ||
        !std::ranges::all_of(value, [](unsigned char c) { return std::isdigit(c); }))
        return "1";
    return std::stoi(value) < 1 ? "1" : std::to_string(std::stoi(value));
}

}  // namespace

ProviderReply replyFromUpstream(const UpstreamResponse& response,
                                const std::function<std::optional<std::string>(const std::string&)>& extractText) {
    ProviderReply reply;
    reply.upstreamSeconds = response.seconds;
    reply.upstreamStatus = response.status;
    switch (response.outcome) {
    case UpstreamResponse::Outcome::timedOut:
        reply.status = 504;
        reply.error = "upstream timed out";
        return reply;
    case UpstreamResponse::Outcome::failed:
        reply.status = 502;
        reply.error = "upstream unreachable: " + response.error;
        return reply;
    case UpstreamResponse::Outcome::answered:
        break;
    }
    if (response.status == 429) {
        // The provider's limit is ours: the application waits and tries again.
        reply.status = 429;
        reply.retryAfter = retryAfterSeconds(response.retryAfter);
        reply.error = "upstream rate limited";
        return reply;
    }
    // Any status outside 200 to 299 here, including 3xx, is reported as 502 together with the
    // provider's code.
    if (response.status < 200 || response.status > 299) {
        reply.status = 502;
        reply.error = "upstream status " + std::to_string(response.status);
        return reply;
    }
    // The extractor runs only on a 2xx body.
    auto text = extractText(response.body);
    if (!text) {
        reply.status = 502;
        reply.error = "upstream reply not understood";
        return reply;
    }
    reply.text = std::move(*text);
    return reply;
}

}  // namespace quonvera::service
