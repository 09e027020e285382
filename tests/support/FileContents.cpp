/*
 * Reads and writes whole files in binary mode, so bytes pass through without any line-ending
 * translation.
 */
#include "support/FileContents.h"

#include <fstream>
#include <sstream>

namespace quonvera::test {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text, WriteMode mode) {
    // A temporary stream opens, writes and closes within this one statement.
    std::ofstream(path, std::ios::binary | std::ios::out | (mode == WriteMode::append ? std::ios::app : std::ios::trunc))
        << text;
}

}  // namespace quonvera::test
