/*
 * Tests ManualMainQueue, the hand-driven main queue the other tests rely on. Posts run in FIFO
 * order only when runUntilIdle or waitFor is called, and timers from postAfter or
 * scheduleRepeating fire only as advance moves a virtual clock. Timers are handles that can be
 * invalidated, and a one-shot becomes invalid after firing.
 */
#include "support/fakes/ManualMainQueue.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace quonvera {
namespace {

TEST(ManualMainQueueTest, PostedBlocksRunInOrderOnlyWhenDriven) {
    ManualMainQueue queue;
    std::vector<int> order;
    queue.post([&] { order.push_back(1); });
    queue.post([&] {
        order.push_back(2);
        queue.post([&] { order.push_back(4); });  // posted while running: runs after what was queued
    });
    queue.post([&] { order.push_back(3); });
    EXPECT_TRUE(order.empty());
    // runUntilIdle returns how many blocks ran: the three posted up front plus the one posted
    // during the second.
    EXPECT_EQ(queue.runUntilIdle(), 4);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(ManualMainQueueTest, DelayedBlocksFireAtTheirVirtualTimeInOrder) {
    ManualMainQueue queue;
    std::vector<std::string> fired;
    queue.postAfter(seconds(3.0), [&] { fired.push_back("3s"); });
    queue.postAfter(seconds(1.0), [&] { fired.push_back("1s"); });
    // Timers with equal due times fire in the order they were posted.
    queue.postAfter(seconds(1.0), [&] { fired.push_back("1s again"); });
    // 2.999 s passes both 1 s timers but stops just short of the 3 s one, which the next 0.001 s
    // advance reaches.
    queue.advance(seconds(2.999));
    EXPECT_EQ(fired, (std::vector<std::string>{"1s", "1s again"}));
    queue.advance(seconds(0.001));
    EXPECT_EQ(fired.back(), "3s");
}

TEST(ManualMainQueueTest, TimerFiresAtItsOwnTimeWithinOneAdvance) {
    ManualMainQueue queue;
    const TimePoint start = queue.now();
    TimePoint seenAt{};
    queue.postAfter(seconds(1.5), [&] { seenAt = queue.now(); });
    // Within one large advance, now() equals each timer's due time while it fires, and the full 10
    // s afterwards.
    queue.advance(seconds(10));
    EXPECT_EQ(seenAt - start, seconds(1.5));
    EXPECT_EQ(queue.now() - start, seconds(10));
}

TEST(ManualMainQueueTest, InvalidatedTimersNeverFire) {
    ManualMainQueue queue;
    int oneShot = 0;
    int repeating = 0;
    auto timer = queue.postAfter(seconds(1), [&] { ++oneShot; });
    auto repeat = queue.scheduleRepeating(seconds(2), [&] { ++repeating; });
    timer->invalidate();
    // Over 5 s the repeating timer fires at 2 s and 4 s, giving 2, while the invalidated one-shot
    // never fires.
    queue.advance(seconds(5));
    EXPECT_EQ(oneShot, 0);
    EXPECT_EQ(repeating, 2);
    repeat->invalidate();
    EXPECT_FALSE(repeat->isValid());
    queue.advance(seconds(10));
    EXPECT_EQ(repeating, 2);
    // Fired and invalidated timers no longer count as pending.
    EXPECT_EQ(queue.pendingTimerCount(), 0u);
}

TEST(ManualMainQueueTest, RepeatingTimerMayInvalidateItselfAndOneShotBecomesInvalidAfterFiring) {
    ManualMainQueue queue;
    int ticks = 0;
    std::shared_ptr<Timer> repeat;
    repeat = queue.scheduleRepeating(seconds(2), [&] {
        // The timer invalidates itself from inside its own callback: ticks at 2, 4 and 6 s, then
        // none over the remaining 14 s.
        if (++ticks == 3) repeat->invalidate();
    });
    auto once = queue.postAfter(seconds(1), [] {});
    queue.advance(seconds(20));
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(once->isValid());
}

TEST(ManualMainQueueTest, WaitForRunsPostsFromOtherThreads) {
    ManualMainQueue queue;
    bool done = false;
    // The post comes from another thread; waitFor must pick it up and run it on this one.
    std::thread worker([&] { queue.post([&] { done = true; }); });
    EXPECT_TRUE(queue.waitFor([&] { return done; }));
    worker.join();
}

}  // namespace
}  // namespace quonvera
