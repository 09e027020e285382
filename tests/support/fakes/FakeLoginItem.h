#pragma once

#include "platform/LoginItem.h"

namespace quonvera {

// Start at login for unit tests: registering fails with `failure` when it is set.
class FakeLoginItem final : public LoginItem {
public:
    bool isRegistered() const override { return registered; }
    std::optional<std::string> setRegistered(bool value) override {
        if (failure) return failure;
        registered = value;
        return std::nullopt;
    }

    bool registered = false;
    std::optional<std::string> failure;
};

}  // namespace quonvera
