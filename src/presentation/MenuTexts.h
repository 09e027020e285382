#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quonvera {

// A text for a Qt menu item: "&" marks a mnemonic there, so a literal one is doubled.
std::string escapeMenuMnemonics(std::string_view text);

// The paste item's title, before escaping: "Paste Last Transcript" without a transcript, else
// the transcript's first 30 characters (user-perceived) in straight quotes, "..." when cut,
// on one line (line breaks, tabs and other control characters shown as spaces).
std::string pasteLastTranscriptTitle(const std::optional<std::string>& mostRecentText);

}  // namespace quonvera
