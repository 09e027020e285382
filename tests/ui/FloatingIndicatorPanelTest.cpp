#include "ui/FloatingIndicatorPanel.h"

#include "core/NotificationCenter.h"
#include "core/Published.h"
#include "dictation/AppCoordinator.h"
#include "dictation/AppState.h"
#include "models/AudioLevels.h"
#include "presentation/FloatingIndicatorPresenter.h"
#include "support/QtEventLoop.h"
#include "support/fakes/ManualMainQueue.h"
#include "ui/FloatingIndicatorView.h"
#include "ui/Style.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace quonvera::ui {
namespace {

using namespace std::chrono_literals;
using test::pumpQtEventsFor;
using test::pumpQtEventsUntil;

// Reads what the X server knows of a window over a connection of its own, as a window manager
// or another client would see it.
class XServerView {
public:
    XServerView() : connection_(xcb_connect(nullptr, &screenNumber_)) {}
    ~XServerView() {
        if (compositorStandIn_) xcb_destroy_window(connection_, compositorStandIn_);
        xcb_disconnect(connection_);
    }

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return result;
    }

    std::vector<uint32_t> cardinals(xcb_window_t window, const char* property, xcb_atom_t type) {
        auto* reply = xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, atom(property), type, 0, 64), nullptr);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }
    std::vector<uint32_t> atoms(xcb_window_t window, const char* property) { return cardinals(window, property, XCB_ATOM_ATOM); }
    bool hasAtom(xcb_window_t window, const char* property, const char* value) {
        const auto list = atoms(window, property);
        return std::find(list.begin(), list.end(), atom(value)) != list.end();
    }

    std::optional<bool> inputHint(xcb_window_t window) {
        // WM_HINTS: flags, then the input field; flag 1 says the input field is set.
        const auto hints = cardinals(window, "WM_HINTS", XCB_ATOM_WM_HINTS);
        if (hints.size() < 2 || !(hints[0] & 1)) return std::nullopt;
        return hints[1] != 0;
    }

    std::vector<QRect> inputShape(xcb_window_t window) {
        auto* reply = xcb_shape_get_rectangles_reply(
            connection_, xcb_shape_get_rectangles(connection_, window, XCB_SHAPE_SK_INPUT), nullptr);
        std::vector<QRect> rects;
        if (reply) {
            const xcb_rectangle_t* data = xcb_shape_get_rectangles_rectangles(reply);
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
                rects.emplace_back(data[i].x, data[i].y, data[i].width, data[i].height);
        }
        std::free(reply);
        return rects;
    }

    // Takes the compositing manager's selection, as a compositor does when it starts.
    void pretendACompositorRuns() {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber_; ++i) xcb_screen_next(&screens);
        compositorStandIn_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, compositorStandIn_, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string selection = "_NET_WM_CM_S" + std::to_string(screenNumber_);
        xcb_set_selection_owner(connection_, compositorStandIn_, atom(selection.c_str()), XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));  // a round trip
    }

private:
    int screenNumber_ = 0;
    xcb_connection_t* connection_;
    xcb_window_t compositorStandIn_ = XCB_WINDOW_NONE;
};

class FloatingIndicatorPanelTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test X server (scripts/with-test-servers.sh)";
    }

    // Builds the panel; with `compositor`, after a stand-in compositor has taken its selection.
    void create(bool compositor = false) {
        if (compositor) server.pretendACompositorRuns();
        presenter = std::make_unique<FloatingIndicatorPresenter>(FloatingIndicatorSources{
            queue, appState, notifications, [this] { return canUndo; }, [this] { ++undoCalls; }});
        panel = std::make_unique<FloatingIndicatorPanel>(*presenter);
        window = static_cast<xcb_window_t>(panel->winId());
    }

    void enter(AppState state) {
        appState = std::move(state);
        queue.runUntilIdle();
        pumpQtEventsFor(20ms);
    }

    // The indicator as it is on the screen.
    QImage onScreen() {
        QGuiApplication::sync();
        const QRect capsule = panel->view().capsuleRect().translated(panel->geometry().topLeft());
        return QGuiApplication::primaryScreen()->grabWindow(0, capsule.x(), capsule.y(), capsule.width(), capsule.height()).toImage();
    }

    XServerView server;
    ManualMainQueue queue;
    NotificationCenter notifications;
    Published<AppState> appState{AppState::idle()};
    bool canUndo = true;
    int undoCalls = 0;
    std::unique_ptr<FloatingIndicatorPresenter> presenter;
    std::unique_ptr<FloatingIndicatorPanel> panel;
    xcb_window_t window = XCB_WINDOW_NONE;
};

