#pragma once

#include <memory>
#include <utility>

namespace quonvera {

// Lets work queued for later (main-queue blocks, timers, task completions) find out whether the
// object that queued it still exists. The object keeps a `Lifetime` member; each block carries
// a `Lifetime::Observer` or is wrapped with `guard`. Copying an observer is safe on any thread;
// asking it and destroying the owner happen on the same thread (the main thread), so the answer
// cannot change while a block runs.
class Lifetime {
public:
    class Observer {
    public:
        Observer() = default;
        bool isAlive() const { return !anchor_.expired(); }

    private:
        friend class Lifetime;
        explicit Observer(std::weak_ptr<const char> anchor) : anchor_(std::move(anchor)) {}
        std::weak_ptr<const char> anchor_;
    };

    Lifetime() = default;
    // Each owner has its own: a copied or moved-from object must not look alive through another's.
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    Observer observer() const { return Observer(anchor_); }

    // `block` wrapped so that it does nothing once the owner is gone.
    template <typename Block>
    auto guard(Block block) const {
        return [alive = observer(), block = std::move(block)](auto&&... arguments) mutable {
            if (alive.isAlive()) block(std::forward<decltype(arguments)>(arguments)...);
        };
    }

private:
    std::shared_ptr<const char> anchor_ = std::make_shared<const char>('\0');
};

}  // namespace quonvera
