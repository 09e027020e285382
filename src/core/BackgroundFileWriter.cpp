/*
 * Callers on any thread queue writes and removals in a map keyed by path, and one worker thread,
 * started in the constructor, takes them out one at a time and carries each out outside the lock.
 * A request counter and a completion counter let flush wait for everything asked for so far. One
 * condition variable wakes both the worker and any waiting flush.
 */
#include "core/BackgroundFileWriter.h"

#include "core/AtomicFile.h"
#include "core/Log.h"

#include <algorithm>

namespace quonvera {

BackgroundFileWriter::BackgroundFileWriter(std::string logPrefix, WriteOutcome onWritten)
    : logPrefix_(std::move(logPrefix)), onWritten_(std::move(onWritten)), worker_([this] { run(); }) {}

BackgroundFileWriter::~BackgroundFileWriter() {
    {
        std::lock_guard lock(mutex_);
        // run returns only once the map is also empty, so changes still queued are carried out
        // before join.
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void BackgroundFileWriter::write(const std::filesystem::path& path, std::string contents, mode_t mode) {
    {
        std::lock_guard lock(mutex_);
        // Assigning to an existing key drops the earlier waiting change for that path, but the
        // request count still grows, so a flush waits for the replacement.
        waiting_[path] = Change{std::move(contents), mode};
        ++requested_;
    }
    changed_.notify_all();
}

void BackgroundFileWriter::remove(const std::filesystem::path& path) {
    {
        std::lock_guard lock(mutex_);
        waiting_[path] = Change{std::nullopt, 0};
        ++requested_;
    }
    changed_.notify_all();
}

void BackgroundFileWriter::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = requested_;
    changed_.wait(lock, [&] { return completed_ >= target; });
}

void BackgroundFileWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;  // stopping, and everything is written
        // Extracting removes the entry, so a request for the same path made during this change
        // waits as a new change instead of being merged away.
        auto node = waiting_.extract(waiting_.begin());
        // Example: three requests for paths A and B leave requested_ at 3; after A, B still waits
        // and completed_ stays; after B the map is empty, completed_ becomes 3 and a flush aiming
        // at 3 returns.
        const std::uint64_t covered = requested_;
        lock.unlock();
        const auto& change = node.mapped();
        if (change.contents) {
            auto error = writeFileAtomically(node.key(), *change.contents, change.mode);
            if (error) logLine(logPrefix_ + ": " + *error);
            if (onWritten_) onWritten_(node.key(), std::move(error));
        } else if (auto error = removeFileKeepingLinks(node.key())) {
            logLine(logPrefix_ + ": " + *error);
        }
        lock.lock();
        // Every request made before this change was taken is done once nothing else waits.
        if (waiting_.empty()) completed_ = std::max(completed_, covered);
        changed_.notify_all();
    }
}

}  // namespace quonvera
