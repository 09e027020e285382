/*
 * Checks the floating indicator window on a real X server, through both its X window properties
 * and the pixels grabbed from the screen. Each test builds a presenter over a manual main queue, a
 * published AppState and a notification centre, then wraps the presenter in the panel. State
 * changes go through enter(): it publishes the state, drains the queue so the presenter reacts,
 * then pumps Qt events so the window maps, repaints or starts a fade. The undo callbacks read and
 * count fixture fields, so a test sets canUndo before entering a state and counts presses
 * afterwards.
 */
#include "ui/FloatingIndicatorPanel.h"

#include "core/NotificationCenter.h"
#include "core/Published.h"
#include "dictation/AppCoordinator.h"
#include "dictation/AppState.h"
#include "models/AudioLevels.h"
#include "presentation/FloatingIndicatorPresenter.h"
#include "support/QtEventLoop.h"
#include "support/XWindowProbe.h"
#include "support/fakes/ManualMainQueue.h"
#include "ui/FloatingIndicatorView.h"
#include "ui/Style.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace quonvera::ui {
namespace {

using namespace std::chrono_literals;
using test::pumpQtEventsFor;
using test::pumpQtEventsUntil;

class FloatingIndicatorPanelTest : public testing::Test {
protected:
    void SetUp() override {
        // Skips rather than fails when no display is set, because every test reads X window
        // properties or grabs the screen.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test X server (scripts/with-test-servers.sh)";
    }

    // Builds the panel; with `compositor`, after a stand-in compositor has taken its selection.
    void create(bool compositor = false) {
        // The compositor is set up before the panel is made, so the panel sees it from the start;
        // fades() is then expected to be true.
        if (compositor) server.pretendACompositorRuns();
        presenter = std::make_unique<FloatingIndicatorPresenter>(FloatingIndicatorSources{
            queue, appState, notifications, [this] { return canUndo; }, [this] { ++undoCalls; }});
        panel = std::make_unique<FloatingIndicatorPanel>(*presenter);
        // The native window id is what the probe needs to read the window's X properties and input
        // shape.
        window = static_cast<test::XWindowProbe::Window>(panel->winId());
    }

    void enter(AppState state) {
        appState = std::move(state);
        // Runs the work on the manual main queue, which is where the published change reaches the
        // presenter; without it the panel would stay in its old mode.
        queue.runUntilIdle();
        pumpQtEventsFor(20ms);
    }

    // The indicator as it is on the screen.
    QImage onScreen() {
        // Flushes pending requests to the X server so the grab sees the latest paint.
        QGuiApplication::sync();
        // capsuleRect is in panel coordinates, so it is moved by the panel's top-left into screen
        // coordinates; grabWindow(0, ...) then grabs that rectangle from the root window.
        const QRect capsule = panel->view().capsuleRect().translated(panel->geometry().topLeft());
        return QGuiApplication::primaryScreen()->grabWindow(0, capsule.x(), capsule.y(), capsule.width(), capsule.height()).toImage();
    }

