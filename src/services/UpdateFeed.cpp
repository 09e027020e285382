/*
 * Validates and judges a downloaded update feed. evaluateSignedFeed works in a fixed order: the
 * minisign signature over the raw bytes, then the JSON fields through parseUpdateFeed, then the
 * signed trusted comment against the feed's version, and last the running version through
 * compareVersions. versionParts is the single grammar for release numbers, used both to accept the
 * feed's version and to compare versions. Every rejection becomes a failed result carrying the
 * running version and a reason.
 */
#include "services/UpdateFeed.h"

#include "services/ServiceUrl.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace quonvera {
namespace {

// Accepts digits separated by single dots, at most 64 characters, with no empty part. "1..2",
// ".1", "1." and "1.2-beta" all give none. The check before each digit keeps a part at or below
// 1000000009, so it cannot wrap.
std::optional<std::vector<unsigned long>> versionParts(std::string_view version) {
    std::vector<unsigned long> parts;
    if (version.empty() || version.size() > 64) return std::nullopt;
    unsigned long part = 0;
    bool digitSeen = false;
    for (const char c : version) {
        if (c == '.') {
            if (!digitSeen) return std::nullopt;
            parts.push_back(part);
            part = 0;
            digitSeen = false;
        } else if (c >= '0' && c <= '9') {
            if (part > 100000000) return std::nullopt;
            part = part * 10 + static_cast<unsigned long>(c - '0');
            digitSeen = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digitSeen) return std::nullopt;
    parts.push_back(part);
    return parts;
}

// Lowercase only: an uppercase digest is rejected, not normalised.
bool isSha256Hex(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The "version:..." word of a trusted comment.
std::optional<std::string> signedVersion(std::string_view trustedComment) {
    constexpr std::string_view kTag = "version:";
    std::size_t position = 0;
    // Words are split on spaces and tabs, and runs of blanks yield empty words that never match.
    // For "timestamp:1 version:1.2.0" the result is "1.2.0". A bare "version:" gives an empty
    // string, which no valid feed version equals.
    while (position < trustedComment.size()) {
        const auto end = trustedComment.find_first_of(" \t", position);
        const auto word = trustedComment.substr(position, end == std::string_view::npos ? end : end - position);
        if (word.starts_with(kTag)) return std::string(word.substr(kTag.size()));
        if (end == std::string_view::npos) break;
        position = end + 1;
    }
    return std::nullopt;
}

UpdateCheckResult failure(std::string_view currentVersion, std::string error) {
    return {UpdateCheckResult::Kind::failed, std::string(currentVersion), std::nullopt, std::move(error)};
}

}  // namespace

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
    auto left = versionParts(a);
    auto right = versionParts(b);
    if (!left || !right) return std::nullopt;
    // The shorter list is padded with zeros and then compared element by element. "1.10" against
    // "1.9.2" becomes [1,10,0] against [1,9,2] and gives 1. "1.2" against "1.2.0" gives 0.
    const auto size = std::max(left->size(), right->size());
    left->resize(size, 0);
    right->resize(size, 0);
    if (*left < *right) return -1;
    if (*left > *right) return 1;
    return 0;
}

ParsedFeed parseUpdateFeed(std::string_view json) {
    // Parsing without exceptions: malformed JSON comes back discarded instead of throwing.
    const auto document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return {std::nullopt, "the feed is not a JSON object"};
    const auto text = [&](const char* name) -> std::optional<std::string> {
        const auto field = document.find(name);
        if (field == document.end() || !field->is_string()) return std::nullopt;
        return field->get<std::string>();
    };
    AvailableUpdate release;
    const auto version = text("version");
    if (!version || !versionParts(*version)) return {std::nullopt, "the feed's version is missing or not valid"};
    release.version = *version;
    const auto url = text("url");
    if (!url || !isPermittedServiceUrl(*url)) return {std::nullopt, "the feed's download URL is missing or not https"};
    release.downloadUrl = *url;
    const auto sha256 = text("sha256");
    if (!sha256 || !isSha256Hex(*sha256)) return {std::nullopt, "the feed's SHA-256 is missing or not valid"};
    release.sha256 = *sha256;
    // Optional fields: missing or non-string values become empty.
    release.releaseDate = text("releaseDate").value_or("");
    release.notes = text("notes").value_or("");
    return {release, {}};
}

UpdateCheckResult evaluateSignedFeed(std::string_view feed, std::string_view signature,
                                     const std::vector<MinisignPublicKey>& trustedKeys,
                                     std::string_view currentVersion) {
    // The signature is checked over the raw bytes before any JSON is parsed.
    const auto verification = verifyMinisignSignature(feed, signature, trustedKeys);
    if (!verification.verified)
        return failure(currentVersion, "feed signature rejected: " + verification.rejection.reason);
    auto parsed = parseUpdateFeed(feed);
    if (!parsed.release) return failure(currentVersion, parsed.error);
    const auto vouchedVersion = signedVersion(verification.verified->trustedComment);
    if (!vouchedVersion || *vouchedVersion != parsed.release->version)
        return failure(currentVersion, "feed signature rejected: the trusted comment does not name version " +
                                           parsed.release->version);
    const auto order = compareVersions(parsed.release->version, currentVersion);
    if (!order) return failure(currentVersion, "the running version cannot be compared");
    // A feed naming the running version or an older one reports up to date, not a failure.
    if (*order <= 0) return {UpdateCheckResult::Kind::upToDate, std::string(currentVersion), std::nullopt, {}};
    return {UpdateCheckResult::Kind::updateAvailable, std::string(currentVersion), std::move(parsed.release), {}};
}

}  // namespace quonvera
