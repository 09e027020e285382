#pragma once

#include "core/MinisignSignature.h"
#include "models/UpdateCheck.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quonvera {

// Orders dotted release numbers ("1.10.0" after "1.9.2"; missing parts count as 0). None when
// either is not a dotted number.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

// Reads the update feed, a JSON object {version, releaseDate, url, sha256, notes}. Fails with the
// reason when a required field is missing or malformed, or the download is not an https URL.
struct ParsedFeed {
    std::optional<AvailableUpdate> release;
    std::string error;
};
ParsedFeed parseUpdateFeed(std::string_view json);

// Checks the feed's detached minisign signature against the trusted keys and that the signature's
// trusted comment names the feed's version ("version:1.2.0"), so an old signed feed cannot pass
// for a newer one. Then compares the release with the running version.
UpdateCheckResult evaluateSignedFeed(std::string_view feed, std::string_view signature,
                                     const std::vector<MinisignPublicKey>& trustedKeys,
                                     std::string_view currentVersion);

}  // namespace quonvera
