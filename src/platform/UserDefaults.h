#pragma once

#include "models/SettingsStore.h"

#include <optional>
#include <string>

namespace quonvera {

// The application's small key-value store. Values are strings; a structured value (the
// settings record, the statistics) is stored as the UTF-8 text of its JSON encoding.
// The settings are stored in it through the SettingsStore part (stringForKey, setString).
class UserDefaults : public SettingsStore {
public:
    virtual void removeKey(const std::string& key) = 0;
    // Forgets every key and removes the backing store.
    virtual void removeAll() = 0;
};

}  // namespace quonvera
