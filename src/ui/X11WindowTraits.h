#pragma once

#include <QRect>
#include <optional>
#include <vector>

class QWindow;

namespace quonvera::ui {

// The X11 side of a window that floats over other applications without ever taking the keyboard
// focus from them. Every function does nothing (or answers nothing) outside an X11 session.
namespace x11 {

bool isAvailable();

// Before the window is mapped: typed as a notification, on every desktop, above other windows,
// left out of task bars and pagers, and never handed the focus by the window manager (no
// WM_TAKE_FOCUS: with the input hint of false that Qt sets for a window that does not accept
// focus, the window manager has no way to focus it). Qt writes the window's type only when it
// creates the window or its flags change, so the type set here stays.
void keepOffTheFocusChain(QWindow& window);

// Clicks land on the window only inside `rects` (device pixels of the window); everywhere else,
// and everywhere when `rects` is empty, they reach the window below. This is the X input shape;
// the window's visible shape is left alone.
void setInputShape(QWindow& window, const std::vector<QRect>& rects);

// Whether a compositing manager runs on the default screen (the _NET_WM_CM_S<n> selection has
// an owner): only then can a window be translucent or fade.
bool compositorRunning();

// The window manager's active window (_NET_ACTIVE_WINDOW) in root coordinates, device pixels;
// nothing when there is none or it cannot be read.
std::optional<QRect> activeWindowGeometry();

}  // namespace x11
}  // namespace quonvera::ui
