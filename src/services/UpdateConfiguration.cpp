/*
 * Turns the build's update settings into the minisign keys that may sign the feed. An empty list
 * keeps updates off, and a key that fails to parse empties the whole list.
 */
#include "services/UpdateConfiguration.h"

namespace quonvera {

std::vector<MinisignPublicKey> trustedUpdateKeys(const UpdateConfiguration& configuration) {
    constexpr std::string_view kPlaceholderKey = "PLACEHOLDER_PUBLIC_KEY";
    if (configuration.publicKey.empty() || configuration.publicKey == kPlaceholderKey) return {};
    if (configuration.feedUrl.empty() || configuration.feedUrl.find("OWNER") != std::string::npos) return {};
    std::vector<MinisignPublicKey> keys;
    const auto first = parseMinisignPublicKey(configuration.publicKey);
    if (!first) return {};
    keys.push_back(*first);
    // A blank or placeholder second key is skipped rather than rejected.
    if (!configuration.secondPublicKey.empty() && configuration.secondPublicKey != kPlaceholderKey) {
        const auto second = parseMinisignPublicKey(configuration.secondPublicKey);
        if (!second) return {};
        keys.push_back(*second);
    }
    return keys;
}

}  // namespace quonvera
