/*
 * Drives the floating indicator from app states and audio levels, both re-posted onto the main
 * queue so they are handled in arrival order one turn later. Each state is mapped by
 * indicatorUpdateFor to keep, hide or show; showing sets the mode, may reset the bars and decides
 * whether Undo is offered. Levels feed the bars only while a bar mode is shown, and each change
 * reaches the widget through onChange with a fade-in flag.
 */
#include "presentation/FloatingIndicatorPresenter.h"

#include "dictation/AppCoordinator.h"

#include <vector>

namespace quonvera {

FloatingIndicatorSources FloatingIndicatorSources::fromCoordinator(AppCoordinator& coordinator, MainQueue& mainQueue,
                                                                   NotificationCenter& notificationCenter) {
    // The lambdas hold the coordinator by reference, so it must outlive these sources and any
    // presenter built from them.
    return FloatingIndicatorSources{mainQueue, coordinator.appState(), notificationCenter,
                                    [&coordinator] { return coordinator.canUndoCancellation(); },
                                    [&coordinator] { coordinator.undoCancellation(); }};
}

FloatingIndicatorPresenter::FloatingIndicatorPresenter(FloatingIndicatorSources sources)
    : sources_(std::move(sources)) {
    MainQueue& queue = sources_.mainQueue;
    subscriptions_.push_back(sources_.appState.subscribe([this, &queue](const AppState& state) {
        // The state is copied into the posted task, which is wrapped by lifetime_'s guard to tie
        // it to this presenter.
        queue.post(lifetime_.guard([this, state] { apply(state); }));
    }));
    // Levels take the same main-queue turn as states, so they stay in order with them.
    subscriptions_.push_back(sources_.notificationCenter.addObserver(kAudioLevelsDidUpdate, [this, &queue](const AudioLevels& levels) {
        queue.post(lifetime_.guard([this, levels] { acceptLevels(levels); }));
    }));
}

void FloatingIndicatorPresenter::undo() {
    if (!offersUndo()) return;
    if (sources_.undoCancellation) sources_.undoCancellation();
}

void FloatingIndicatorPresenter::apply(const AppState& state) {
    const IndicatorUpdate update = indicatorUpdateFor(state);
    switch (update.action) {
    case IndicatorUpdate::Action::keep: return;
    case IndicatorUpdate::Action::hide:
        if (!visible_) return;
        visible_ = false;
        changed(false);
        return;
    case IndicatorUpdate::Action::show: {
        const bool fadeIn = update.fadesIn;
        mode_ = update.mode;
        visible_ = true;
        if (update.resetsLevels) bars_.reset();
        // Decided once when shown; a later change in the coordinator's answer is not picked up
        // until the next show.
        undoOffered_ = mode_ == IndicatorMode::cancelled && sources_.canUndoCancellation && sources_.canUndoCancellation();
        changed(fadeIn);
        return;
    }
    }
}

void FloatingIndicatorPresenter::acceptLevels(const AudioLevels& levels) {
    // Levels arriving while hidden or in a mode without bars are dropped without a change notice.
    if (!visible_ || !showsLevelBars()) return;
    bars_.setLevels(normalizedLevels(std::vector<double>(levels.begin(), levels.end())), sources_.mainQueue.now());
    changed(false);
}

void FloatingIndicatorPresenter::changed(bool fadeIn) {
    if (onChange_) onChange_(fadeIn);
}

}  // namespace quonvera
