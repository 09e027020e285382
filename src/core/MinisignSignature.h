#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quonvera {

// A minisign public key: the key id that signatures name, and the Ed25519 key itself.
struct MinisignPublicKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> key{};
};

// Reads a public key as minisign prints it: the base64 line alone ("RWQ...") or a whole .pub file
// (an "untrusted comment:" line, then the base64 line). None when it is not an Ed25519 key.
std::optional<MinisignPublicKey> parseMinisignPublicKey(std::string_view text);

// What a valid signature vouches for besides the message: its trusted comment.
struct MinisignVerified {
    std::string trustedComment;
};

// Why a signature was not accepted.
struct MinisignRejection {
    std::string reason;
};

// The outcome of checking a detached minisign signature.
struct MinisignVerification {
    std::optional<MinisignVerified> verified;
    MinisignRejection rejection;  // meaningful when `verified` is empty
};

// Checks a detached signature file (minisign's four-line .minisig format) over `message` against
// the trusted keys: the signature's key id must name one of them, its signature (over the message
// itself for "Ed", over its BLAKE2b-512 hash for "ED") must be valid, and the global signature
// must cover the trusted comment.
MinisignVerification verifyMinisignSignature(std::string_view message, std::string_view signatureFile,
                                             const std::vector<MinisignPublicKey>& trustedKeys);

}  // namespace quonvera
