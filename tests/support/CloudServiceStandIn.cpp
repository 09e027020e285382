/*
 * Starts the Python cloud service script as a child process and talks to it over HTTP. The
 * constructor spawns `python3` with the child's stdout on a pipe, then reads the first line the
 * script prints to learn its port. After that, every operation is a control request to a path
 * under `/_standin/`, sent through LibcurlHttpClient. `script` turns each StandInResponse into
 * JSON for the script to use. `requests` parses the recorded requests back, with bodies sent as
 * base64. One lazily built instance is shared by the whole test program, and a failed start is
 * remembered and rethrown on each later call.
 */
#include "support/CloudServiceStandIn.h"

#include "platform/linux/LibcurlHttpClient.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quonvera::test {
namespace {

// Standard base64 decoding. Characters outside the alphabet, such as '=' padding or line breaks,
// are skipped. Each remaining character adds 6 bits, and a byte is emitted once 8 are pending. A
// 4-character group ending in one '=' gives 18 bits, so 2 bytes, and the last 2 bits are dropped.
// `buffer` is unsigned, so older high bits shifting out is defined, and only the low bits are
// masked.
std::string base64Decode(const std::string& text) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    // For padded input, every 4 characters decode to at most 3 bytes.
    bytes.reserve(text.size() / 4 * 3);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const auto value = alphabet.find(c);
        if (value == std::string_view::npos) continue;  // padding
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return bytes;
}

// The keys are the names the script reads. Headers become a JSON object, so if a name repeats, the
// last value wins.
nlohmann::json toJson(const StandInResponse& response) {
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : response.headers) headers[name] = value;
    return {{"status", response.status},
            {"body", response.body},
            {"headers", headers},
            {"delay", response.delaySeconds},
            {"drop", response.drop},
            {"read_rate", response.readBytesPerSecond}};
}

// Reads the first line the stand-in prints, waiting at most `timeout`.
std::string readFirstLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Loops until a newline arrives, recomputing the time left on each pass so the total wait
    // never exceeds `timeout`.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd entry{fd, POLLIN, 0};
        // A poll timeout or interruption (result <= 0) goes back to the deadline check instead of
        // reading.
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[256];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        // A read of 0 means the child closed its stdout, for instance by exiting, so waiting
        // longer cannot help.
        if (got <= 0) break;
        line.append(chunk, static_cast<size_t>(got));
    }
    // Gives the text before the first newline, or everything read if none came, which then shows
    // up in the start error.
    return line.substr(0, line.find('\n'));
}

}  // namespace

CloudServiceStandIn::CloudServiceStandIn() {
    const std::string script = std::string(QUONVERA_TEST_SUPPORT_DIR) + "/cloud_service_standin.py";
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("cloud service stand-in: pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout becomes the write end. Both original descriptors are closed there, so
    // the child holds the pipe only through stdout.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::string program = "python3";
    std::vector<char*> argv = {program.data(), const_cast<char*>(script.c_str()), nullptr};
    // posix_spawnp searches PATH and returns an error number instead of setting errno, which is
    // why `spawned` is passed to strerror.
    const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end. Otherwise read would never see end-of-file after the
    // child exits, and a dead script would cost the full 20 seconds.
    close(pipeEnds[1]);
    output_ = pipeEnds[0];
    if (spawned != 0) {
        close(output_);
        throw std::runtime_error("cloud service stand-in: cannot run python3 (" + std::string(std::strerror(spawned)) +
                                 "); scripts/install-deps.sh installs it");
    }
    const std::string line = readFirstLine(output_, std::chrono::seconds(20));
    const auto colon = line.rfind(':');
    if (!line.starts_with("listening on ") || colon == std::string::npos) {
        // Kills and reaps the child before throwing, so no process or descriptor outlives the
        // failed constructor.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        close(output_);
        throw std::runtime_error("cloud service stand-in did not start (" + script + "): \"" + line + "\"");
    }
    port_ = std::stoi(line.substr(colon + 1));
}

CloudServiceStandIn::~CloudServiceStandIn() {
    // SIGTERM, then waitpid blocks until the script has exited, so the port is free when the
    // destructor returns.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    close(output_);
}

std::string CloudServiceStandIn::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Uses a fresh HTTP client per call. The JSON content type is set only when there is a body. A
// transport failure or any status of 300 or more throws, naming the path and either the status or
// the error message.
HttpResponse CloudServiceStandIn::control(const std::string& method, const std::string& path,
                                          const std::string& body) const {
    LibcurlHttpClient http;
    HttpRequest request;
    request.method = method;
    request.url = baseUrl() + path;
    request.body = body;
    if (!body.empty()) request.headers = {{"Content-Type", "application/json"}};
    auto response = http.send(request, {});
    if (!response.ok() || response.value().statusCode >= 300)
        throw std::runtime_error("cloud service stand-in: control request " + path + " failed: " +
                                 (response.ok() ? std::to_string(response.value().statusCode) : response.error().message));
    return response.value();
}

void CloudServiceStandIn::script(const std::string& path, const std::vector<StandInResponse>& responses,
                                 const std::optional<StandInResponse>& then) {
    // The spec has the shape {"path", "responses": [...], "then"?}. When `then` is absent, the key
    // is left out rather than set to null.
    nlohmann::json spec = {{"path", path}, {"responses", nlohmann::json::array()}};
    for (const auto& response : responses) spec["responses"].push_back(toJson(response));
    if (then) spec["then"] = toJson(*then);
    control("POST", "/_standin/script", spec.dump());
}

std::vector<RecordedRequest> CloudServiceStandIn::requests() const {
    std::vector<RecordedRequest> result;
    // The body is a JSON array with one object per request. `at` throws if a key is missing.
    // Headers arrive as [name, value] pairs, which keeps their order and any repeats.
    for (const auto& entry : nlohmann::json::parse(control("GET", "/_standin/requests", "").body)) {
        RecordedRequest request;
        request.method = entry.at("method").get<std::string>();
        request.path = entry.at("path").get<std::string>();
        for (const auto& header : entry.at("headers"))
            request.headers.emplace_back(header.at(0).get<std::string>(), header.at(1).get<std::string>());
        // Bodies travel as base64 so that binary uploads survive the JSON encoding.
        request.body = base64Decode(entry.at("body_base64").get<std::string>());
        result.push_back(std::move(request));
    }
    return result;
}

// Function-local statics are initialised once, even under concurrent first calls. If the start
// fails, the pointer stays null and every later call rethrows the same message without trying to
// start again.
CloudServiceStandIn& sharedCloudServiceStandIn() {
    static std::string startError;
    static std::unique_ptr<CloudServiceStandIn> standIn = [] {
        try {
            return std::make_unique<CloudServiceStandIn>();
        } catch (const std::exception& error) {
            startError = error.what();
            return std::unique_ptr<CloudServiceStandIn>();
        }
    }();
    if (!standIn) throw std::runtime_error(startError);
    return *standIn;
}

void CloudServiceStandIn::reset() { control("POST", "/_standin/reset", "{}"); }

}  // namespace quonvera::test
