#pragma once

#include <chrono>
#include <deque>
#include <mutex>

namespace quonvera {

// The key events this process sends through XTEST, so that its keyboard monitor can tell them
// from the user's: both arrive through the same master keyboard. The sender notes each event
// just before sending it; the monitor claims the note when the event comes back from the server
// and then ignores the event. Notes that are never claimed (no monitor is running) lapse after
// a second. Thread-safe: the sender and the monitor run on different threads.
class SyntheticKeyEvents {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kLifetime = std::chrono::seconds(1);

    void expect(unsigned keycode, bool press, Clock::time_point now = Clock::now());
    // Whether an event of this key and direction was noted and not yet claimed; claims the oldest.
    bool claim(unsigned keycode, bool press, Clock::time_point now = Clock::now());

private:
    struct Note {
        unsigned keycode;
        bool press;
        Clock::time_point sent;
    };
    void dropLapsed(Clock::time_point now);

    std::mutex mutex_;
    std::deque<Note> notes_;
};

}  // namespace quonvera
