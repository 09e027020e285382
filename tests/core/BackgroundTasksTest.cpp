/*
 * Exercises BackgroundTasks against a ManualMainQueue. run starts the work on another thread with
 * a stop token, and its completion is posted to the queue, so each test drives the queue with
 * waitFor or runUntilIdle to let completions run on the test's own thread. Cancelling a handle or
 * destroying the runner requests a stop through the token, and the tests expect a cancelled task's
 * completion never to run, even if it was already queued. The last test checks that LogCapture
 * gathers whole lines logged from any thread.
 */
#include "core/BackgroundTasks.h"
#include "core/Log.h"
#include "support/fakes/ManualMainQueue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace quonvera {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundTasksTest, CompletionRunsOnTheMainQueueWithTheResult) {
    ManualMainQueue queue;
    BackgroundTasks tasks(queue);
    // The test thread plays the main thread, since the queue only runs posts when this thread
    // drives it.
    const auto mainThread = std::this_thread::get_id();
    std::thread::id workThread;
    std::optional<int> result;
    tasks.run<int>(
        [&](std::stop_token) {
            workThread = std::this_thread::get_id();
            return 42;
        },
        [&](int value) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            result = value;
        });
    // waitFor keeps running posts until the predicate holds; ASSERT ends the test if it returns
    // false, so *result below never reads an empty optional.
    ASSERT_TRUE(queue.waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 42);
    EXPECT_NE(workThread, mainThread);
}

TEST(BackgroundTasksTest, CancelledTaskStopsPromptlyAndNotifiesNobody) {
    ManualMainQueue queue;
    BackgroundTasks tasks(queue);
    std::atomic<bool> sawStop{false};
    bool notified = false;
    auto handle = tasks.run<bool>(
        [&](std::stop_token token) {
            // sleepFor returns false when the token ends the wait early, so sawStop records that
            // the stop reached the work rather than the 30 s running out.
            const bool finished = sleepFor(seconds(30), token);
            sawStop = !finished;
            return finished;
        },
        [&](bool) { notified = true; });
    const auto before = std::chrono::steady_clock::now();
    handle.cancel();
    tasks.waitForAll();
    // Five seconds is far below the 30 s sleep, so passing means the cancel woke the sleep instead
    // of waiting it out.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    // Runs anything the work posted, so a completion that was merely left queued would still be
    // caught.
    queue.runUntilIdle();
    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(notified);
}

TEST(BackgroundTasksTest, CancellingAfterTheWorkFinishedStillSuppressesTheQueuedCompletion) {
    ManualMainQueue queue;
    BackgroundTasks tasks(queue);
    bool notified = false;
    auto handle = tasks.run<int>([](std::stop_token) { return 1; }, [&](int) { notified = true; });
    tasks.waitForAll();  // the completion is now queued but has not run
    // The work is done and its completion queued, yet cancelling now must still keep that
    // completion from running.
    handle.cancel();
    queue.runUntilIdle();
    EXPECT_FALSE(notified);
}

TEST(BackgroundTasksTest, DestroyingTheRunnerStopsRunningWork) {
    ManualMainQueue queue;
    std::atomic<bool> stopped{false};
    {
        BackgroundTasks tasks(queue);
        tasks.run([&](std::stop_token token) { stopped = !sleepFor(seconds(30), token); });
    }
    EXPECT_TRUE(stopped);
}

TEST(LogTest, CaptureCollectsWholeLinesFromAnyThread) {
    LogCapture capture;
    std::thread worker([] { logLine("Worker: one"); });
    worker.join();
    logLine("Main: two");
    // The worker's line comes first because the worker is joined before the main thread logs.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"Worker: one", "Main: two"}));
    EXPECT_TRUE(capture.contains("Main: two"));
    EXPECT_EQ(capture.linesStartingWith("Worker:").size(), 1u);
}

}  // namespace
}  // namespace quonvera
