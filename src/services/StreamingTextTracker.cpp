/*
 * "hel" then "hello" gives appended with delta "lo"; "help" after that gives revised with previous
 * "hello"; empty or repeated text gives none and changes nothing.
 */
#include "services/StreamingTextTracker.h"

#include <utility>

namespace quonvera {

StreamingTextChange StreamingTextTracker::update(const std::string& newText) {
    if (newText == lastText_ || newText.empty()) return {};
    std::string old = std::exchange(lastText_, newText);
    if (old.empty()) return {StreamingTextChange::Kind::first, newText, {}};
    if (newText.starts_with(old)) return {StreamingTextChange::Kind::appended, newText.substr(old.size()), {}};
    return {StreamingTextChange::Kind::revised, {}, std::move(old)};
}

}  // namespace quonvera
