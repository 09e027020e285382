// The enhancement client against the cloud-service stand-in over loopback.
#include "support/CloudServiceStandInTest.h"
#include "services/ClaudeEnhancementService.h"

#include "platform/linux/LibcurlHttpClient.h"
#include "support/CloudServiceStandIn.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace quonvera {
namespace {

using namespace std::chrono_literals;
using Kind = EnhancementError::Kind;
using test::StandInResponse;

// The X-Install-ID header of every request must carry this value unchanged.
const std::string installId = "0F3A52C1-7B8D-4E9F-A0B1-C2D3E4F5A6B7";

class ClaudeEnhancementServiceTest : public test::CloudServiceStandInTest {};

TEST_F(ClaudeEnhancementServiceTest, PostsThePromptAndTokenBudgetAsJson) {
    standIn->script("/api/enhance", {{200, R"({"text":"Meet me at 5 p.m."})", {}, 0, false}});
    ClaudeEnhancementService service(http, installId, standIn->baseUrl());
    const std::string transcript = "meet me at five pm\nok";
    auto result = service.enhance(transcript, true, false, {"Quonvera"}, {});
    ASSERT_TRUE(result.ok()) << result.error().description();
    EXPECT_EQ(result.value(), "Meet me at 5 p.m.");

    const auto requests = standIn->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/enhance");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("X-Install-ID"), installId);
    // The client identifies itself only through the install ID, never with credentials.
    EXPECT_FALSE(requests[0].header("Authorization"));
    const auto body = nlohmann::json::parse(requests[0].body);
    // Builds the expected prompt with the service's own `buildPrompt`, so this checks the request
    // shape rather than the prompt wording. A transcript this short gets a budget of 1000.
    EXPECT_EQ(body, (nlohmann::json{{"prompt", ClaudeEnhancementService::buildPrompt(transcript, true, false, {"Quonvera"})},
                                    {"max_tokens", 1000}}));
    // Comparing the raw body with `dump()` also requires compact output with keys in nlohmann's
    // default sorted order: "max_tokens" before "prompt", with no spaces.
    EXPECT_EQ(requests[0].body, body.dump()) << "compact output";
}

TEST_F(ClaudeEnhancementServiceTest, TokenBudgetFollowsTheTranscriptLength) {
    ClaudeEnhancementService service(http, installId, standIn->baseUrl());
    // 800 user-perceived characters, each "e" plus a combining accent.
    std::string transcript;
    // Each repetition is three bytes, so the transcript is 2400 bytes long. A budget tied to byte
    // length could not yield the expected 1600.
    for (int i = 0; i < 800; ++i) transcript += "e\xCC\x81";
    ASSERT_TRUE(service.enhance(transcript, false, true, {}, {}).ok());
    const auto requests = standIn->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(requests[0].body).at("max_tokens"), 1600);
}

// A case either expects `text` on success, or, when `text` is empty, the error `kind` and
// `statusCode`.
struct ResponseCase {
    const char* name;
    StandInResponse response;
    std::optional<std::string> text;
    Kind kind;
    int statusCode;
};

// Makes gtest print only the case name in failure messages, not the whole response.
void PrintTo(const ResponseCase& c, std::ostream* out) { *out << c.name; }

class EnhancementResponseTest : public ClaudeEnhancementServiceTest,
                                public testing::WithParamInterface<ResponseCase> {};

TEST_P(EnhancementResponseTest, MapsTheResponseWithoutRetrying) {
    const ResponseCase& c = GetParam();
    // Any second request would get the "second try" fallback. The request count and the expected
    // result together show that no retry happens.
    standIn->script("/api/enhance", {c.response}, StandInResponse{200, R"({"text":"second try"})", {}, 0, false});
    ClaudeEnhancementService service(http, installId, standIn->baseUrl());
    auto result = service.enhance("some words", true, true, {}, {});
    if (c.text) {
        ASSERT_TRUE(result.ok()) << result.error().description();
        EXPECT_EQ(result.value(), *c.text);
    } else {
        ASSERT_FALSE(result.ok()) << result.value();
        EXPECT_EQ(result.error().kind, c.kind) << result.error().description();
        EXPECT_EQ(result.error().statusCode, c.statusCode);
    }
    EXPECT_EQ(standIn->requests().size(), 1u);
}

