/*
 * Writes escaped log lines to standard output under one process-wide mutex and can also copy each
 * line into a vector that a LogCapture creates and deletes. Each line first passes through
 * printable, which walks the text code point by code point and escapes line breaks, other controls
 * and malformed bytes. The capture pointer is read and changed only under the same mutex.
 */
#include "core/Log.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace quonvera {
namespace {

// A function-local static is built on first use, so logging from another file's static initialiser
// never finds the mutex unconstructed.
std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>*& capturedLines() {
    // Null while no LogCapture exists; logLine then skips the copy.
    static std::vector<std::string>* lines = nullptr;
    return lines;
}

std::string hex(unsigned value, int digits) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string text;
    // Highest nibble first: hex(0x1B, 2) shifts by 4 and then 0, giving "1B".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += kHexDigits[(value >> shift) & 0xF];
    return text;
}

// Texts from outside (transcripts, service replies) end up in log lines: a line break must not
// start a second line, and an escape sequence must not reach the terminal the log is read in.
// Control characters other than tab are written as escapes, as are bytes that are not UTF-8.
std::string printable(std::string_view line) {
    std::string result;
    result.reserve(line.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    const auto length = static_cast<std::int32_t>(line.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT moves i past one code point, or past an ill-formed sequence and sets c negative;
        // each byte of that sequence is then escaped.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            for (std::int32_t at = start; at < i; ++at) result += "\\x" + hex(bytes[at], 2);
        } else if (c == '\n') {
            result += "\\n";
        } else if (c == '\r') {
            result += "\\r";
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            result += "\\x" + hex(static_cast<unsigned>(c), 2);
        } else if (c >= 0x80 && c <= 0x9F) {
            result += "\\u" + hex(static_cast<unsigned>(c), 4);
        } else {
            result.append(line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return result;
}

}  // namespace

void logLine(std::string_view received) {
    const std::string line = printable(received);
    std::lock_guard lock(logMutex());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (auto* lines = capturedLines()) lines->emplace_back(line);
}

LogCapture::LogCapture() {
    std::lock_guard lock(logMutex());
    capturedLines() = new std::vector<std::string>();
}

LogCapture::~LogCapture() {
    std::lock_guard lock(logMutex());
    delete capturedLines();
    capturedLines() = nullptr;
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(logMutex());
    return *capturedLines();
}

bool LogCapture::contains(std::string_view line) const {
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
}

std::vector<std::string> LogCapture::linesStartingWith(std::string_view prefix) const {
    std::vector<std::string> result;
    for (auto& line : lines())
        if (std::string_view(line).substr(0, prefix.size()) == prefix) result.push_back(line);
    return result;
}

void LogCapture::clear() {
    std::lock_guard lock(logMutex());
    capturedLines()->clear();
}

}  // namespace quonvera
