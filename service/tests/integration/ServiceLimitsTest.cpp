// Bad and oversized requests and slow clients: refused with the right status, never forwarded,
// and the service keeps serving.
#include "support/ServiceTest.h"
#include "support/Waiting.h"

#include <chrono>

namespace quonvera::service {
namespace {

using Clock = std::chrono::steady_clock;

// Builds a complete POST with an exact Content-Length and Connection: close. The default extra
// header carries an installation id; passing an empty string sends none.
std::string request(const std::string& path, const std::string& contentType, const std::string& body,
                    const std::string& extraHeaders = "X-Install-ID: 8C1F6B2A-0000-4000-8000-000000000001\r\n") {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "Content-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// One multipart part delimited by boundary "b"; the filename attribute is added only when one is
// given.
std::string part(const std::string& name, const std::string& content, const std::string& filename = "") {
    return "--b\r\nContent-Disposition: form-data; name=\"" + name + "\"" +
           (filename.empty() ? "" : "; filename=\"" + filename + "\"") + "\r\n\r\n" + content + "\r\n";
}

// Declares boundary "b", which matches the parts built by part().
const std::string form = "multipart/form-data; boundary=b";

struct BadRequestCase {
    const char* name;
    std::string bytes;
    int status;
};

class ServiceLimitsTest : public test::ServiceTest {
protected:
    void SetUp() override {
        // Audio is limited to 10000 bytes and JSON to 1000, so the cases below can go just past
        // either limit.
        ServiceTest::SetUp();
        startService({{"max_audio_bytes", 10000}, {"max_json_bytes", 1000}});
        upstream->script("/v1/audio/transcriptions", {}, json(200, R"({"text":"forwarded"})"));
        // Any request that did get forwarded would succeed and be recorded, so
        // upstream->requests() shows whether refusal happened before forwarding.
        upstream->script("/v1/messages", {}, json(200, R"({"content":[{"type":"text","text":"forwarded"}]})"));
    }
};

TEST_F(ServiceLimitsTest, RefusesBadRequestsWithoutForwardingThem) {
    const std::string audio(2000, 'a');
    // Worked sizes: 10001 bytes of audio is one over the audio limit. The declared Content-Length
    // is refused from the header alone, with no body sent. The chunk size 7d0 is hexadecimal for
    // 2000, matching the 2000 spaces and twice the JSON limit.
    const std::vector<BadRequestCase> cases = {
        {"audio over the limit", request("/api/transcribe", form, part("file", std::string(10001, 'a'), "a.wav") + "--b--\r\n"), 413},
        {"declared body far over the limit",
         "POST /api/transcribe HTTP/1.1\r\nHost: x\r\nX-Install-ID: i\r\nContent-Type: " + form +
             "\r\nContent-Length: 26214400\r\nConnection: close\r\n\r\n", 413},
        {"JSON over the limit", request("/api/enhance", "application/json",
                                        R"({"prompt":")" + std::string(1000, 'p') + R"(","max_tokens":1})"), 413},
        {"chunked JSON over the limit",
         "POST /api/enhance HTTP/1.1\r\nHost: x\r\nX-Install-ID: i\r\nContent-Type: application/json\r\n"
         "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n7d0\r\n" + std::string(2000, ' ') + "\r\n0\r\n\r\n", 413},
        {"no file part", request("/api/transcribe", form, part("model", "m") + "--b--\r\n"), 400},
        {"two file parts", request("/api/transcribe", form, part("file", audio, "a.wav") + part("file", audio, "b.wav") + "--b--\r\n"), 400},
        {"empty file", request("/api/transcribe", form, part("file", "", "a.wav") + "--b--\r\n"), 400},
        {"not a form", request("/api/transcribe", "audio/wav", audio), 400},
        {"form without its end", request("/api/transcribe", form, part("file", audio, "a.wav")), 400},
        {"form with a foreign boundary", request("/api/transcribe", form, "--c\r\n\r\n" + audio), 400},
        {"no installation id", request("/api/transcribe", form, part("file", audio, "a.wav") + "--b--\r\n", ""), 400},
        {"enhance without installation id", request("/api/enhance", "application/json", R"({"prompt":"x","max_tokens":1})", ""), 400},
        {"not JSON", request("/api/enhance", "application/json", "prompt=x"), 400},
        {"prompt missing", request("/api/enhance", "application/json", R"({"max_tokens":1000})"), 400},
        {"prompt empty", request("/api/enhance", "application/json", R"({"prompt":"","max_tokens":1000})"), 400},
        {"prompt not text", request("/api/enhance", "application/json", R"({"prompt":["x"],"max_tokens":1000})"), 400},
        {"max_tokens text", request("/api/enhance", "application/json", R"({"prompt":"x","max_tokens":"1000"})"), 400},
        {"max_tokens zero", request("/api/enhance", "application/json", R"({"prompt":"x","max_tokens":0})"), 400},
        {"max_tokens fraction", request("/api/enhance", "application/json", R"({"prompt":"x","max_tokens":1.5})"), 400},
        {"prompt not UTF-8", request("/api/enhance", "application/json", "{\"prompt\":\"\xff\",\"max_tokens\":1}"), 400},
        {"unknown route", request("/api/other", "application/json", "{}"), 404},
    };
    // Each case uses a fresh connection, so one refusal cannot affect the next case.
    for (const auto& c : cases) {
        const auto response = test::rawExchange(service->port(), c.bytes);
        EXPECT_EQ(test::statusOf(response), c.status) << c.name << "\n" << response.substr(0, 300);
    }
    EXPECT_TRUE(upstream->requests().empty());

    // A truncated body is not a request: the connection ends without anything forwarded.
    const std::string whole = request("/api/transcribe", form, part("file", audio, "a.wav") + "--b--\r\n");
    // The last 500 bytes are missing and the client closes its sending side. The service sees end
    // of input mid-body and may answer 400 or simply close.
    const auto truncated = test::rawExchange(service->port(), whole.substr(0, whole.size() - 500), 5, true);
    EXPECT_TRUE(test::statusOf(truncated) == 400 || truncated.empty()) << truncated;
    EXPECT_TRUE(upstream->requests().empty());

    // And a good request still goes through.
    const auto good = test::rawExchange(service->port(), whole);
    // Sent after all the refusals, so the service must still be forwarding normally.
    EXPECT_EQ(test::statusOf(good), 200) << good;
    EXPECT_TRUE(good.ends_with(R"({"text":"forwarded"})")) << good;
}

TEST_F(ServiceLimitsTest, TheRestOfARefusedBodyIsNeverTakenForRequests) {
    // Over the whole-body limit (audio limit plus room for the form), made of request lines.
    std::string body;
    while (body.size() < 120000) body += "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    const auto response = test::rawExchange(service->port(), request("/api/transcribe", form, body));
    EXPECT_EQ(test::statusOf(response), 413) << response.substr(0, 300);
    // Searching from position 1 skips the first status line; any further "HTTP/1.1" would be a
    // second answer.
    EXPECT_EQ(response.find("HTTP/1.1", 1), std::string::npos) << "one answer only";
    // The line is written once the answer has gone out, a moment after the client has it.
    std::string log;
    // Waits up to 5 s for the refusal to be logged before checking the log for anything else.
    EXPECT_TRUE(quonvera::test::waitUntil(
        [&] { return (log = service->log()).find("ServiceServer: POST /api/transcribe status=413") != std::string::npos; },
        std::chrono::seconds(5)))
        << log.substr(0, 1000);
    // No /healthz in the log shows that none of the body's request lines was served.
    EXPECT_EQ(log.find("/healthz"), std::string::npos) << log.substr(0, 1000);
}

TEST_F(ServiceLimitsTest, CutsOffAClientThatStopsSending) {
    const std::string complete = request("/api/enhance", "application/json", R"({"prompt":"x","max_tokens":1})");
    // Two stalls: one with the headers cut off after 40 bytes, and one with the body short by 5
    // bytes.
    for (const auto& stalled : {complete.substr(0, 40), complete.substr(0, complete.size() - 5)}) {
        const auto started = Clock::now();
        // The sending side stays open, so the service must time out the read itself. The 8 s
        // allowed is well above the expected wait.
        const auto response = test::rawExchange(service->port(), stalled, 8);
        const auto waited = std::chrono::duration<double>(Clock::now() - started).count();
        // Refused after the 1 s read timeout, closed after the 2 s keep-alive wait that follows.
        EXPECT_LT(waited, 4.5);
        EXPECT_EQ(test::statusOf(response), 400) << response;
    }
    EXPECT_TRUE(upstream->requests().empty());
    // After both stalled clients, the service still answers.
    EXPECT_EQ(test::statusOf(test::rawExchange(service->port(), "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")), 200);
}

}  // namespace
}  // namespace quonvera::service
