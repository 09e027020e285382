#pragma once

#include "core/Subscription.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace quonvera {

// The name of a notification together with the type of what it carries, so that posting and
// observing agree on the payload at compile time.
template <typename Payload>
struct NotificationName {
    const char* name;
};

// Delivers named notifications synchronously to the observers of that name. Main thread only.
class NotificationCenter {
public:
    NotificationCenter() : observers_(std::make_shared<Observers>()) {}

    template <typename Payload>
    [[nodiscard]] Subscription addObserver(NotificationName<Payload> name,
                                           std::type_identity_t<std::function<void(const Payload&)>> observer) {
        auto entry = std::make_shared<Entry>(Entry{name.name, typeid(Payload), [observer = std::move(observer)](const void* payload) {
                                                       observer(*static_cast<const Payload*>(payload));
                                                   }});
        observers_->push_back(entry);
        std::weak_ptr<Observers> weak = observers_;
        return Subscription([weak, entry] {
            if (auto observers = weak.lock()) std::erase(*observers, entry);
        });
    }

    template <typename Payload>
    void post(NotificationName<Payload> name, const std::type_identity_t<Payload>& payload) {
        const auto snapshot = *observers_;
        for (const auto& entry : snapshot)
            if (entry->name == name.name && entry->payloadType == typeid(Payload)) entry->deliver(&payload);
    }

private:
    struct Entry {
        std::string name;
        std::type_index payloadType;
        std::function<void(const void*)> deliver;  // casts back to the payload type it was added with
    };
    using Observers = std::vector<std::shared_ptr<Entry>>;
    std::shared_ptr<Observers> observers_;
};

}  // namespace quonvera
