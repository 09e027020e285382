/*
 * Case-insensitive substring search built on ICU. Both strings are converted to UTF-16, composed
 * and folded. Each occurrence of the needle is then accepted only if both its ends fall on
 * user-perceived character boundaries.
 */
#include "core/CaseInsensitiveSearch.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quonvera {
namespace {

// The text folded to one case, in composed form. Folding can decompose ("ǰ" folds to "j" and a
// combining caron), so the text is composed before and after it.
icu::UnicodeString foldedComposed(std::string_view utf8) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Without the NFC normalizer, folding alone is used and nothing is composed.
    if (U_FAILURE(status)) return text.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_FAILURE(status)) composed = text;
    composed.foldCase(U_FOLD_CASE_DEFAULT);
    status = U_ZERO_ERROR;
    icu::UnicodeString result = nfc->normalize(composed, status);
    return U_FAILURE(status) ? composed : result;
}

}  // namespace

bool containsIgnoringCase(std::string_view text, std::string_view search) {
    if (search.empty()) return true;
    const icu::UnicodeString haystack = foldedComposed(text);
    const icu::UnicodeString needle = foldedComposed(search);
    if (needle.isEmpty()) return true;

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator, a plain code-unit search is the fallback, with no boundary check.
    if (U_FAILURE(status)) return haystack.indexOf(needle) >= 0;
    characters->setText(haystack);
    // Occurrences are tried one by one, restarting one code unit later, so a match that splits a
    // character does not hide a later one that fits; a needle ending right before a combining mark
    // fails the end check.
    for (int32_t start = haystack.indexOf(needle); start >= 0; start = haystack.indexOf(needle, start + 1)) {
        if (characters->isBoundary(start) && characters->isBoundary(start + needle.length())) return true;
    }
    return false;
}

}  // namespace quonvera
