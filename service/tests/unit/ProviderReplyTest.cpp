/*
 * Checks the pure functions that turn provider replies into the service's answer. enhancementText
 * reads both the Anthropic messages shape and the OpenAI chat shape, and transcriptionText reads
 * transcription JSON. replyFromUpstream maps an upstream outcome, status and Retry-After to the
 * status and Retry-After the application receives. A missing or mistyped text field yields
 * nullopt, which is kept apart from an empty text.
 */
#include "EnhancementUpstream.h"
#include "ProviderReply.h"
#include "TranscriptionUpstream.h"

#include <gtest/gtest.h>

namespace quonvera::service {
namespace {

TEST(ProviderReplyTest, ReadsTheTextOfEachApi) {
    struct Case {
        EnhancementApi api;
        std::string body;
        std::optional<std::string> text;
    };
    const auto anthropic = EnhancementApi::anthropicMessages;
    const auto openai = EnhancementApi::openaiChat;
    for (const auto& c : {
             // Anthropic text blocks are joined in order with no separator. Blocks of other types
             // are skipped, an empty content array gives "", and a non-string text gives nullopt.
             Case{anthropic, R"({"content":[{"type":"text","text":"Hello, "},{"type":"text","text":"world."}]})", "Hello, world."},
             Case{anthropic, R"({"content":[{"type":"thinking","thinking":"x"},{"type":"text","text":"Hi."}]})", "Hi."},
             Case{anthropic, R"({"content":[]})", ""},
             Case{anthropic, R"({"content":[{"type":"text","text":7}]})", std::nullopt},
             Case{anthropic, R"({"type":"error"})", std::nullopt},
             Case{openai, R"({"choices":[{"message":{"role":"assistant","content":"Hi."}}]})", "Hi."},
             Case{openai, R"({"choices":[{"message":{"role":"assistant","content":null}}]})", ""},
             Case{openai, R"({"choices":[]})", std::nullopt},
             Case{openai, "<html>", std::nullopt},
         }) {
        // The body is streamed into the failure message so a failing row can be identified.
        EXPECT_EQ(enhancementText(c.api, c.body), c.text) << c.body;
    }
    EXPECT_EQ(transcriptionText(R"({"text":"Hi.","usage":{}})"), "Hi.");
    EXPECT_EQ(transcriptionText(R"({"text":null})"), std::nullopt);
    // A plain-text body is not accepted as a transcription, even though it looks like one.
    EXPECT_EQ(transcriptionText("Hi."), std::nullopt);
}

TEST(ProviderReplyTest, MapsProviderOutcomesToStatusesTheApplicationUnderstands) {
    struct Case {
        UpstreamResponse::Outcome outcome;
        int upstreamStatus;
        std::string body;
        std::string retryAfter;
        int status;
        std::string expectedRetryAfter;
    };
    using enum UpstreamResponse::Outcome;
    // A 200 passes through only when the reader finds text; an empty text still counts. Any other
    // upstream status except 429, including redirects and 401, becomes 502. A 429 keeps a numeric
    // Retry-After, while an HTTP-date or a missing value becomes "1". A timeout gives 504 and a
    // transport failure gives 502.
    for (const auto& c : {Case{answered, 200, R"({"text":"ok"})", "", 200, ""},
                          Case{answered, 200, R"({"text":""})", "", 200, ""},
                          Case{answered, 200, "not json", "", 502, ""},
                          Case{answered, 500, R"({"text":"ok"})", "", 502, ""},
                          Case{answered, 401, "", "", 502, ""},
                          Case{answered, 302, "", "", 502, ""},
                          Case{answered, 429, "", "20", 429, "20"},
                          Case{answered, 429, "", "Wed, 21 Oct 2015 07:28:00 GMT", 429, "1"},
                          Case{answered, 429, "", "", 429, "1"},
                          Case{timedOut, 0, "", "", 504, ""},
                          Case{failed, 0, "", "", 502, ""}}) {
        UpstreamResponse response;
        response.outcome = c.outcome;
        response.status = c.upstreamStatus;
        response.body = c.body;
        response.retryAfter = c.retryAfter;
        // transcriptionText is the body reader here, so "not json" on a 200 fails for the reader's
        // nullopt, not for the status.
        const auto reply = replyFromUpstream(response, transcriptionText);
        EXPECT_EQ(reply.status, c.status) << c.upstreamStatus << " " << c.body;
        EXPECT_EQ(reply.retryAfter, c.expectedRetryAfter) << c.upstreamStatus;
    }
}

}  // namespace
}  // namespace quonvera::service
