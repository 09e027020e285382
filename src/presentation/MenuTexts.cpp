#include "presentation/MenuTexts.h"

#include "core/TextCharacters.h"

namespace quonvera {

namespace {
constexpr std::int64_t kPasteTitleCharacters = 30;
}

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
    return "Paste: \"" + shown + "\"";
}

}  // namespace quonvera
