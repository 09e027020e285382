#pragma once

#include <optional>
#include <string>

namespace quonvera {

// Where the settings record is kept: string values under keys. The application's key-value
// store (platform/UserDefaults.h) is one; the settings need nothing more of it.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<std::string> stringForKey(const std::string& key) const = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
};

}  // namespace quonvera
