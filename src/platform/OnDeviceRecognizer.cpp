/*
 * Turns the user's language setting into the recognizer's language, and builds the fixed decoding
 * options of streaming passes; both are plain value functions with no shared state.
 */
#include "platform/OnDeviceRecognizer.h"

#include <algorithm>
#include <cctype>

namespace quonvera {

std::string recognitionLanguage(std::string_view setting) {
    const auto first = setting.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return kDetectLanguage;
    const auto last = setting.find_last_not_of(" \t\r\n");
    // Example: " DE\n" gives first 1 and last 2, so the substring is "DE", lowered to "de"; "Auto"
    // lowers to "auto", which is kDetectLanguage.
    std::string language(setting.substr(first, last - first + 1));
    std::transform(language.begin(), language.end(), language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return language;
}

DecodingOptions DecodingOptions::streaming(std::string language) {
    DecodingOptions options;
    options.language = std::move(language);
    options.withoutTimestamps = true;
    options.suppressBlank = false;
    return options;
}

}  // namespace quonvera
