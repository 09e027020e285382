/*
 * Tests two text filters. typeableText drops every control character except tab and line feed,
 * turns CR LF and lone CR into LF, and in the shown cases replaces each byte that is not valid
 * UTF-8 with U+FFFD. terminalLine also drops trailing line breaks and turns the others into
 * spaces, so the text never ends a line in a terminal. A further test checks that typeableText
 * changes nothing when applied again.
 */
#include "core/TypeableText.h"

#include <gtest/gtest.h>

#include <string>

namespace quonvera {
namespace {

using namespace std::string_literals;

struct TypeableCase {
    const char* name;
    std::string received;
    std::string typed;
};

TEST(TypeableTextTest, RemovesEverythingThatWouldPressAKey) {
    // Only the ESC byte goes, so an escape sequence leaves its printable tail behind as plain
    // text; "nothing left" shows ESC and BEL vanish and the CR becomes LF.
    const TypeableCase cases[] = {
        {"plain text is kept", "Hello, world.", "Hello, world."},
        {"letters beyond ASCII are kept", "Gr\u00FC\u00DFe, caf\u00E9 \U0001F44D\U0001F3FD", "Gr\u00FC\u00DFe, caf\u00E9 \U0001F44D\U0001F3FD"},
        {"tab and line feed are kept", "a\tb\nc", "a\tb\nc"},
        {"CR LF becomes LF", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"lone CR becomes LF", "one\rtwo\r", "one\ntwo\n"},
        {"CR CR LF is two line breaks", "a\r\r\nb", "a\n\nb"},
        {"colour escape", "\x1b[31mred\x1b[0m", "[31mred[0m"},
        {"title escape with BEL", "\x1b]0;TITLE\x07rest", "]0;TITLErest"},
        {"clear screen", "\x1b[2Jx", "[2Jx"},
        {"end of bracketed paste", "\x1b[201~touch MARKER\n", "[201~touch MARKER\n"},
        {"Ctrl+C, Ctrl+D, Ctrl+Z, backspace, DEL", "a\x03" "b\x04" "c\x1a" "d\x08" "e\x7f", "abcde"},
        {"NUL does not cut the text", "before\0after"s, "beforeafter"},
        {"C1 controls as code points", "a\u0085b\u009bc\u0080d\u009fe", "abcde"},
        {"neighbours of C1 are kept", "\u007e\u00a0\u00ff", "\u007e\u00a0\u00ff"},
        {"raw C1 bytes are not UTF-8", "a\x9b" "31mb", "a\uFFFD31mb"},
        {"a truncated sequence before ESC", "a\xC3\x1b[2J", "a\uFFFD[2J"},
        {"overlong encoding of ESC", "a\xC0\x9B" "b", "a\uFFFD\uFFFDb"},
        {"encoded surrogate", "a\xED\xA0\x80" "b", "a\uFFFD\uFFFD\uFFFDb"},
        {"nothing left", "\x1b\x07\r", "\n"},
        {"empty", "", ""},
    };
    // The case name is streamed so a failure shows which row broke.
    for (const auto& c : cases) EXPECT_EQ(typeableText(c.received), c.typed) << c.name;
}

TEST(TypeableTextTest, IsUnchangedWhenAppliedTwice) {
    // The input needs every kind of change at once, so a second pass that still altered anything
    // would show up here.
    const std::string once = typeableText("\x1b[1ma\r\nb\x9b\u0085\0c"s);
    EXPECT_EQ(typeableText(once), once);
}

TEST(TypeableTextTest, TerminalLinesNeverPressEnter) {
    const TypeableCase cases[] = {
        {"one line", "ls -l", "ls -l"},
        {"trailing line break is dropped", "touch MARKER\n", "touch MARKER"},
        {"several trailing line breaks are dropped", "done\n\n\n", "done"},
        {"inner line breaks become spaces", "echo one\necho two\n", "echo one echo two"},
        {"leading line break becomes a space", "\nx", " x"},
        {"only line breaks", "\n\n", ""},
        {"tabs and other text are kept", "a\tb \u00E9", "a\tb \u00E9"},
    };
    // terminalLine applies the line rules shown in the table to text that is already typeable.
    for (const auto& c : cases) EXPECT_EQ(terminalLine(c.received), c.typed) << c.name;
}

}  // namespace
}  // namespace quonvera