// Unlike transcription, a 429 here maps to `serverError`. "replyTooLarge" exceeds
// `kMaxResponseBytes` by the JSON wrapping around the text. A 204 with no body is a decoding
// error.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnhancementResponseTest,
    testing::Values(
        ResponseCase{"textUnchanged", {200, R"({"text":"  Kept as is.\n","model":"x"})", {}, 0, false},
                     "  Kept as is.\n", {}, 0},
        ResponseCase{"emptyText", {200, R"({"text":""})", {}, 0, false}, std::nullopt, Kind::emptyResponse, 0},
        ResponseCase{"notJson", {200, "Internal proxy page", {}, 0, false}, std::nullopt, Kind::decodingError, 0},
        ResponseCase{"noText", {204, "", {}, 0, false}, std::nullopt, Kind::decodingError, 0},
        ResponseCase{"replyTooLarge",
                      {200, R"({"text":")" + std::string(ClaudeEnhancementService::kMaxResponseBytes, 'a') + R"("})", {}, 0, false},
                      std::nullopt, Kind::decodingError, 0},
        ResponseCase{"serverError", {500, R"({"text":"ignored"})", {}, 0, false}, std::nullopt, Kind::serverError, 500},
        ResponseCase{"rateLimitedIsAServerError", {429, "", {}, 0, false}, std::nullopt, Kind::serverError, 429},
        ResponseCase{"redirectNotFollowed", {301, "", {{"Location", "http://example.com/api/enhance"}}, 0, false},
                     std::nullopt, Kind::serverError, 301},
        ResponseCase{"connectionDropped", {200, "", {}, 0, true}, std::nullopt, Kind::networkError, 0}),
    test::CaseName());

TEST_F(ClaudeEnhancementServiceTest, ErrorDescriptions) {
    standIn->script("/api/enhance", {{500, "", {}, 0, false}});
    ClaudeEnhancementService service(http, installId, standIn->baseUrl());
    // The server-error description includes the status code.
    EXPECT_EQ(service.enhance("x", true, false, {}, {}).error().description(), "Server error (code 500).");
    EXPECT_EQ((EnhancementError{Kind::emptyResponse, {}, 0}.description()), "AI returned empty response.");
    EXPECT_EQ((EnhancementError{Kind::decodingError, {}, 0}.description()), "Failed to process AI response.");
}

TEST_F(ClaudeEnhancementServiceTest, RefusesPlainHttpToAnotherHost) {
    // A plain-HTTP endpoint that is not loopback is refused before anything is sent. It is
    // reported as `networkError`, not a distinct URL error.
    ClaudeEnhancementService service(http, installId, "http://example.com");
    auto result = service.enhance("words", true, false, {}, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::networkError);
    EXPECT_EQ(result.error().description(), "Network error: unsupported URL");
}

TEST_F(ClaudeEnhancementServiceTest, StoppingDuringTheRequestEndsItPromptly) {
    standIn->script("/api/enhance", {{200, R"({"text":"too late"})", {}, 10.0, false}});
    ClaudeEnhancementService service(http, installId, standIn->baseUrl());
    std::stop_source stop;
    // The jthread joins when the test ends, so `stop` outlives the thread's use of it.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    auto result = service.enhance("words", true, false, {}, stop.get_token());
    // The stop comes after 300 ms. Finishing within 3 s shows the request was abandoned rather
    // than waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    ASSERT_FALSE(result.ok());
    // A stop during enhancement surfaces as `networkError`. The transcription service reports it
    // as `cancelled` instead.
    EXPECT_EQ(result.error().kind, Kind::networkError);
}

}  // namespace
}  // namespace quonvera
