/*
 * Tests FloatingIndicatorPresenter by feeding it app states through a published value and audio
 * levels through a notification center, both delivered on a manual main queue. The fixture drains
 * that queue after each input. To read settled bar heights it advances the queue by the bar easing
 * time. Counters record change callbacks, fade-ins and undo requests.
 */
#include "presentation/FloatingIndicatorPresenter.h"

#include "dictation/AppCoordinator.h"
#include "support/fakes/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace quonvera {
namespace {

class FloatingIndicatorPresenterTest : public ::testing::Test {
protected:
    FloatingIndicatorPresenterTest() {
        // The flag says whether the change should fade in; counting it separately shows that
        // fading happens only when a dictation starts.
        presenter.setOnChange([this](bool fadeIn) {
            ++changes;
            fadeIns += fadeIn ? 1 : 0;
        });
    }

    void enter(AppState state) {
        appState = std::move(state);
        // The presenter learns of the state through the queue, so the queue is drained before
        // anything is checked.
        queue.runUntilIdle();
    }
    void sendLevels(double level) {
        notifications.post(kAudioLevelsDidUpdate, AudioLevels{level, level, level, level, level, level});
        queue.runUntilIdle();
    }
    double settledHeight() {
        // Advancing by the full easing time lets the bar animation finish; the first bar stands
        // for all of them because every level sent is equal.
        queue.advance(kLevelBarEasing);
        return presenter.barHeights()[0];
    }

    ManualMainQueue queue;
    NotificationCenter notifications;
    Published<AppState> appState{AppState::idle()};
    bool canUndo = true;
    int undoCalls = 0;
    // Members are initialized in declaration order, so the presenter must stay declared after the
    // queue, notifications, state and undo fields its sources refer to.
    FloatingIndicatorPresenter presenter{FloatingIndicatorSources{
        queue, appState, notifications, [this] { return canUndo; }, [this] { ++undoCalls; }}};
    int changes = 0;
    int fadeIns = 0;
};

TEST_F(FloatingIndicatorPresenterTest, ShowsModesFadingInOnlyForANewDictation) {
    queue.runUntilIdle();
    EXPECT_FALSE(presenter.isVisible());

    enter(AppState::recording());
    EXPECT_TRUE(presenter.isVisible());
    EXPECT_EQ(presenter.mode(), IndicatorMode::recording);
    EXPECT_EQ(fadeIns, 1);

    enter(AppState::transcribing());
    EXPECT_EQ(presenter.mode(), IndicatorMode::transcribing);
    enter(AppState::downloadingModel());  // keeps what it shows
    EXPECT_TRUE(presenter.isVisible());
    EXPECT_EQ(presenter.mode(), IndicatorMode::transcribing);
    EXPECT_EQ(fadeIns, 1);

    // An error hides the indicator, so the next dictation counts as new and fades in again.
    enter(AppState::error("Failed"));
    EXPECT_FALSE(presenter.isVisible());
    enter(AppState::streamingTranscription());
    EXPECT_EQ(presenter.mode(), IndicatorMode::streaming);
    EXPECT_EQ(fadeIns, 2);
}

TEST_F(FloatingIndicatorPresenterTest, LevelsCountOnlyWhileRecordingOrStreaming) {
    // Resting height is 16 * (0.25 + 0.75 * 0.3) = 7.6; a level of 1 drives a bar that counts
    // levels to the full 16.
    const double resting = 16 * (0.25 + 0.75 * 0.3);
    const double full = 16;
    struct Case {
        AppState state;
        double height;
    } cases[] = {
        {AppState::recording(), full},
        {AppState::streamingTranscription(), full},
        {AppState::transcribing(), resting},
        {AppState::cancelled(), resting},
        {AppState::idle(), resting},  // hidden: nothing to draw
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.state));
        enter(AppState::recording());  // bars back at rest
        enter(c.state);
        sendLevels(1);
        EXPECT_NEAR(settledHeight(), c.height, 1e-9);
    }
}

TEST_F(FloatingIndicatorPresenterTest, NewDictationStartsWithRestingBars) {
    enter(AppState::recording());
    sendLevels(1);
    EXPECT_TRUE(presenter.isAnimating());
    EXPECT_NEAR(settledHeight(), 16, 1e-9);
    EXPECT_FALSE(presenter.isAnimating());

    enter(AppState::idle());
    enter(AppState::streamingTranscription());
    // This is read without advancing the queue: a new dictation starts at the resting 7.6, not at
    // the 16 left from the last one.
    EXPECT_NEAR(presenter.barHeights()[0], 16 * (0.25 + 0.75 * 0.3), 1e-9);
}

TEST_F(FloatingIndicatorPresenterTest, UndoOnlyWhenTheCancelKeptARecording) {
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept);
        canUndo = kept;
        undoCalls = 0;
        enter(AppState::recording());
        enter(AppState::cancelled());
        // The canUndo callback decides whether the cancelled indicator offers undo and accepts
        // clicks, and undo() reaches the undo callback only then.
        EXPECT_EQ(presenter.offersUndo(), kept);
        EXPECT_EQ(presenter.acceptsClicks(), kept);
        presenter.undo();
        EXPECT_EQ(undoCalls, kept ? 1 : 0);

        // Leaving the cancelled state withdraws the offer whatever canUndo returns.
        enter(AppState::transcribing());
        EXPECT_FALSE(presenter.offersUndo());
        EXPECT_FALSE(presenter.acceptsClicks());
    }
}

}  // namespace
}  // namespace quonvera
