/*
 * Talks to the X server directly through the XCB connection Qt already holds, fetching it afresh
 * on every call and doing nothing when Qt runs on another platform. Atoms are interned by name
 * each time they are used, with one round trip per name. Properties are replaced rather than
 * appended to. Each function that changes the server flushes before returning, so its requests are
 * sent at once. Replies and errors arrive as malloc'd blocks and are released through Reply or
 * std::free.
 */
#include "ui/X11WindowTraits.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace quonvera::ui::x11 {
namespace {

// XCB allocates replies with malloc, so they must be released with free rather than delete.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t* connection() {
    // Null when no QGuiApplication exists yet or when Qt is not running on X11.
    auto* application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return application ? application->connection() : nullptr;
}

// only_if_exists is 0, so the server creates the atom if the name is new. On failure the result is
// XCB_ATOM_NONE. The error block is freed even when it is null, which free allows.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::string(name).size()), name), &error));
    std::free(error);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Passing null makes xcb_parse_display read the DISPLAY variable; for example, ":0.1" yields
// screen 1. The result is 0 when DISPLAY cannot be parsed.
int defaultScreenNumber() {
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    const bool parsed = xcb_parse_display(nullptr, &host, &display, &screen) != 0;
    std::free(host);
    return parsed ? screen : 0;
}

xcb_window_t rootWindow(xcb_connection_t* c) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps forward to the default screen but stops at the last one (rem > 1). A screen number
    // beyond the count therefore yields the last root rather than running off the list.
    for (int i = defaultScreenNumber(); i > 0 && screens.rem > 1; --i) xcb_screen_next(&screens);
    return screens.data ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

void setAtoms(xcb_connection_t* c, xcb_window_t window, const char* property, const std::vector<xcb_atom_t>& values) {
    // One 32-bit element per atom, replacing whatever the property held before.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, property), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(values.size()), values.data());
}

}  // namespace

bool isAvailable() { return connection() != nullptr; }

void keepOffTheFocusChain(QWindow& window) {
    xcb_connection_t* c = connection();
    if (!c) return;
    // winId() creates the native window if it does not exist yet, so there is an id to set
    // properties on before the window is mapped.
    const auto id = static_cast<xcb_window_t>(window.winId());
    // WM_DELETE_WINDOW and _NET_WM_PING stay; WM_TAKE_FOCUS would invite the window manager to
    // hand over the focus.
    setAtoms(c, id, "WM_PROTOCOLS", {atom(c, "WM_DELETE_WINDOW"), atom(c, "_NET_WM_PING")});
    setAtoms(c, id, "_NET_WM_WINDOW_TYPE", {atom(c, "_NET_WM_WINDOW_TYPE_NOTIFICATION")});
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    // Qt adds its own states (above) to these when it maps the window.
    setAtoms(c, id, "_NET_WM_STATE",
             {atom(c, "_NET_WM_STATE_STICKY"), atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER"),
              atom(c, "_NET_WM_STATE_ABOVE")});
    // Flushes so that all four properties reach the server before Qt maps the window.
    xcb_flush(c);
}

void setInputShape(QWindow& window, const std::vector<QRect>& rects) {
    xcb_connection_t* c = connection();
    if (!c) return;
    std::vector<xcb_rectangle_t> shape;
    for (const QRect& rect : rects) {
        // Empty rectangles are dropped. The others are narrowed to X's 16-bit fields: positions
        // are signed and sizes unsigned.
        if (rect.isEmpty()) continue;
        shape.push_back({static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                         static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height())});
    }
    // SO_SET replaces the whole input shape. With zero rectangles the input region is empty, and
    // every click passes through to the window below.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         static_cast<xcb_window_t>(window.winId()), 0, 0, static_cast<uint32_t>(shape.size()), shape.data());
    xcb_flush(c);
}

bool compositorRunning() {
    xcb_connection_t* c = connection();
    if (!c) return false;
    // For screen 0 the selection name is _NET_WM_CM_S0.
    const std::string selection = "_NET_WM_CM_S" + std::to_string(defaultScreenNumber());
    const xcb_atom_t name = atom(c, selection.c_str());
    // Interning creates the atom when it is missing, so NONE here means only that the request
    // itself failed.
    if (name == XCB_ATOM_NONE) return false;
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, name), &error));
    std::free(error);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

std::optional<QRect> activeWindowGeometry() {
    xcb_connection_t* c = connection();
    if (!c) return std::nullopt;
    const xcb_window_t root = rootWindow(c);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), &error));
    // std::exchange frees the error and resets the pointer in one step. The next request then
    // starts with null, and no block is freed twice.
    std::free(std::exchange(error, nullptr));
    // The property must hold a single 32-bit WINDOW value of at least 4 bytes before it is read as
    // a window id.
    if (!property || property->type != XCB_ATOM_WINDOW || property->format != 32 || xcb_get_property_value_length(property.get()) < 4)
        return std::nullopt;
    const xcb_window_t active = *static_cast<const xcb_window_t*>(xcb_get_property_value(property.get()));
    if (active == XCB_WINDOW_NONE) return std::nullopt;
    // A window that has just gone answers with an error: then there is no active window to follow.
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, active), &error));
    std::free(std::exchange(error, nullptr));
    if (!geometry) return std::nullopt;
    // The x and y from get_geometry are relative to the window's parent. Translating the window's
    // origin to the root gives root coordinates instead.
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, active, root, 0, 0), &error));
    std::free(error);
    if (!origin) return std::nullopt;
    // Width and height are those of the window itself, so the window manager's frame and title bar
    // are not included.
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

}  // namespace quonvera::ui::x11
