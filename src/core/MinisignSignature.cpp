/*
 * Parses minisign public keys and checks detached .minisig files with OpenSSL. The signature line
 * is decoded into an algorithm tag, a key id and a 64-byte signature, and the key id selects a
 * trusted key. That key verifies the message, directly or through its BLAKE2b-512 digest, and then
 * the global signature over the message signature followed by the trusted comment. Each step
 * returns a rejection with its reason as soon as it fails, so a trusted comment comes back only
 * when both signatures hold.
 */
#include "core/MinisignSignature.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quonvera {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kSignatureSize = 64;

// Trailing carriage returns make CRLF files read like LF files.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    while (!lines.empty() && trimmed(lines.back()).empty()) lines.pop_back();
    return lines;
}

// Strict base64 (standard alphabet, padded) of exactly `expectedSize` bytes.
std::optional<Bytes> decodeBase64(std::string_view text, std::size_t expectedSize) {
    text = trimmed(text);
    // Padded base64 always comes in groups of four characters; the 4096 cap bounds the buffer.
    if (text.empty() || text.size() % 4 != 0 || text.size() > 4096) return std::nullopt;
    Bytes decoded(text.size() / 4 * 3);
    // EVP_DecodeBlock counts padding as zero bytes: a 74-byte signature is 100 characters ending
    // in one "=", decodes to 75, and dropping one padding byte gives 74.
    const int length = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    std::size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    if (static_cast<std::size_t>(length) < padding) return std::nullopt;
    decoded.resize(static_cast<std::size_t>(length) - padding);
    if (decoded.size() != expectedSize) return std::nullopt;
    return decoded;
}

bool ed25519Verify(const std::array<std::uint8_t, 32>& publicKey, const std::uint8_t* signature,
                   const std::uint8_t* message, std::size_t messageSize) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()), &EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // OpenSSL handles Ed25519 only in one shot, so init takes no digest and EVP_DigestVerify gets
    // the whole message.
    return EVP_DigestVerify(context.get(), signature, kSignatureSize, message, messageSize) == 1;
}

std::optional<Bytes> blake2b512(std::string_view message) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_blake2b512(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), message.data(), message.size()) != 1)
        return std::nullopt;
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return std::nullopt;
    // The buffer was sized for the largest digest; the final length (64 for BLAKE2b-512) trims it.
    digest.resize(length);
    return digest;
}

MinisignVerification rejected(std::string reason) { return {std::nullopt, {std::move(reason)}}; }

}  // namespace

std::optional<MinisignPublicKey> parseMinisignPublicKey(std::string_view text) {
    auto lines = linesOf(text);
    if (!lines.empty() && trimmed(lines.front()).starts_with(kUntrustedPrefix)) lines.erase(lines.begin());
    if (lines.size() != 1) return std::nullopt;
    const auto bytes = decodeBase64(lines.front(), 2 + 8 + 32);
    // The decoded 42 bytes are the tag "Ed", 8 bytes of key id at offset 2 and 32 bytes of key at
    // offset 10.
    if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
    MinisignPublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.keyId.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

MinisignVerification verifyMinisignSignature(std::string_view message, std::string_view signatureFile,
                                             const std::vector<MinisignPublicKey>& trustedKeys) {
    const auto lines = linesOf(signatureFile);
    // The first line must be the untrusted comment, the second the signature, the third the
    // trusted comment and the fourth its global signature.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
        return rejected("the signature is not in minisign's format");
    const auto signature = decodeBase64(lines[1], 2 + 8 + kSignatureSize);
    if (!signature) return rejected("the signature is not in minisign's format");
    const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
    const bool legacy = (*signature)[0] == 'E' && (*signature)[1] == 'd';
    if (!prehashed && !legacy) return rejected("the signature algorithm is not supported");

    const auto signer = std::find_if(trustedKeys.begin(), trustedKeys.end(), [&](const MinisignPublicKey& key) {
        // Only the key id picks the key; if two trusted keys share an id, the first in the list is
        // used.
        return std::equal(key.keyId.begin(), key.keyId.end(), signature->begin() + 2);
    });
    if (signer == trustedKeys.end()) return rejected("the signature was made with a key that is not trusted");

    // Bytes 10 to 73 are the Ed25519 signature, after the 2-byte tag and the 8-byte key id.
    const std::uint8_t* messageSignature = signature->data() + 10;
    bool messageValid = false;
    if (prehashed) {
        const auto digest = blake2b512(message);
        messageValid = digest && ed25519Verify(signer->key, messageSignature, digest->data(), digest->size());
    } else {
        messageValid = ed25519Verify(signer->key, messageSignature,
                                     reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
    }
    if (!messageValid) return rejected("the signature does not match the signed file");

    std::string_view trustedComment = lines[2].substr(kTrustedPrefix.size());
    if (trustedComment.ends_with('\r')) trustedComment.remove_suffix(1);
    const auto globalSignature = decodeBase64(lines[3], kSignatureSize);
    if (!globalSignature) return rejected("the signature is not in minisign's format");
    // The global signature covers the 64 message-signature bytes followed by the comment, which
    // ties the comment to this particular signature.
    Bytes signedComment(messageSignature, messageSignature + kSignatureSize);
    signedComment.insert(signedComment.end(), trustedComment.begin(), trustedComment.end());
    if (!ed25519Verify(signer->key, globalSignature->data(), signedComment.data(), signedComment.size()))
        return rejected("the trusted comment's signature is not valid");
    return {MinisignVerified{std::string(trustedComment)}, {}};
}

}  // namespace quonvera
