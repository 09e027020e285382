/*
 * Checks two static helpers of ClaudeEnhancementService with parameterised cases. buildPrompt must
 * return a fixed head, then instruction sentences chosen from the two switches and the vocabulary,
 * then a fixed middle, then the transcript exactly as given. maxTokens must return twice the count
 * of user-perceived characters, with 1000 as the lowest value. Each case struct has a PrintTo, and
 * test::CaseName names each instantiation, so a failure reports the case by its name.
 */
#include "services/ClaudeEnhancementService.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace quonvera {
namespace {

// The expected prompt is head + instructions + middle + transcript, so the transcript must be
// appended with nothing after it and no trimming. The newline and empty-transcript cases depend on
// this.
const std::string head =
    "You are a transcription editor. Your task is to improve the following voice transcription.\n\nInstructions:\n";
const std::string middle =
    "\n\nImportant:\n- Preserve the original meaning exactly\n- Don't add or remove content\n"
    "- Don't add explanations or comments\n- Return only the improved text\n\nTranscription:\n";

struct PromptCase {
    const char* name;
    bool autoFormat;
    bool smartCorrections;
    std::vector<std::string> vocabulary;
    std::string transcript;
    // Expected text between head and middle. Switch sentences come first, then the vocabulary
    // sentence with terms joined by ", " and ending in ".". When both switches are off and there
    // are no terms, a single fallback sentence is expected instead.
    std::string instructions;
};

// gtest uses this to print the case name in failure output instead of dumping the struct's fields.
void PrintTo(const PromptCase& c, std::ostream* out) { *out << c.name; }

class BuildPromptTest : public testing::TestWithParam<PromptCase> {};

TEST_P(BuildPromptTest, ComposesInstructionsAndTranscript) {
    const PromptCase& c = GetParam();
    EXPECT_EQ(ClaudeEnhancementService::buildPrompt(c.transcript, c.autoFormat, c.smartCorrections, c.vocabulary),
              head + c.instructions + middle + c.transcript);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildPromptTest,
    testing::Values(
        PromptCase{"autoFormatOnly", true, false, {}, "hello world",
                   "Fix punctuation, capitalization, and paragraph breaks."},
        PromptCase{"smartCorrectionsOnly", false, true, {}, "hello world",
                   "Correct any obvious transcription errors. Fix technical terms and proper nouns."},
        PromptCase{"noSwitchNoVocabulary", false, false, {}, "hello world",
                   "Clean up this transcription while preserving the original meaning."},
        PromptCase{"vocabularyAlone", false, false, {"Kubernetes"}, "hello world",
                   "Use correct spelling for these terms: Kubernetes."},
        PromptCase{"bothSwitchesAndTwoTerms", true, true, {"Quonvera", "gRPC"}, "hello world",
                   "Fix punctuation, capitalization, and paragraph breaks. Correct any obvious transcription "
                   "errors. Fix technical terms and proper nouns. Use correct spelling for these terms: "
                   "Quonvera, gRPC."},
        // Terms are used as stored: no trimming, no de-duplication.
        PromptCase{"termsAsStored", true, false, {" spaced ", "Rust", "Rust"}, "hello",
                   "Fix punctuation, capitalization, and paragraph breaks. Use correct spelling for these "
                   "terms:  spaced , Rust, Rust."},
        PromptCase{"transcriptWithNewlines", true, false, {}, "first line\nsecond line\n\nthird\n",
                   "Fix punctuation, capitalization, and paragraph breaks."},
        PromptCase{"emptyTranscript", false, true, {}, "",
                   "Correct any obvious transcription errors. Fix technical terms and proper nouns."}),
    test::CaseName());

// Concatenates `unit` `times` times. A count of zero or less returns an empty string.
std::string repeat(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

struct TokenCase {
    const char* name;
    std::string text;
    // The exact maxTokens result expected for `text`.
    int expected;
};

void PrintTo(const TokenCase& c, std::ostream* out) { *out << c.name; }

class MaxTokensTest : public testing::TestWithParam<TokenCase> {};

// Worked values: "ascii500" gives 500 × 2 = 1000, which equals the lowest value; "ascii501" gives
// 1002. "combining501" has 501 characters, 1002 code points and 1503 bytes, and expects 1002, so
// only characters count. "emoji800" has 400 + 400 = 800 characters, giving 1600. Each "ab\r\n" is
// three characters, so 267 × 3 = 801, giving 1602.
TEST_P(MaxTokensTest, TwiceTheUserPerceivedCharactersAtLeastAThousand) {
    EXPECT_EQ(ClaudeEnhancementService::maxTokens(GetParam().text), GetParam().expected);
}

// "e" + combining acute accent: one character, two code points, three bytes.
const std::string decomposedE = "e\xCC\x81";
// Family emoji: one character made of five code points joined by zero-width joiners.
const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
// A flag: two regional indicators, one character.
const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";

INSTANTIATE_TEST_SUITE_P(
    Cases, MaxTokensTest,
    testing::Values(TokenCase{"empty", "", 1000}, TokenCase{"ascii500", repeat("a", 500), 1000},
                    TokenCase{"ascii501", repeat("a", 501), 1002}, TokenCase{"ascii800", repeat("a", 800), 1600},
                    TokenCase{"combining500", repeat(decomposedE, 500), 1000},
                    TokenCase{"combining501", repeat(decomposedE, 501), 1002},
                    TokenCase{"emoji800", repeat(family, 400) + repeat(flag, 400), 1600},
                    TokenCase{"crlfIsOneCharacter", repeat("ab\r\n", 267), 1602}),
    test::CaseName());

}  // namespace
}  // namespace quonvera
