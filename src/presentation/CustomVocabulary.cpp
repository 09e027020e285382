/*
 * Edits the custom vocabulary list in the settings. Each change reads the whole list, changes a
 * copy, assigns the copy back and saves the settings.
 */
#include "presentation/CustomVocabulary.h"

#include <algorithm>

namespace quonvera {

std::string trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    // Example: "  Foo\t" gives first 2 and last 4, so "Foo". A text of only blanks returns empty.
    return std::string(text.substr(first, last - first + 1));
}

bool addVocabularyTerm(Settings& settings, std::string_view typed) {
    const std::string term = trimSpacesAndTabs(typed);
    std::vector<std::string> terms = settings.aiCustomVocabulary.get();
    // The duplicate check compares the trimmed term exactly, so case matters: "foo" and "Foo" are
    // both kept.
    if (term.empty() || std::find(terms.begin(), terms.end(), term) != terms.end()) return false;
    terms.push_back(term);
    settings.aiCustomVocabulary = std::move(terms);
    settings.save();
    return true;
}

void removeVocabularyTerm(Settings& settings, const std::string& term) {
    std::vector<std::string> terms = settings.aiCustomVocabulary.get();
    // The settings are assigned and saved even when no entry matched.
    std::erase(terms, term);
    settings.aiCustomVocabulary = std::move(terms);
    settings.save();
}

}  // namespace quonvera
