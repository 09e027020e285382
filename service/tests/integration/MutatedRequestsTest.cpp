// Randomly damaged requests must never bring the service down or make it misbehave; run under
// AddressSanitizer this also finds memory errors in the request handling.
#include "support/ServiceTest.h"

#include <nlohmann/json.hpp>
#include <random>
#include <thread>

namespace quonvera::service {
namespace {

std::string withBody(const std::string& head, const std::string& body) {
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::vector<std::string> seedRequests() {
    const std::string form = test::applicationForm(std::string("RIFF\x10\0\0\0WAVEfmt ", 16) + std::string(300, '\x01'), "bnd");
    return {
        withBody("POST /api/transcribe HTTP/1.1\r\nHost: x\r\nX-Install-ID: A\r\n"
                 "Content-Type: multipart/form-data; boundary=bnd\r\n", form),
        withBody("POST /api/enhance HTTP/1.1\r\nHost: x\r\nX-Install-ID: B\r\nContent-Type: application/json\r\n",
                 R"({"prompt":"Instructions:\nFix it.\n\nTranscription:\nhello there","max_tokens":1000})"),
        "POST /api/enhance HTTP/1.1\r\nHost: x\r\nX-Install-ID: C\r\nTransfer-Encoding: chunked\r\n"
        "Connection: close\r\n\r\n1a\r\n{\"prompt\":\"x\",\"max_tokens\"\r\n3\r\n:5}\r\n0\r\n\r\n",
        "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
    };
}

// One random change: bytes flipped, inserted, removed, repeated, or a number made huge.
std::string mutate(std::string bytes, std::mt19937& random) {
    auto at = [&](size_t size) { return std::uniform_int_distribution<size_t>(0, size ? size - 1 : 0)(random); };
    const int changes = std::uniform_int_distribution<int>(1, 4)(random);
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        const size_t position = at(bytes.size());
        switch (std::uniform_int_distribution<int>(0, 6)(random)) {
        case 0: bytes[position] = static_cast<char>(random()); break;
        case 1: bytes.insert(position, 1, "\r\n:;=\"-\0\xff"[at(9)]); break;
        case 2: bytes.erase(position, at(40) + 1); break;
        case 3: bytes.insert(position, bytes.substr(position, at(200) + 1)); break;
        case 4: bytes.resize(position); break;
        case 5: bytes.insert(position, std::to_string(random()) + std::to_string(random())); break;
        case 6: bytes.insert(position, "\r\n--bnd\r\nContent-Disposition: form-data; name=\"file\"; filename=\"\"\r\n\r\n"); break;
        }
    }
    return bytes;
}

class MutatedRequestsTest : public test::ServiceTest {};

TEST_F(MutatedRequestsTest, AThousandDamagedRequestsLeaveTheServiceServing) {
    startService({{"read_timeout_seconds", 0.5}});
    upstream->script("/v1/audio/transcriptions", {}, json(200, R"({"text":"ok"})"));
    upstream->script("/v1/messages", {}, json(200, R"({"content":[{"type":"text","text":"ok"}]})"));
    const auto seeds = seedRequests();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed));

    // Four clients at once, so that damaged requests also meet each other in the service.
    std::vector<std::jthread> clients;
    for (unsigned client = 0; client < 4; ++client) {
        clients.emplace_back([&, client] {
            std::mt19937 random(seed + client);
            for (int i = 0; i < 250; ++i) {
                const auto damaged = mutate(seeds[random() % seeds.size()], random);
                // Most end their input after the request; some instead give up waiting for the
                // answer and go away, as an impatient client does.
                if (random() % 8 == 0)
                    test::rawExchange(service->port(), damaged, 0.1);
                else
                    test::rawExchange(service->port(), damaged, 3, /*closeSending=*/true);
            }
        });
    }
    clients.clear();

    ASSERT_TRUE(service->isRunning()) << service->log().substr(0, 2000);
    EXPECT_EQ(get("/healthz").statusCode, 200);
    const auto undamaged = test::rawExchange(service->port(), seeds[1]);
    EXPECT_EQ(test::statusOf(undamaged), 200) << undamaged;
    service->stop();
    EXPECT_EQ(service->exitCode(), 0) << "a clean stop, and no leak report under the sanitizers";
}

}  // namespace
}  // namespace quonvera::service
