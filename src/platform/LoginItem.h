#pragma once

#include <optional>
#include <string>

namespace quonvera {

// Whether the application starts when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool isRegistered() const = 0;
    // Registers or unregisters the application. An error text on failure; nothing changed then.
    virtual std::optional<std::string> setRegistered(bool registered) = 0;
};

}  // namespace quonvera
