/*
 * Runs a callback in a forked child that clears two file-permission capabilities from its own
 * sets, and returns what it logged. The child gathers LogCapture lines, writes them to a pipe and
 * leaves with _exit, or with code 90 when the capabilities could not be dropped. The parent reads
 * the pipe to end of file and reaps the child. It reports any outcome other than exit 0 as a gtest
 * failure and splits the text into lines.
 */
#include "support/WithoutFileAccessOverride.h"

#include "core/Log.h"

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/capability.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quonvera::test {
namespace {

constexpr int kCannotDropCapabilities = 90;

bool dropFileAccessOverride() {
    cap_t capabilities = cap_get_proc();
    if (capabilities == nullptr) return false;
    const cap_value_t dropped[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    // Clearing the effective, permitted and inheritable sets keeps the child from regaining them;
    // the chain stops at the first failing call, and the capability state is freed either way.
    bool ok = cap_set_flag(capabilities, CAP_EFFECTIVE, 2, dropped, CAP_CLEAR) == 0 &&
              cap_set_flag(capabilities, CAP_PERMITTED, 2, dropped, CAP_CLEAR) == 0 &&
              cap_set_flag(capabilities, CAP_INHERITABLE, 2, dropped, CAP_CLEAR) == 0 &&
              cap_set_proc(capabilities) == 0;
    cap_free(capabilities);
    return ok;
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        // A write interrupted by a signal is retried; any other error or a zero write ends it,
        // leaving partial output.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace

std::vector<std::string> runWithoutFileAccessOverride(const std::function<void()>& body) {
    int output[2];
    if (::pipe(output) != 0) {
        ADD_FAILURE() << "cannot create a pipe";
        return {};
    }
    // Flushing stdio before the fork keeps the child from writing the parent's pending output a
    // second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(output[0]);
        if (!dropFileAccessOverride()) ::_exit(kCannotDropCapabilities);
        std::string lines;
        {
            LogCapture log;
            body();
            for (const auto& line : log.lines()) lines += line + "\n";
        }
        writeAll(output[1], lines);
        std::fflush(nullptr);
        ::_exit(0);  // no destructors or exit handlers of the copied test process
    }
    ::close(output[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ADD_FAILURE() << (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDropCapabilities
                              ? "the child could not drop its file access capabilities"
                              : "the child did not finish normally (status " + std::to_string(status) + ")");
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

}  // namespace quonvera::test
