/*
 * Serializes log lines from all threads under one mutex and flushes each one to stdout.
 * Installation identifiers are shortened to the first 8 bytes of their SHA-256, written as 16
 * lowercase hex characters.
 */
#include "LogLine.h"

#include <cstdio>
#include <mutex>
#include <openssl/evp.h>

namespace quonvera::service {

void logLine(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string installIdDigest(const std::string& installId) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(installId.data(), installId.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < 8 && i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0xF]);
    }
    return text;
}

}  // namespace quonvera::service
