#include "presentation/MenuTexts.h"

#include "core/TextCharacters.h"

namespace quonvera {

namespace {

constexpr std::int64_t kPasteTitleCharacters = 30;

// A menu item is one line, and a tab there starts the shortcut column: line breaks, tabs and
// other control characters are shown as one space each (a CR LF pair is one character).
std::string onOneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (byte < 0x20 || byte == 0x7F) {
            line += ' ';
        } else if (text.substr(i, 2) == "\xC2\x85") {  // next line
            line += ' ';
            ++i;
        } else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {  // line, paragraph separator
            line += ' ';
            i += 2;
        } else {
            line += text[i];
        }
    }
    return line;
}

}  // namespace

std::string escapeMenuMnemonics(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        escaped += c;
        if (c == '&') escaped += '&';
    }
    return escaped;
}

std::string pasteLastTranscriptTitle(const std::optional<std::string>& mostRecentText) {
    if (!mostRecentText) return "Paste Last Transcript";
    std::string shown = firstCharacters(*mostRecentText, kPasteTitleCharacters);
    if (characterCount(*mostRecentText) > kPasteTitleCharacters) shown += "...";
    return "Paste: \"" + onOneLine(shown) + "\"";
}

}  // namespace quonvera
