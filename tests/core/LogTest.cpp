/*
 * Checks how logLine writes text it receives from elsewhere. Printable text, including letters
 * beyond ASCII, emoji and tabs, passes unchanged. Line breaks, escape and other control
 * characters, C1 code points and bytes that are not valid UTF-8 are written as visible backslash
 * escapes, so each entry stays on one line and sends nothing for a terminal to act on.
 */
#include "core/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace quonvera {
namespace {

using namespace std::string_literals;

TEST(LogTest, TextsFromOutsideStayOnOneLineAndCannotActOnTheTerminal) {
    const struct {
        std::string logged;
        std::string written;
    } cases[] = {
        {"AppCoordinator: Transcription complete: caf\u00E9 \U0001F44D\ttab", "AppCoordinator: Transcription complete: caf\u00E9 \U0001F44D\ttab"},
        {"X: two\r\nlines\n", "X: two\\r\\nlines\\n"},
        {"X: \x1b]52;c;cm0gLXJmIH4=\x07 \x1b[2J", "X: \\x1B]52;c;cm0gLXJmIH4=\\x07 \\x1B[2J"},
        {"X: nul\0del\x7f"s, "X: nul\\x00del\\x7F"},
        {"X: c1 \u009b31m \u0085", "X: c1 \\u009B31m \\u0085"},
        {"X: raw \x9b" "31m \xff", "X: raw \\x9B31m \\xFF"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so each case expects exactly one captured line.
        LogCapture log;
        logLine(c.logged);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.written}) << c.written;
    }
}

}  // namespace
}  // namespace quonvera