    test::XWindowProbe server;
    ManualMainQueue queue;
    NotificationCenter notifications;
    Published<AppState> appState{AppState::idle()};
    bool canUndo = true;
    int undoCalls = 0;
    std::unique_ptr<FloatingIndicatorPresenter> presenter;
    std::unique_ptr<FloatingIndicatorPanel> panel;
    test::XWindowProbe::Window window = 0;
};

// Before it is ever mapped the window says everything that keeps it from taking the focus: window
// managers and compositors read these when the window is mapped.
TEST_F(FloatingIndicatorPanelTest, IsANotificationThatCannotTakeTheFocusBeforeItIsMapped) {
    create();
    ASSERT_FALSE(panel->isVisible());
    // Unmanaged: no window manager frame catches the clicks it lets through, nor focuses it.
    EXPECT_TRUE(server.isOverrideRedirect(window));
    EXPECT_EQ(server.atoms(window, "_NET_WM_WINDOW_TYPE"), std::vector<std::uint32_t>{server.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION")});
    EXPECT_EQ(server.inputHint(window), std::optional<bool>(false));
    EXPECT_FALSE(server.hasAtom(window, "WM_PROTOCOLS", "WM_TAKE_FOCUS"));
    // In EWMH, 0xFFFFFFFF on _NET_WM_DESKTOP places the window on every desktop.
    EXPECT_EQ(server.cardinals(window, "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{0xFFFFFFFF});
    for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"})
        EXPECT_TRUE(server.hasAtom(window, "_NET_WM_STATE", state)) << state;
    // An empty input shape means no part of the window takes pointer input.
    EXPECT_EQ(server.inputShape(window), std::vector<QRect>{});

    // Showing it keeps all of that (Qt adds its own states when it maps a window).
    enter(AppState::recording());
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(server.atoms(window, "_NET_WM_WINDOW_TYPE"), std::vector<std::uint32_t>{server.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION")});
    EXPECT_TRUE(server.hasAtom(window, "_NET_WM_STATE", "_NET_WM_STATE_STICKY"));
    EXPECT_FALSE(server.hasAtom(window, "WM_PROTOCOLS", "WM_TAKE_FOCUS"));
    // Mapping the window must not make it the active window.
    EXPECT_FALSE(panel->isActiveWindow());
}

// Each case first enters recording and then its own state, so cancelled is always reached from a
// recording. canUndo is set before that, because only a cancelled state with a kept recording gets
// the Undo button.
TEST_F(FloatingIndicatorPanelTest, EachModeShowsItsColourContentAndClickableArea) {
    struct Case {
        const char* name;
        AppState state;
        bool keptRecording;
        IndicatorMode mode;
        QColor colour;
        bool undo;
    } cases[] = {
        {"recording", AppState::recording(), true, IndicatorMode::recording, colors::black, false},
        {"transcribing", AppState::transcribing(), true, IndicatorMode::transcribing, colors::blue, false},
        {"streaming", AppState::streamingTranscription(), true, IndicatorMode::streaming, colors::purple, false},
        {"cancelled with a kept recording", AppState::cancelled(), true, IndicatorMode::cancelled, colors::gray, true},
        {"cancelled with nothing kept", AppState::cancelled(), false, IndicatorMode::cancelled, colors::gray, false},
    };
    create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canUndo = c.keptRecording;
        enter(AppState::recording());
        enter(c.state);
        ASSERT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->view().mode(), c.mode);
        EXPECT_EQ(panel->view().undoButton() != nullptr, c.undo);

        // Clicks are taken only on Undo; everywhere else they reach the window below.
        const std::vector<QRect> shape = server.inputShape(window);
        // With Undo, the input shape is exactly one rectangle: the button's own rectangle, mapped
        // into panel coordinates.
        if (c.undo) {
            ASSERT_EQ(shape.size(), 1u);
            const QAbstractButton* undo = panel->view().undoButton();
            EXPECT_EQ(shape[0], QRect(undo->mapTo(panel.get(), QPoint(0, 0)), undo->size()));
            EXPECT_EQ(undo->accessibleName(), "Undo");
        } else {
            EXPECT_EQ(shape, std::vector<QRect>{});
        }

        // The capsule in the mode's colour, with white content on it.
        const QImage image = onScreen();
        // For example, a 32 px high capsule is sampled at (10, 16), which is inside the padding
        // and clear of the rounded end.
        const QPoint inside(10, image.height() / 2);  // in the left padding, clear of the round end
        EXPECT_EQ(image.pixelColor(inside).rgb(), c.colour.rgb());
        // Counts pixels with a lightness above 200 as white content; more than 20 of them shows
        // that the glyph or text was drawn on the capsule.
        int white = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) white += image.pixelColor(x, y).lightness() > 200 ? 1 : 0;
        EXPECT_GT(white, 20);
        // Saves the grabbed image only when QUONVERA_INDICATOR_SHOTS names a folder.
        if (const char* folder = std::getenv("QUONVERA_INDICATOR_SHOTS")) image.save(QString("%1/%2.png").arg(folder, c.name));
    }
}

TEST_F(FloatingIndicatorPanelTest, SitsAtTheBottomCentreOfTheAvailableArea) {
    create();
    for (const AppState& state : {AppState::recording(), AppState::streamingTranscription(), AppState::transcribing()}) {
        SCOPED_TRACE(describe(state));
        enter(state);
        const QRect available = panel->screen()->availableGeometry();
        const QRect capsule = panel->view().capsuleRect().translated(panel->geometry().topLeft());
        // Allows 1 px of slack for centring when the widths differ by an odd amount.
        EXPECT_LE(std::abs(capsule.center().x() - available.center().x()), 1);
        // The capsule's bottom edge sits exactly 20 px above the bottom of the available area.
        EXPECT_EQ(capsule.bottom(), available.bottom() - 20);
    }
    // The capsule of the first two modes is 44 x 32: a 16 x 16 glyph with its padding.
    enter(AppState::idle());
    // Going through idle first makes recording a fresh entry, so the measured size is the size
    // recording starts with; 44 x 32 around a 16 x 16 glyph leaves 28 px of width and 16 px of
    // height for padding.
    enter(AppState::recording());
    EXPECT_EQ(panel->view().capsuleRect().size(), QSize(44, 32));
}

TEST_F(FloatingIndicatorPanelTest, UndoRunsOnceWhenPressed) {
    create();
    enter(AppState::recording());
    enter(AppState::cancelled());
    // findChild returns the first button under the view; the accessible-name check confirms that
    // it is Undo.
    QAbstractButton* undo = panel->view().findChild<QAbstractButton*>();
    ASSERT_NE(undo, nullptr);
    ASSERT_EQ(undo->accessibleName(), "Undo");
    undo->click();
    EXPECT_EQ(undoCalls, 1);
}

TEST_F(FloatingIndicatorPanelTest, WithoutACompositorItShowsAndHidesAtOnce) {
    create();
    enter(AppState::recording());
    // With no compositor the panel does not fade: it is fully opaque at once and hidden as soon as
    // idle is entered, with no extra pumping.
    EXPECT_FALSE(panel->fades());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowOpacity(), 1.0);
    enter(AppState::idle());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(FloatingIndicatorPanelTest, WithACompositorAFadeInDuringAFadeOutEndsVisible) {
    create(true);
    enter(AppState::recording());
    EXPECT_TRUE(panel->fades());
    // Waits for the fade-in to finish before starting the fade-out, so the two fades do not
    // overlap.
    ASSERT_TRUE(pumpQtEventsUntil([&] { return panel->windowOpacity() == 1.0 && !panel->isAnimating(); }, 2s));

    enter(AppState::idle());  // fading out...
    ASSERT_TRUE(panel->isVisible());
    // Publishes recording without pumping events, so the fade-out started by idle is still running
    // when the state comes back.
    appState = AppState::recording();  // ...and back before it has ended
    queue.runUntilIdle();
    // Pumping for three fade lengths gives any fade that is still running time to end before
    // visibility and opacity are checked.
    pumpQtEventsFor(std::chrono::milliseconds(FloatingIndicatorPanel::kFadeMilliseconds * 3));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowOpacity(), 1.0);

    enter(AppState::idle());
    EXPECT_TRUE(pumpQtEventsUntil([&] { return !panel->isVisible(); }, 2s));
}

TEST_F(FloatingIndicatorPanelTest, NothingRunsWhileNothingMoves) {
    create();
    EXPECT_FALSE(panel->isAnimating());
    enter(AppState::recording());
    // The posted levels reach the panel only when the queue runs, which starts the bars easing.
    notifications.post(kAudioLevelsDidUpdate, AudioLevels{1, 1, 1, 1, 1, 1});
    queue.runUntilIdle();
    EXPECT_TRUE(panel->isAnimating());  // the bars ease towards the new levels
    // Moves the manual queue's clock on by the easing time; after that the animation must stop on
    // its own within 1 s.
    queue.advance(kLevelBarEasing);
    EXPECT_TRUE(pumpQtEventsUntil([&] { return !panel->isAnimating(); }, 1s));

    enter(AppState::transcribing());
    // The transcribing spinner runs, and entering idle must stop both it and every other
    // animation.
    EXPECT_TRUE(panel->view().spinnerRunning());
    enter(AppState::idle());
    EXPECT_FALSE(panel->isAnimating());
    EXPECT_FALSE(panel->view().spinnerRunning());
}

}  // namespace
}  // namespace quonvera::ui
