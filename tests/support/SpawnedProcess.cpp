/*
 * Starts a program with posix_spawn in a process group of its own, optionally with standard output
 * and error fed into a pipe, and ends that group on stop or destruction. isRunning is where the
 * child is reaped and exitCode_ recorded; stop, sendSignal and waitForExit go through it. While
 * output is captured, the waiting loops drain the pipe into output_ through readAvailable.
 */
#include "support/SpawnedProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quonvera::test {

std::optional<std::filesystem::path> SpawnedProcess::findProgram(const std::string& program) {
    // A name containing a slash is checked as given, relative or absolute, without searching PATH.
    if (program.find('/') != std::string::npos) {
        return access(program.c_str(), X_OK) == 0 ? std::optional<std::filesystem::path>(program) : std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // Using <= lets an empty last entry count: PATH "/usr/bin:" tries "/usr/bin/prog" and then
    // "prog" in the working directory. With no PATH at all, "/usr/bin:/bin" is searched.
    while (start <= directories.size()) {
        const std::size_t end = std::min(directories.find(':', start), directories.size());
        const std::filesystem::path candidate = std::filesystem::path(directories.substr(start, end - start)) / program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

SpawnedProcess::SpawnedProcess(std::vector<std::string> arguments, SpawnOptions options) {
    if (arguments.empty()) {
        throw std::runtime_error("SpawnedProcess: no program given");
    }
    const auto program = findProgram(arguments[0]);
    if (!program) {
        throw std::runtime_error(arguments[0] + " is not installed (scripts/install-deps.sh installs what the tests need)");
    }

    // The map merges by name: an entry from SpawnOptions replaces the inherited one, and the child
    // gets its entries sorted by name.
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : options.environment) {
        environment[name] = value;
    }
    std::vector<std::string> environmentEntries;
    for (const auto& [name, value] : environment) {
        environmentEntries.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : environmentEntries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int outputPipe[2] = {-1, -1};
    // With O_CLOEXEC the read end does not survive into the child; the dup2 copies on descriptors
    // 1 and 2 do, since dup2 does not carry the flag over.
    if (options.captureOutput && ::pipe2(outputPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("SpawnedProcess: pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDERR_FILENO);
    } else if (options.standardOutput) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.standardOutput->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 makes the child the leader of a new group whose id is its pid, which is what
    // kill(-pid_) relies on.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int failed = posix_spawn(&pid_, program->c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that reads see end of file once the child and everything
    // it started have closed theirs.
    if (options.captureOutput) {
        ::close(outputPipe[1]);
        outputFd_ = outputPipe[0];
    }
    if (failed) {
        pid_ = -1;
        if (outputFd_ >= 0) ::close(outputFd_);
        outputFd_ = -1;
        throw std::runtime_error("could not start " + arguments[0] + ": " + std::strerror(failed));
    }
}

SpawnedProcess::~SpawnedProcess() {
    stop();
    if (outputFd_ >= 0) ::close(outputFd_);
}

bool SpawnedProcess::isRunning() {
    // Once an exit code is recorded the child has been reaped, so waitpid is not called on it
    // again.
    if (pid_ < 0 || exitCode_) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // A normal exit gives its status and death by a signal gives 128 plus the signal; for
        // example, SIGTERM (15) gives 143.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        kill(-pid_, SIGTERM);  // whatever it left behind in its group
        return false;
    }
    return true;
}

void SpawnedProcess::stop() {
    if (pid_ < 0) {
        return;
    }
    if (isRunning()) {
        kill(-pid_, SIGTERM);
        // SIGTERM gets up to three seconds, checked every 10 ms, before the whole group gets
        // SIGKILL and a blocking wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (isRunning() && std::chrono::steady_clock::now() < deadline) {
            if (outputFd_ >= 0) {
                readAvailable(std::chrono::milliseconds(10));  // a program blocked on a full pipe cannot end
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (isRunning()) {
            kill(-pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            exitCode_ = 128 + SIGKILL;
        }
    }
    // Members of the group that outlived its leader.
    kill(-pid_, SIGKILL);
    // With pid_ at -1, later stop and sendSignal calls do nothing and isRunning answers false.
    pid_ = -1;
}

void SpawnedProcess::sendSignal(int signalNumber) {
    if (isRunning()) kill(pid_, signalNumber);
}

std::optional<int> SpawnedProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (isRunning()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        if (outputFd_ >= 0) {
            readAvailable(std::chrono::milliseconds(20));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // One last non-blocking drain picks up what the program wrote just before it exited.
    if (outputFd_ >= 0) readAvailable(std::chrono::milliseconds(0));
    return exitCode_;
}

void SpawnedProcess::readAvailable(std::chrono::milliseconds wait) {
    // Drains what is there, so a chatty program never blocks on a full pipe.
    pollfd descriptor{outputFd_, POLLIN, 0};
    // Only the first poll waits for `wait`; later ones use 0, so reading goes on while data is
    // ready and stops as soon as the pipe is empty.
    for (int timeout = static_cast<int>(wait.count()); ::poll(&descriptor, 1, timeout) > 0; timeout = 0) {
        char buffer[4096];
        const ssize_t count = ::read(outputFd_, buffer, sizeof buffer);
        // Zero means end of file, with every writer closed; a read error also ends the drain.
        if (count <= 0) return;
        output_.append(buffer, static_cast<std::size_t>(count));
    }
}

bool SpawnedProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Without a pipe there is nothing to read, so this fails at once. Each wait is capped at
        // 100 ms so the deadline is checked often.
        if (left.count() <= 0 || outputFd_ < 0) return false;
        readAvailable(std::min(left, std::chrono::milliseconds(100)));
    }
    return true;
}

const std::string& SpawnedProcess::output() {
    if (outputFd_ >= 0) readAvailable(std::chrono::milliseconds(0));
    return output_;
}

std::optional<int> SpawnedProcess::runToEnd(std::vector<std::string> arguments, SpawnOptions options,
                                            std::chrono::milliseconds timeout) {
    // If the program is still running at the timeout, the destructor of `process` stops its group
    // before nothing is returned.
    SpawnedProcess process(std::move(arguments), std::move(options));
    return process.waitForExit(timeout);
}

}  // namespace quonvera::test