// Before it is ever mapped the window tells the window manager everything that keeps it from
// taking the focus: a window manager reads these once, when the window is mapped.
TEST_F(FloatingIndicatorPanelTest, IsANotificationThatCannotTakeTheFocusBeforeItIsMapped) {
    create();
    ASSERT_FALSE(panel->isVisible());
    EXPECT_EQ(server.atoms(window, "_NET_WM_WINDOW_TYPE"), std::vector<uint32_t>{server.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION")});
    EXPECT_EQ(server.inputHint(window), std::optional<bool>(false));
    EXPECT_FALSE(server.hasAtom(window, "WM_PROTOCOLS", "WM_TAKE_FOCUS"));
    EXPECT_EQ(server.cardinals(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<uint32_t>{0xFFFFFFFF});
    for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"})
        EXPECT_TRUE(server.hasAtom(window, "_NET_WM_STATE", state)) << state;
    EXPECT_EQ(server.inputShape(window), std::vector<QRect>{});

    // Showing it keeps all of that (Qt adds its own states when it maps a window).
    enter(AppState::recording());
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(server.atoms(window, "_NET_WM_WINDOW_TYPE"), std::vector<uint32_t>{server.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION")});
    EXPECT_TRUE(server.hasAtom(window, "_NET_WM_STATE", "_NET_WM_STATE_STICKY"));
    EXPECT_FALSE(server.hasAtom(window, "WM_PROTOCOLS", "WM_TAKE_FOCUS"));
    EXPECT_FALSE(panel->isActiveWindow());
}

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
        const QPoint inside(10, image.height() / 2);  // in the left padding, clear of the round end
        EXPECT_EQ(image.pixelColor(inside).rgb(), c.colour.rgb());
        int white = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) white += image.pixelColor(x, y).lightness() > 200 ? 1 : 0;
        EXPECT_GT(white, 20);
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
        EXPECT_LE(std::abs(capsule.center().x() - available.center().x()), 1);
        EXPECT_EQ(capsule.bottom(), available.bottom() - 20);
    }
    // The capsule of the first two modes is 44 x 32: a 16 x 16 glyph with its padding.
    enter(AppState::idle());
    enter(AppState::recording());
    EXPECT_EQ(panel->view().capsuleRect().size(), QSize(44, 32));
}

TEST_F(FloatingIndicatorPanelTest, UndoRunsOnceWhenPressed) {
    create();
    enter(AppState::recording());
    enter(AppState::cancelled());
    QAbstractButton* undo = panel->view().findChild<QAbstractButton*>();
    ASSERT_NE(undo, nullptr);
    ASSERT_EQ(undo->accessibleName(), "Undo");
    undo->click();
    EXPECT_EQ(undoCalls, 1);
}

TEST_F(FloatingIndicatorPanelTest, WithoutACompositorItShowsAndHidesAtOnce) {
    create();
    enter(AppState::recording());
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
    ASSERT_TRUE(pumpQtEventsUntil([&] { return panel->windowOpacity() == 1.0 && !panel->isAnimating(); }, 2s));

    enter(AppState::idle());  // fading out...
    ASSERT_TRUE(panel->isVisible());
    appState = AppState::recording();  // ...and back before it has ended
    queue.runUntilIdle();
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
    notifications.post(kAudioLevelsDidUpdate, AudioLevels{1, 1, 1, 1, 1, 1});
    queue.runUntilIdle();
    EXPECT_TRUE(panel->isAnimating());  // the bars ease towards the new levels
    queue.advance(kLevelBarEasing);
    EXPECT_TRUE(pumpQtEventsUntil([&] { return !panel->isAnimating(); }, 1s));

    enter(AppState::transcribing());
    EXPECT_TRUE(panel->view().spinnerRunning());
    enter(AppState::idle());
    EXPECT_FALSE(panel->isAnimating());
    EXPECT_FALSE(panel->view().spinnerRunning());
}

}  // namespace
}  // namespace quonvera::ui
