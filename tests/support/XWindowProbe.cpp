/*
 * Queries and changes X server state over its own XCB connection. Each lookup sends a request,
 * blocks for the reply and frees it through Reply. Window searches walk the tree from the root, or
 * follow the pointer downward. The destructor destroys the windows the probe creates: the
 * compositor selection owner and the click catchers. presses_ counts button presses per catcher
 * and changes only when readEvents drains the queue, which buttonPressesOn does before it answers.
 */
#include "support/XWindowProbe.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace quonvera::test {
namespace {

// XCB replies are allocated with malloc and must be released with free; Reply holds them in a
// unique_ptr that does so.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace

XWindowProbe::XWindowProbe() : connection_(xcb_connect(nullptr, &screenNumber_)) {
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot open the X display");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the screen numbered by xcb_connect, stopping at the last screen so that data stays
    // valid.
    for (int i = 0; i < screenNumber_ && screens.rem > 1; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
}

XWindowProbe::~XWindowProbe() {
    if (compositorStandIn_) xcb_destroy_window(connection_, compositorStandIn_);
    for (Window catcher : catchers_) xcb_destroy_window(connection_, catcher);
    xcb_disconnect(connection_);
}

std::uint32_t XWindowProbe::atom(const std::string& name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : 0;
}

std::vector<std::uint32_t> XWindowProbe::cardinals(Window window, const std::string& property) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
    std::vector<std::uint32_t> values;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        // The value length is in bytes, so 12 bytes yield 3 values.
        values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    }
    return values;
}

std::vector<std::uint32_t> XWindowProbe::atoms(Window window, const std::string& property) { return cardinals(window, property); }

bool XWindowProbe::hasAtom(Window window, const std::string& property, const std::string& value) {
    const auto list = atoms(window, property);
    return std::find(list.begin(), list.end(), atom(value)) != list.end();
}

std::optional<bool> XWindowProbe::inputHint(Window window) {
    // WM_HINTS: flags, then the input field; flag 1 says the input field is set.
    const auto hints = cardinals(window, "WM_HINTS");
    // Fewer than two values, or flag bit 1 clear, give nothing; hints {1, 0} give false.
    if (hints.size() < 2 || !(hints[0] & 1)) return std::nullopt;
    return hints[1] != 0;
}

std::vector<QRect> XWindowProbe::inputShape(Window window) {
    Reply<xcb_shape_get_rectangles_reply_t> reply(
        xcb_shape_get_rectangles_reply(connection_, xcb_shape_get_rectangles(connection_, window, XCB_SHAPE_SK_INPUT), nullptr));
    std::vector<QRect> rects;
    if (!reply) return rects;
    const xcb_rectangle_t* data = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
        rects.emplace_back(data[i].x, data[i].y, data[i].width, data[i].height);
    return rects;
}

bool XWindowProbe::isViewable(Window window) {
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool XWindowProbe::isOverrideRedirect(Window window) {
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply && reply->override_redirect;
}

std::optional<QRect> XWindowProbe::rootGeometry(Window window) {
    // Geometry gives the size, and translating the window's (0, 0) to the root gives its screen
    // origin even inside a frame.
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (!geometry) return std::nullopt;
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (!origin) return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

XWindowProbe::Window XWindowProbe::activeWindow() {
    const auto values = cardinals(root_, "_NET_ACTIVE_WINDOW");
    return values.empty() ? 0 : values[0];
}

std::vector<XWindowProbe::Window> XWindowProbe::windowsOf(pid_t pid, const std::string& type) {
    std::vector<Window> found;
    // Clients sit right below the root, or one or two levels down inside a window manager's frame.
    std::vector<std::pair<Window, int>> pending{{root_, 0}};
    while (!pending.empty()) {
        // Uses an explicit stack, depth-first; each entry carries the depth of the window whose
        // children are listed next.
        const auto [window, depth] = pending.back();
        pending.pop_back();
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const Window child = children[i];
            const auto pids = cardinals(child, "_NET_WM_PID");
            // A window matches only when its first _NET_WM_PID equals pid and its window type list
            // holds the atom of type.
            if (!pids.empty() && pids[0] == static_cast<std::uint32_t>(pid) && hasAtom(child, "_NET_WM_WINDOW_TYPE", type))
                found.push_back(child);
            // With depth below 2 as the limit, children are checked down to three levels below the
            // root, but only the first two levels are expanded.
            if (depth < 2) pending.push_back({child, depth + 1});
        }
    }
    return found;
}

std::vector<XWindowProbe::Window> XWindowProbe::windowsUnderPointer() {
    std::vector<Window> chain;
    for (Window window = root_;;) {
        Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, window), nullptr));
        // Each query names the child of the current window that holds the pointer; the walk stops
        // where there is none, so an empty chain means the pointer is over the bare root.
        if (!reply || reply->child == XCB_WINDOW_NONE) return chain;
        window = reply->child;
        chain.push_back(window);
    }
}

void XWindowProbe::pretendACompositorRuns() {
    compositorStandIn_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, compositorStandIn_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // Clients look for an owner of _NET_WM_CM_Sn for the screen's number to tell whether a
    // compositing manager runs.
    xcb_set_selection_owner(connection_, compositorStandIn_, atom("_NET_WM_CM_S" + std::to_string(screenNumber_)),
                            XCB_CURRENT_TIME);
    // Requests are only buffered until a reply is awaited; this round trip puts the window and the
    // selection owner on the server before returning.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));  // a round trip
}

XWindowProbe::Window XWindowProbe::createClickCatcher(const QRect& rect) {
    const Window catcher = xcb_generate_id(connection_);
    // Values follow the mask's bit order: override-redirect set to 1, then the button-press event
    // mask.
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, catcher, root_, static_cast<std::int16_t>(rect.x()),
                      static_cast<std::int16_t>(rect.y()), static_cast<std::uint16_t>(rect.width()),
                      static_cast<std::uint16_t>(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection_, catcher);
    const std::uint32_t below[] = {XCB_STACK_MODE_BELOW};
    // Stack mode Below without a sibling moves the window under all its siblings, the other
    // top-levels.
    xcb_configure_window(connection_, catcher, XCB_CONFIG_WINDOW_STACK_MODE, below);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    catchers_.push_back(catcher);
    presses_.push_back({catcher, 0});
    return catcher;
}

int XWindowProbe::buttonPressesOn(Window catcher) {
    readEvents();
    for (const auto& [window, count] : presses_)
        if (window == catcher) return count;
    return 0;
}

void XWindowProbe::readEvents() {
    // A round trip comes first, so every event the server sent before its reply is queued when
    // polling stops at the first empty read.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The high bit of response_type marks events sent with SendEvent; masking it off counts
        // those presses too.
        if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
            for (auto& [window, count] : presses_)
                if (window == press->event) ++count;
        }
        std::free(event);
    }
}

}  // namespace quonvera::test
