#pragma once

#include <QRect>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct xcb_connection_t;

namespace quonvera::test {

// What the X server knows of windows, read over a connection of its own, as a window manager or
// another client sees it. Window ids are X11 window ids.
class XWindowProbe {
public:
    using Window = std::uint32_t;

    // Throws std::runtime_error without an X display.
    XWindowProbe();
    ~XWindowProbe();
    XWindowProbe(const XWindowProbe&) = delete;
    XWindowProbe& operator=(const XWindowProbe&) = delete;

    Window root() const { return root_; }
    std::uint32_t atom(const std::string& name);
    std::vector<std::uint32_t> atoms(Window window, const std::string& property);
    std::vector<std::uint32_t> cardinals(Window window, const std::string& property);
    bool hasAtom(Window window, const std::string& property, const std::string& value);
    // The input field of WM_HINTS; nothing when the hints do not set it.
    std::optional<bool> inputHint(Window window);
    // The input shape's rectangles in the window's own pixels.
    std::vector<QRect> inputShape(Window window);
    bool isViewable(Window window);
    // Whether the window manager leaves the window alone (no frame, no focus, no placement).
    bool isOverrideRedirect(Window window);
    // The window's rectangle in root coordinates; nothing when it is gone.
    std::optional<QRect> rootGeometry(Window window);
    // The window manager's _NET_ACTIVE_WINDOW (0 when there is none).
    Window activeWindow();
    // Client windows (those with WM_STATE or a _NET_WM_PID, below window-manager frames) of the
    // process `pid` whose _NET_WM_WINDOW_TYPE includes `type`.
    std::vector<Window> windowsOf(pid_t pid, const std::string& type);

    // The windows under the pointer from the root's child down to the deepest one, as the X
    // server picks the window a click goes to (input shapes count).
    std::vector<Window> windowsUnderPointer();

    // Takes the compositing manager's selection of the default screen, as a compositor does when
    // it starts; given up when the probe goes away.
    void pretendACompositorRuns();

    // An unmanaged window over `rect` at the bottom of the stack (just above the root), counting
    // the button presses that reach it: whatever lets clicks through lets them through to it.
    Window createClickCatcher(const QRect& rect);
    // Button presses received so far by click catchers (reads pending events).
    int buttonPressesOn(Window catcher);

private:
    void readEvents();

    xcb_connection_t* connection_;
    int screenNumber_ = 0;
    Window root_ = 0;
    Window compositorStandIn_ = 0;
    std::vector<Window> catchers_;
    std::vector<std::pair<Window, int>> presses_;
};

}  // namespace quonvera::test
