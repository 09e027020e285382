/*
 * Runs the service binary as a child process for integration tests and talks to it over raw
 * loopback sockets. The constructor writes the JSON config into a temporary folder and starts the
 * binary with --config, sending its output to service.log. It then reads the port from the
 * listening line in that log. log() rereads the whole file on every call. rawExchange sends exact
 * bytes and collects whatever comes back within a deadline, and statusOf extracts the status code
 * from that raw reply.
 */
#include "ServiceProcess.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quonvera::service::test {

ServiceProcess::ServiceProcess(const nlohmann::json& config, const std::map<std::string, std::string>& environment) {
    const auto configPath = folder_ / "service.json";
    // Written with an indent of 2 and closed at the end of the statement, so the file is complete
    // before the child reads it.
    std::ofstream(configPath) << config.dump(2);
    quonvera::test::SpawnOptions options;
    options.environment = environment;
    options.standardOutput = folder_ / "service.log";
    // QUONVERA_SERVICE_BINARY in the environment runs another build (a sanitizer build, say).
    const char* binary = std::getenv("QUONVERA_SERVICE_BINARY");
    process_ = std::make_unique<quonvera::test::SpawnedProcess>(
        std::vector<std::string>{binary && *binary ? binary : QUONVERA_SERVICE_BINARY, "--config", configPath.string()},
        options);
    // Matches only when the service listens on 127.0.0.1. With listen_port 0 the port is known
    // only from this line, and stoi stops at the first character after the digits.
    const std::string marker = "ServiceServer: Listening on http://127.0.0.1:";
    // Polls every 10 ms for up to 20 s. If the child exits first, it stops early and throws with
    // the log contents.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto text = log();
        if (const auto at = text.find(marker); at != std::string::npos) {
            port_ = std::stoi(text.substr(at + marker.size()));
            return;
        }
        if (!process_->isRunning()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("quonvera-service did not start: " + log());
}

std::string ServiceProcess::log() const {
    std::ifstream file(folder_ / "service.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Port 0 lets the system pick a free port. The high rate and burst keep tests from being limited
// unless a test overrides them, and the 1 s read timeout is what the slow-client tests rely on.
nlohmann::json testServiceConfig(const std::string& upstreamBaseUrl) {
    return {{"listen_host", "127.0.0.1"},
            {"listen_port", 0},
            {"transcription_url", upstreamBaseUrl + "/v1/audio/transcriptions"},
            {"enhancement_api", "anthropic"},
            {"enhancement_url", upstreamBaseUrl + "/v1/messages"},
            {"enhancement_model", "claude-test"},
            {"transcription_timeout_seconds", 1.5},
            {"enhancement_timeout_seconds", 1.5},
            {"read_timeout_seconds", 1},
            {"rate_per_minute", 6000},
            {"rate_burst", 1000},
            {"concurrency_limit", 8}};
}

std::string rawExchange(int port, const std::string& bytes, double timeoutSeconds, bool closeSending) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect closes the socket and throws instead of returning an empty reply.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot connect to the service");
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a send to an already closed connection return an error instead of
        // raising SIGPIPE in the test process.
        const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) break;  // the server may refuse early and close
        sent += static_cast<size_t>(count);
    }
    // Shutting down the sending side gives the service end of input while the reply can still be
    // read.
    if (closeSending) ::shutdown(fd, SHUT_WR);
    std::string received;
    // One deadline covers the whole read. Reading stops when it passes, when poll times out, or
    // when recv reports close or an error, whichever comes first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
        char chunk[4096];
        const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
        if (count <= 0) break;
        received.append(chunk, static_cast<size_t>(count));
    }
    ::close(fd);
    return received;
}

// Returns 0 for anything that does not start with an HTTP/1.1 status line, an empty reply
// included. For example, "HTTP/1.1 413 Payload..." yields the three characters at offset 9, which
// give 413.
int statusOf(const std::string& rawResponse) {
    if (!rawResponse.starts_with("HTTP/1.1 ") || rawResponse.size() < 12) return 0;
    return std::stoi(rawResponse.substr(9, 3));
}

}  // namespace quonvera::service::test
