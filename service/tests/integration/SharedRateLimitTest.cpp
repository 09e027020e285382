// Several copies of the service sharing one Redis behave as one for the per-installation limits.
#include "support/ServiceTest.h"

#include <filesystem>
#include <thread>

namespace quonvera::service {
namespace {

using namespace std::chrono_literals;

// A private redis-server on a Unix socket in a temporary folder, without persistence.
class RedisServer {
public:
    // Uses port 0 so the server listens only on the Unix socket, which only its owner may use,
    // with no saving to disk. It waits up to 500 × 10 ms = 5 s for the socket file to appear.
    RedisServer() {
        quonvera::test::SpawnOptions options;
        options.standardOutput = folder_ / "redis.log";
        process_ = std::make_unique<quonvera::test::SpawnedProcess>(
            std::vector<std::string>{"redis-server", "--port", "0", "--unixsocket", socket().string(),
                                     "--unixsocketperm", "700", "--save", "", "--appendonly", "no"},
            options);
        for (int i = 0; i < 500 && !std::filesystem::exists(socket()); ++i) std::this_thread::sleep_for(10ms);
        if (!std::filesystem::exists(socket())) throw std::runtime_error("redis-server did not start");
    }
    std::filesystem::path socket() const { return folder_ / "redis.sock"; }
    // The unix:/path form that main accepts for redis_url.
    std::string url() const { return "unix:" + socket().string(); }
    void stop() { process_->stop(); }

private:
    quonvera::test::TemporaryFolder folder_;
    std::unique_ptr<quonvera::test::SpawnedProcess> process_;
};

class SharedRateLimitTest : public test::ServiceTest {
protected:
    // Sends to one particular copy of the service. A transport failure yields a
    // default-constructed response, so the status comparisons fail instead of throwing.
    HttpResponse enhanceAt(test::ServiceProcess& copy, const std::string& installId) {
        HttpRequest request;
        request.method = "POST";
        request.url = copy.baseUrl() + "/api/enhance";
        request.headers = {{"Content-Type", "application/json"}, {"X-Install-ID", installId}};
        request.body = R"({"prompt":"Transcription:\nhi","max_tokens":1000})";
        auto response = http.send(request, {});
        return response.ok() ? response.value() : HttpResponse{};
    }
};

TEST_F(SharedRateLimitTest, TwoCopiesShareEachInstallationsBucket) {
    RedisServer redis;
    upstream->script("/v1/messages", {}, json(200, R"({"content":[{"type":"text","text":"hi"}]})"));
    auto config = test::testServiceConfig(upstream->baseUrl());
    // A burst of 4, then 1 token per minute, so the Retry-After is 60 / 1 = 60 s.
    config.update({{"rate_burst", 4}, {"rate_per_minute", 1}, {"redis_url", redis.url()}});
    test::ServiceProcess first(config);
    // Both copies use the same config and therefore the same Redis socket.
    test::ServiceProcess second(config);
    EXPECT_NE(first.log().find("(rate limits shared through Redis)"), std::string::npos);

    // Alternating between the copies, the installation gets its burst of 4 and no more.
    std::vector<int> statuses;
    // Even i goes to the first copy and odd i to the second, so each copy serves two of the four
    // allowed requests.
    for (int i = 0; i < 8; ++i) statuses.push_back(enhanceAt(i % 2 ? second : first, "install-a").statusCode);
    // Four successes in all, not four per copy, because both copies draw from one bucket.
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200, 429, 429, 429, 429}));
    const auto refused = enhanceAt(second, "install-a");
    EXPECT_EQ(refused.header("Retry-After"), "60");
    EXPECT_EQ(enhanceAt(second, "install-b").statusCode, 200) << "another installation is not affected";

    // Without Redis the copies keep serving rather than refuse everyone.
    redis.stop();
    // With Redis gone, the request is admitted rather than refused, and the failure is logged.
    EXPECT_EQ(enhanceAt(first, "install-a").statusCode, 200);
    EXPECT_NE(first.log().find("RedisRateLimiter: Redis unavailable, not limiting: "), std::string::npos) << first.log();
}

}  // namespace
}  // namespace quonvera::service
