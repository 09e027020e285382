#pragma once

#include "core/MinisignSignature.h"

#include <string>
#include <vector>

namespace quonvera {

// What the build says about updates: where the signed feed is and which keys may sign it (a
// second key lets the signing key be rotated). Empty in development builds.
struct UpdateConfiguration {
    std::string feedUrl;
    std::string publicKey;
    std::string secondPublicKey;
    std::string currentVersion;
};

// The keys that may sign the feed when the configuration is usable: the public key is present,
// not the placeholder "PLACEHOLDER_PUBLIC_KEY" and a minisign public key; the feed URL is present
// and does not contain "OWNER"; a second key, when given, is a minisign public key too. Empty
// otherwise.
std::vector<MinisignPublicKey> trustedUpdateKeys(const UpdateConfiguration& configuration);

}  // namespace quonvera
