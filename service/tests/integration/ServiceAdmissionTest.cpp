// Per-installation rate limits, the concurrency limit and what /metrics and /healthz report.
#include "support/ServiceTest.h"

#include <future>
#include <thread>

namespace quonvera::service {
namespace {

using namespace std::chrono_literals;
using test::StandInResponse;

// Posts a minimal valid editing request under the given installation id.
class ServiceAdmissionTest : public test::ServiceTest {
protected:
    HttpResponse enhance(const std::string& installId) {
        return post("/api/enhance", R"({"prompt":"Transcription:\nhi","max_tokens":1000})",
                    {{"Content-Type", "application/json"}, {"X-Install-ID", installId}});
    }
};

TEST_F(ServiceAdmissionTest, EachInstallationHasItsOwnTokenBucket) {
    // Three tokens up front, then 2 per minute, which is one token every 60 / 2 = 30 s. That is
    // where the Retry-After of 30 comes from.
    startService({{"rate_burst", 3}, {"rate_per_minute", 2}});
    upstream->script("/v1/messages", {}, json(200, R"({"content":[{"type":"text","text":"hi"}]})"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(enhance("install-a").statusCode, 200) << i;
    const auto refused = enhance("install-a");
    EXPECT_EQ(refused.statusCode, 429);
    EXPECT_EQ(refused.header("Retry-After"), "30") << "one token every 30 s";
    // install-b has its own full bucket, so install-a's refusal does not touch it.
    EXPECT_EQ(enhance("install-b").statusCode, 200);
    // Three accepted for install-a plus one for install-b gives 4; the refused fourth request
    // never reaches the provider.
    EXPECT_EQ(upstream->requests().size(), 4u) << "a refused request is not forwarded";

    const auto metrics = get("/metrics").body;
    EXPECT_NE(metrics.find("quonvera_rate_limited_total 1\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("quonvera_requests_total{route=\"/api/enhance\",status=\"429\"} 1\n"), std::string::npos);
    // The 200 count spans both installations: 3 + 1 = 4.
    EXPECT_NE(metrics.find("quonvera_requests_total{route=\"/api/enhance\",status=\"200\"} 4\n"), std::string::npos);
}

TEST_F(ServiceAdmissionTest, BeyondTheConcurrencyLimitRequestsAreTurnedAwayAtOnce) {
    startService({{"concurrency_limit", 2}});
    const StandInResponse slowAnswer{200, R"({"content":[{"type":"text","text":"slow"}]})", {}, 1.0, false};
    // The first two provider calls are answered after 1.0 s; every later call gets the fast answer
    // at once.
    upstream->script("/v1/messages", {slowAnswer, slowAnswer}, json(200, R"({"content":[{"type":"text","text":"fast"}]})"));
    std::vector<std::future<HttpResponse>> slow;
    for (int i = 0; i < 2; ++i)
        slow.push_back(std::async(std::launch::async, [this, i] { return enhance("slow-" + std::to_string(i)); }));
    // Wait until both hold their place with the provider.
    for (int i = 0; i < 100 && upstream->requests().size() < 2; ++i) std::this_thread::sleep_for(20ms);
    // Both slow requests now occupy the two places allowed by concurrency_limit 2.
    ASSERT_EQ(upstream->requests().size(), 2u);
    EXPECT_NE(get("/metrics").body.find("quonvera_in_flight_requests 2\n"), std::string::npos);

    const auto started = std::chrono::steady_clock::now();
    const auto busy = enhance("third");
    // The third request is refused without waiting for a place to free up; the slow requests take
    // about a second, well beyond 500 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
    EXPECT_EQ(busy.statusCode, 503);
    EXPECT_EQ(busy.header("Retry-After"), "1");
    EXPECT_EQ(get("/healthz").statusCode, 200) << "health checks are not held back";
    for (auto& request : slow) EXPECT_EQ(request.get().statusCode, 200);
    // Both slow requests have finished, so their places are available again.
    EXPECT_EQ(enhance("third").statusCode, 200) << "the places are free again";

    const auto metrics = get("/metrics").body;
    // Three calls reached the provider: two slow ones of about 1 s and one fast one. Only the fast
    // one falls in the 0.5 s bucket. The refused 503 was never forwarded, so it is not counted.
    // Only the /healthz at the earlier check has been counted by this point.
    for (const char* line : {"quonvera_in_flight_requests 0\n", "quonvera_over_capacity_total 1\n",
                             "quonvera_upstream_latency_seconds_count{upstream=\"enhancement\"} 3\n",
                             "quonvera_upstream_latency_seconds_bucket{upstream=\"enhancement\",le=\"0.5\"} 1\n",
                             "quonvera_upstream_latency_seconds_bucket{upstream=\"enhancement\",le=\"+Inf\"} 3\n",
                             "# TYPE quonvera_upstream_latency_seconds histogram\n",
                             "quonvera_requests_total{route=\"/api/enhance\",status=\"503\"} 1\n",
                             "quonvera_requests_total{route=\"/healthz\",status=\"200\"} 1\n"})
        EXPECT_NE(metrics.find(line), std::string::npos) << line << "\n" << metrics;
    EXPECT_EQ(get("/healthz").body, R"({"status":"ok"})");
}

}  // namespace
}  // namespace quonvera::service
