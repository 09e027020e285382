#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace quonvera::test {

// The environment of an application started by a test: its settings, data, cache and runtime
// folders (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR) below `home`, plus
// `more`.
inline std::map<std::string, std::string> applicationEnvironment(const std::filesystem::path& home,
                                                                  std::map<std::string, std::string> more = {}) {
    more.insert({{"XDG_CONFIG_HOME", (home / "config").string()},
                 {"XDG_DATA_HOME", (home / "data").string()},
                 {"XDG_CACHE_HOME", (home / "cache").string()},
                 {"XDG_RUNTIME_DIR", (home / "runtime").string()}});
    return more;
}

}  // namespace quonvera::test
