/*
 * Checks that callbacks wrapped by Lifetime::guard run while the owning Lifetime exists and are
 * silently skipped once it is destroyed. This holds both for queued callbacks without arguments
 * and for a std::function that takes an argument. An Observer taken from the lifetime reports
 * whether it is still alive.
 */
#include "core/Lifetime.h"
#include "support/fakes/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quonvera {
namespace {

// An owner that queues work for later, as the services do.
struct Owner {
    std::vector<std::string> ran;
    Lifetime lifetime;
};

TEST(LifetimeTest, QueuedWorkRunsWhileItsOwnerExistsAndIsDroppedAfter) {
    ManualMainQueue queue;
    auto owner = std::make_unique<Owner>();
    // The lambdas capture a raw pointer, so only the guard keeps them from touching the Owner
    // after it is destroyed.
    Owner* raw = owner.get();
    const auto observer = owner->lifetime.observer();
    queue.post(owner->lifetime.guard([raw] { raw->ran.push_back("first"); }));
    queue.runUntilIdle();
    EXPECT_EQ(raw->ran, std::vector<std::string>{"first"});
    EXPECT_TRUE(observer.isAlive());

    std::function<void(int)> withArgument = owner->lifetime.guard([raw](int value) { raw->ran.push_back(std::to_string(value)); });
    withArgument(7);
    EXPECT_EQ(raw->ran.back(), "7");

    bool ranAfterDestruction = false;
    queue.post(owner->lifetime.guard([&ranAfterDestruction] { ranAfterDestruction = true; }));
    owner.reset();
    queue.runUntilIdle();
    // Called after owner.reset(); running it would write through a dangling raw pointer, so the
    // guard must skip it.
    withArgument(8);
    EXPECT_FALSE(ranAfterDestruction);
    EXPECT_FALSE(observer.isAlive());
    // A default-constructed Observer watches nothing and reports not alive.
    EXPECT_FALSE(Lifetime::Observer().isAlive()) << "an observer of nothing";
}

}  // namespace
}  // namespace quonvera
