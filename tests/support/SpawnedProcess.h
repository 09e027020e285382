#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quonvera::test {

struct SpawnOptions {
    std::map<std::string, std::string> environment = {};       // added to or replacing the test's
    std::optional<std::filesystem::path> standardOutput = {};  // default: the test's
    // Standard output and error go into a pipe that waitForOutput and output read (instead of
    // standardOutput).
    bool captureOutput = false;
};

// A program a test starts and must stop: it runs in a process group of its own, and the whole
// group (with anything it started) is ended when this object goes away.
class SpawnedProcess {
public:
    // Starts `arguments` (the first looked up in PATH). Throws std::runtime_error naming the
    // program when it is not installed, so the test fails with a clear message.
    explicit SpawnedProcess(std::vector<std::string> arguments, SpawnOptions options = {});
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    // Whether the program is still running; collects its exit status once it is not.
    bool isRunning();
    // The exit code once it has ended on its own.
    std::optional<int> exitCode() const { return exitCode_; }
    // Ends the group (SIGTERM, then SIGKILL after a grace period) and waits for the program.
    void stop();
    // Sends `signalNumber` to the program alone while it runs.
    void sendSignal(int signalNumber);
    // The exit status (or 128 + signal), nothing when it did not end within `timeout`.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    int pid() const { return pid_; }

    // With captureOutput: reads output until `text` has appeared or `timeout` passed; true when
    // it appeared.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // With captureOutput: everything the program has written so far.
    const std::string& output();

    // Runs a short command to its end; its exit code, nothing when it did not end within `timeout`.
    static std::optional<int> runToEnd(std::vector<std::string> arguments, SpawnOptions options = {},
                                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // The full path of `program` found in PATH, or nothing.
    static std::optional<std::filesystem::path> findProgram(const std::string& program);

private:
    void readAvailable(std::chrono::milliseconds wait);

    int pid_ = -1;
    std::optional<int> exitCode_;
    int outputFd_ = -1;
    std::string output_;
};

}  // namespace quonvera::test
