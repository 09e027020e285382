#pragma once

#include <filesystem>
#include <string>

namespace quonvera::test {

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Replaces the file's contents with `text`, or adds `text` at its end.
enum class WriteMode { replace, append };
void writeFile(const std::filesystem::path& path, const std::string& text, WriteMode mode = WriteMode::replace);

}  // namespace quonvera::test
