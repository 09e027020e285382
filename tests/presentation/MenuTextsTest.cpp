/*
 * Checks the menu texts for pasting the last transcript and the doubling of ampersands.
 * Transcripts are measured in user-perceived characters, so a letter with a combining mark and a
 * joined emoji each count once. Line breaks and tabs become spaces before the 30-character cut.
 */
#include "presentation/MenuTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace quonvera {
namespace {

// Joins piece to itself the given number of times; zero or fewer times gives an empty string.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Up to 30 characters are shown whole, and a 31st cuts the text to 30 followed by ... inside the
// quotes. No transcript gives the plain title, while an empty one gives empty quotes. A joined
// emoji fits as the 30th character, but as the 31st it is dropped whole and never split.
TEST(PasteLastTranscriptTitleTest, CountsUserPerceivedCharacters) {
    const std::string accented = "e\xCC\x81";                                     // e + combining acute
    const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // woman ZWJ girl
    struct Case {
        const char* name;
        std::optional<std::string> text;
        std::string title;
    } cases[] = {
        {"no transcript", std::nullopt, "Paste Last Transcript"},
        {"empty transcript", std::string(), "Paste: \"\""},
        {"30 characters whole", repeated("a", 30), "Paste: \"" + repeated("a", 30) + "\""},
        {"31 characters cut", repeated("a", 31), "Paste: \"" + repeated("a", 30) + "...\""},
        {"30 accented letters whole", repeated(accented, 30), "Paste: \"" + repeated(accented, 30) + "\""},
        {"31 accented letters cut", repeated(accented, 31), "Paste: \"" + repeated(accented, 30) + "...\""},
        {"emoji as 30th character", repeated("a", 29) + family, "Paste: \"" + repeated("a", 29) + family + "\""},
        {"emoji as 31st character", repeated("a", 30) + family, "Paste: \"" + repeated("a", 30) + "...\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pasteLastTranscriptTitle(c.text), c.title);
    }
}

// A menu item is one line, and a tab would start the shortcut column.
TEST(PasteLastTranscriptTitleTest, ShowsLineBreaksAndTabsAsSpaces) {
    // CR LF becomes a single space because it counts as one character. Sixteen "a\n" pairs make 32
    // characters, and the first 30 are fifteen "a " pairs, so the title keeps a trailing space
    // before the ellipsis.
    struct Case {
        const char* name;
        std::string text;
        std::string title;
    } cases[] = {
        {"line feed", "Dear Sam,\nthanks", "Paste: \"Dear Sam, thanks\""},
        {"CR LF counts as one character", "a\r\nb", "Paste: \"a b\""},
        {"tab", "name\tvalue", "Paste: \"name value\""},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xC2\x85" "d", "Paste: \"a b c d\""},
        {"cut after the 30th character, line breaks included", repeated("a\n", 16), "Paste: \"" + repeated("a ", 15) + "...\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pasteLastTranscriptTitle(c.text), c.title);
    }
}

// Every & is doubled, including runs and ones at either end, so && becomes four ampersands. Text
// without & comes back unchanged.
TEST(EscapeMenuMnemonicsTest, DoublesEveryAmpersand) {
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"Paste: \"plain\"", "Paste: \"plain\""},
        {"Tom & Jerry", "Tom && Jerry"},
        {"&&", "&&&&"},
        {"&start and end&", "&&start and end&&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(escapeMenuMnemonics(c.text), c.escaped);
    }
}

}  // namespace
}  // namespace quonvera
