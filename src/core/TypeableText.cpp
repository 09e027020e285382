/*
 * Walks UTF-8 text one code point at a time with ICU's U8_NEXT, keeping, replacing or dropping
 * each as the header describes; terminalLine then flattens the cleaned text's line breaks into one
 * line.
 */
#include "core/TypeableText.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace quonvera {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Everything below 0x20 and the range 0x7F..0x9F; tab and line feed fall in here too, so the
// caller lets them through before this test.
bool isControl(UChar32 c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string typeableText(std::string_view utf8) {
    std::string result;
    result.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT moves i past one sequence, always at least one byte, and gives a negative c for
        // an ill-formed one, so each bad sequence becomes one U+FFFD.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            result += kReplacementCharacter;
        } else if (c == '\r') {
            result += '\n';
            // Consumes the LF of a CR LF pair so the pair yields one LF; "\r\r\n" yields two.
            if (i < length && bytes[i] == '\n') ++i;
        } else if (c == '\n' || c == '\t' || !isControl(c)) {
            result.append(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return result;
}

std::string terminalLine(std::string_view typeable) {
    // For empty or all-LF text, find_last_not_of gives npos and npos + 1 wraps to 0, so the line
    // is empty; "a\nb\n\n" keeps "a\nb", then becomes "a b".
    std::string line(typeable.substr(0, typeable.find_last_not_of('\n') + 1));
    for (char& c : line)
        if (c == '\n') c = ' ';
    return line;
}

}  // namespace quonvera
