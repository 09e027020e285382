/*
 * Table-driven test of containsIgnoringCase, where each SearchCase gives a text, a search string
 * and whether a match is expected, and CaseName turns each case's name field into the test name.
 * The cases expect full case folding, where one letter may match two, and equal treatment of
 * precomposed and decomposed accented letters. They also expect accents to stay significant and no
 * match on part of an accented letter.
 */
#include "core/CaseInsensitiveSearch.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>
#include <string>

namespace quonvera {
namespace {

struct SearchCase {
    std::string name;
    std::string text;
    std::string search;
    bool found;
};

class CaseInsensitiveSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(CaseInsensitiveSearchTest, FindsTheSearchTextWhateverItsCase) {
    const SearchCase& c = GetParam();
    // The streamed pair shows what was searched when a case fails, since the table's byte escapes
    // are hard to read.
    EXPECT_EQ(containsIgnoringCase(c.text, c.search), c.found) << "'" << c.search << "' in '" << c.text << "'";
}

const std::string kDecomposedE = "e\xCC\x81";  // e + combining acute
const std::string kPrecomposedE = "\xC3\xA9";  // é
const std::string kAccentedQ = "q\xCC\x81";   // q + combining acute: no composed form exists

// The kAccentedQ cases check both sides of letter boundaries: a plain q must not match the q that
// begins an accented letter, yet a later standalone q in the same text still counts. An empty
// search matches any text, while an empty text matches no non-empty search.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaseInsensitiveSearchTest,
    testing::Values(
        SearchCase{"lower_case_finds_capitalised", "Meeting with Anna on Monday", "monday", true},
        SearchCase{"upper_case_finds_lower_case", "buy milk", "MILK", true},
        SearchCase{"sharp_s_finds_double_s", "Viele GR\xC3\x9C" "SSE aus Berlin", "gr\xC3\xBC\xC3\x9F" "e", true},
        SearchCase{"double_s_finds_sharp_s", "viele gr\xC3\xBC\xC3\x9F" "e", "GR\xC3\x9C" "SSE", true},
        SearchCase{"greek_final_sigma", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82", true},
        SearchCase{"precomposed_finds_decomposed", "CAF" + kDecomposedE + " au lait", "caf" + kPrecomposedE, true},
        SearchCase{"decomposed_finds_precomposed", "caf" + kPrecomposedE, "CAF" + kDecomposedE, true},
        SearchCase{"accents_are_not_ignored", "caf" + kPrecomposedE, "cafe", false},
        SearchCase{"no_half_of_an_accented_letter", "Iraq" + kAccentedQ, "IRAQQ", false},
        SearchCase{"a_later_whole_match_counts", kAccentedQ + " q", "Q", true},
        SearchCase{"absent_word", "buy milk", "bread", false},
        SearchCase{"empty_search_matches_everything", "anything", "", true},
        SearchCase{"empty_text_matches_only_empty_search", "", "a", false}),
    test::CaseName());

}  // namespace
}  // namespace quonvera
