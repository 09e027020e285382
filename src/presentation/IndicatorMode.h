#pragma once

#include "dictation/AppState.h"

namespace quonvera {

// What the floating indicator draws.
enum class IndicatorMode { recording, transcribing, streaming, cancelled };

// What a new state does to the indicator: show a mode (fading in when it appears for a new
// dictation), leave it as it is, or hide it.
struct IndicatorUpdate {
    enum class Action { show, keep, hide };
    Action action = Action::hide;
    IndicatorMode mode = IndicatorMode::recording;  // only for show
    bool fadesIn = false;                           // only for show
    bool resetsLevels = false;                      // the bars start again at their resting height
    bool operator==(const IndicatorUpdate&) const = default;
};

IndicatorUpdate indicatorUpdateFor(const AppState& state);

}  // namespace quonvera
