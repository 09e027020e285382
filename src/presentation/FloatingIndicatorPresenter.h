#pragma once

#include "core/Lifetime.h"
#include "core/MainQueue.h"
#include "core/NotificationCenter.h"
#include "core/Published.h"
#include "core/Subscription.h"
#include "dictation/AppState.h"
#include "models/AudioLevels.h"
#include "presentation/IndicatorMode.h"
#include "presentation/LevelBars.h"

#include <functional>

namespace quonvera {

class AppCoordinator;

// What the floating indicator watches and the coordinator's answers it needs.
struct FloatingIndicatorSources {
    MainQueue& mainQueue;
    const Published<AppState>& appState;
    NotificationCenter& notificationCenter;  // carries the recorder's levels
    std::function<bool()> canUndoCancellation;
    std::function<void()> undoCancellation;

    static FloatingIndicatorSources fromCoordinator(AppCoordinator& coordinator, MainQueue& mainQueue,
                                                    NotificationCenter& notificationCenter);
};

// What the floating indicator shows: whether it is up, its mode, the six level bars and whether
// Undo is offered. Follows the coordinator's state and levels one main-queue turn after each
// change and tells the widget through `onChange`. Main thread only.
class FloatingIndicatorPresenter {
public:
    explicit FloatingIndicatorPresenter(FloatingIndicatorSources sources);

    // Called after every change (state, Undo, new levels). `fadeIn` is true when the indicator
    // appears for a new dictation and should fade in rather than just change.
    void setOnChange(std::function<void(bool fadeIn)> onChange) { onChange_ = std::move(onChange); }

    bool isVisible() const { return visible_; }
    IndicatorMode mode() const { return mode_; }
    // Undo appears only in `cancelled`, and only when the cancel kept a recording to transcribe.
    bool offersUndo() const { return visible_ && mode_ == IndicatorMode::cancelled && undoOffered_; }
    // Clicks reach the indicator only where the Undo button is; everywhere else they pass through.
    bool acceptsClicks() const { return offersUndo(); }
    bool showsLevelBars() const { return mode_ == IndicatorMode::recording || mode_ == IndicatorMode::streaming; }
    // The bars' heights in pixels now, eased on the main queue's clock.
    BarLevels barHeights() const { return bars_.heights(sources_.mainQueue.now()); }
    bool isAnimating() const { return bars_.isAnimating(sources_.mainQueue.now()); }

    void undo();

private:
    void apply(const AppState& state);
    void acceptLevels(const AudioLevels& levels);
    void changed(bool fadeIn);

    FloatingIndicatorSources sources_;
    bool visible_ = false;
    IndicatorMode mode_ = IndicatorMode::recording;
    bool undoOffered_ = false;
    LevelBars bars_;
    std::function<void(bool)> onChange_;
    SubscriptionSet subscriptions_;
    Lifetime lifetime_;
};

}  // namespace quonvera
