/*
 * Turns a transcript and the enhancement settings into an editing prompt, posts it as JSON to the
 * enhancement endpoint and returns the reply's "text" field. buildPrompt assembles the
 * instructions, and maxTokens sizes the reply budget from the transcript's grapheme count using
 * ICU. enhance sends one request through the HttpClient and maps each kind of failure to an
 * EnhancementError kind. Apart from the endpoint and install ID fixed at construction, the service
 * keeps no state between calls.
 */
#include "services/ClaudeEnhancementService.h"

#include "services/ServiceUrl.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

namespace quonvera {
namespace {

using Kind = EnhancementError::Kind;

// Puts the separator only between parts, so {"a", "b"} with ", " gives "a, b" and an empty vector
// gives an empty string.
std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += separator;
        joined += parts[i];
    }
    return joined;
}

// User-perceived characters (extended grapheme clusters) of UTF-8 text.
long graphemeCount(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    // The guard closes the UText on each return below, including the fallback ones.
    std::unique_ptr<UText, decltype(&utext_close)> guard(utext, utext_close);
    // The same status is passed on, so a failure from opening the text is still set when it is
    // checked on the next line.
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // If ICU cannot open the text or build the iterator, the byte count is used instead; it is
    // never below the grapheme count, so the fallback can only raise the token budget.
    if (U_FAILURE(status) || !iterator) return static_cast<long>(text.size());
    iterator->setText(utext, status);
    if (U_FAILURE(status)) return static_cast<long>(text.size());
    long count = 0;
    // Counts the boundaries after the first one, so a flag emoji made of two code points counts as
    // 1, and empty text gives 0 because next() returns DONE at once.
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

}  // namespace

// The endpoint is built once here; enhance checks it with isPermittedServiceUrl on every call.
ClaudeEnhancementService::ClaudeEnhancementService(HttpClient& http, std::string installId, const std::string& baseUrl)
    : http_(http), installId_(std::move(installId)), proxyEndpoint_(baseUrl + "/api/enhance") {}

std::string ClaudeEnhancementService::buildPrompt(const std::string& text, bool autoFormat, bool smartCorrections,
                                                  const std::vector<std::string>& customVocabulary) {
    std::vector<std::string> instructions;
    if (autoFormat) instructions.emplace_back("Fix punctuation, capitalization, and paragraph breaks");
    if (smartCorrections) {
        instructions.emplace_back("Correct any obvious transcription errors");
        instructions.emplace_back("Fix technical terms and proper nouns");
    }
    // Vocabulary terms are listed as given, joined with commas, after the formatting and
    // correction instructions.
    if (!customVocabulary.empty())
        instructions.push_back("Use correct spelling for these terms: " + join(customVocabulary, ", "));
    // With every option off and no vocabulary, the fixed generic instruction is used; otherwise
    // the chosen instructions are joined with ". " and closed with a period, so autoFormat alone
    // gives "Fix punctuation, capitalization, and paragraph breaks.".
    const std::string instructionText = instructions.empty()
                                            ? "Clean up this transcription while preserving the original meaning."
                                            : join(instructions, ". ") + ".";
    // The transcript goes last, after the fixed rules, unchanged.
    return "You are a transcription editor. Your task is to improve the following voice transcription.\n\n"
           "Instructions:\n" +
           instructionText +
           "\n\nImportant:\n"
           "- Preserve the original meaning exactly\n"
           "- Don't add or remove content\n"
           "- Don't add explanations or comments\n"
           "- Return only the improved text\n\n"
           "Transcription:\n" +
           text;
}

int ClaudeEnhancementService::maxTokens(const std::string& text) {
    // For example, 300 graphemes give max(1000, 600) = 1000 and 800 give 1600; counting graphemes
    // rather than bytes keeps multi-byte scripts from inflating the budget.
    return static_cast<int>(std::max(1000L, 2 * graphemeCount(text)));
}

Result<std::string, EnhancementError> ClaudeEnhancementService::enhance(const std::string& text, bool autoFormat,
                                                                        bool smartCorrections,
                                                                        const std::vector<std::string>& customVocabulary,
                                                                        std::stop_token stopToken) {
    const std::string prompt = buildPrompt(text, autoFormat, smartCorrections, customVocabulary);
    // The prompt is built first, but the URL check happens before anything is sent; a refused URL
    // is reported as a network error with status 0.
    if (!isPermittedServiceUrl(proxyEndpoint_)) return EnhancementError{Kind::networkError, "unsupported URL", 0};

    const nlohmann::json payload = {{"prompt", prompt}, {"max_tokens", maxTokens(text)}};
    HttpRequest request;
    request.method = "POST";
    request.url = proxyEndpoint_;
    // Both limits are fixed, whatever the transcript's length.
    request.idleTimeout = seconds(30);
    request.totalTimeout = seconds(60);
    request.headers = {{"Content-Type", "application/json"}, {"X-Install-ID", installId_}};
    // Invalid UTF-8 in a transcript is sent as U+FFFD rather than failing the enhancement.
    request.body = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.maxResponseBytes = kMaxResponseBytes;

    auto sent = http_.send(request, stopToken);
    // A reply over kMaxResponseBytes is reported as undecodable, not as a network fault; every
    // other HttpError kind becomes networkError carrying the client's message.
    if (!sent.ok() && sent.error().kind == HttpError::Kind::responseTooLarge)
        return EnhancementError{Kind::decodingError, {}, 0};
    if (!sent.ok()) return EnhancementError{Kind::networkError, sent.error().message, 0};
    const HttpResponse& response = sent.value();
    // Only 2xx counts as success; any other status is carried in the error.
    if (response.statusCode < 200 || response.statusCode > 299)
        return EnhancementError{Kind::serverError, {}, response.statusCode};

    std::string improved;
    try {
        // Malformed JSON, a missing "text" key and a non-string value each throw a json exception,
        // and all of them become decodingError.
        improved = nlohmann::json::parse(response.body).at("text").get<std::string>();
    } catch (const nlohmann::json::exception&) {
        return EnhancementError{Kind::decodingError, {}, 0};
    }
    // An empty "text" is reported as emptyResponse rather than returned as the improved
    // transcript.
    if (improved.empty()) return EnhancementError{Kind::emptyResponse, {}, 0};
    return improved;
}

}  // namespace quonvera
