#include "platform/linux/SyntheticKeyEvents.h"

#include <algorithm>

namespace quonvera {

void SyntheticKeyEvents::expect(unsigned keycode, bool press, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    dropLapsed(now);
    notes_.push_back(Note{keycode, press, now});
}

bool SyntheticKeyEvents::claim(unsigned keycode, bool press, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    dropLapsed(now);
    const auto note =
        std::ranges::find_if(notes_, [&](const Note& n) { return n.keycode == keycode && n.press == press; });
    if (note == notes_.end()) return false;
    notes_.erase(note);
    return true;
}

void SyntheticKeyEvents::dropLapsed(Clock::time_point now) {
    while (!notes_.empty() && now - notes_.front().sent > kLifetime) notes_.pop_front();
}

}  // namespace quonvera
