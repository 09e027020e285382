/*
 * Makes random version-4 UUID strings from one process-wide generator, and checks whether a string
 * has the UUID layout.
 */
#include "core/Uuid.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <random>

namespace quonvera {

std::string makeUuidString() {
    static std::mutex mutex;
    // Seeded once, on the first call, from eight random_device draws; the static initialisation is
    // thread-safe, and the mutex then serialises the draws, since an mt19937_64 must not be
    // advanced from two threads at once.
    static std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::array<std::uint8_t, 16> bytes{};
    {
        std::lock_guard lock(mutex);
        // Two 64-bit draws fill the 16 bytes, low byte first.
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            const std::uint64_t word = engine();
            for (std::size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout: 32 uppercase hex digits
        // and 4 dashes, 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kHexDigits[bytes[i] >> 4]);
        text.push_back(kHexDigits[bytes[i] & 0x0F]);
    }
    return text;
}

// Checks only the layout: length 36, dashes at 8, 13, 18 and 23, hex digits of either case
// elsewhere; version and variant bits are not looked at.
bool isUuidString(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace quonvera
