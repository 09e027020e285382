#pragma once

#include <string_view>

namespace quonvera {

// Whether `text` contains `search` with case ignored, as a user searching a list expects:
// full Unicode case folding ("GRÜSSE" finds "grüße", "ΣΟΦΙΑ" finds "σοφία"), canonically
// equivalent spellings of one letter compare equal, and a match covers whole user-perceived
// characters only (a plain "e" does not find the "é" of "café"). Accents are not ignored.
// An empty search is contained in every text.
bool containsIgnoringCase(std::string_view text, std::string_view search);

}  // namespace quonvera
