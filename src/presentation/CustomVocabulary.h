#pragma once

#include "models/Settings.h"

#include <string>
#include <string_view>

namespace quonvera {

// Spaces and tabs removed from both ends; line breaks stay.
std::string trimSpacesAndTabs(std::string_view text);

// Whether "Add" is enabled: anything typed, even blanks.
inline bool canAddTerm(std::string_view typed) { return !typed.empty(); }

// Appends the trimmed term to the custom vocabulary and saves. Nothing happens (false: the field
// keeps its text) when the term is blank or already listed exactly as typed; true when added (the
// field is cleared).
bool addVocabularyTerm(Settings& settings, std::string_view typed);

// Removes every entry equal to `term`, keeping the order of the rest, and saves.
void removeVocabularyTerm(Settings& settings, const std::string& term);

}  // namespace quonvera
