/*
 * Starts trayer as an XEmbed system tray and inspects the X window tree over its own Xlib
 * connection to find icons embedded in it. A window counts as embedded when its _NET_WM_PID is the
 * given process and it sits anywhere beneath a top-level window whose _NET_WM_PID differs.
 * holdsWindowOf and centreOfWindowOf both repeat that search on each call. The second one also
 * maps the window's midpoint into root coordinates.
 */
#include "support/XEmbedTray.h"

#include "support/Waiting.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quonvera::test {
namespace {

std::optional<unsigned long> windowPid(Display* display, Window window) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> pid;
    // Reads one 32-bit CARDINAL, which Xlib returns as a long, hence the unsigned long read; any
    // other type, count or format leaves the result empty.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1 && format == 32)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return pid;
}

std::vector<Window> children(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &list, &count) && list) {
        result.assign(list, list + count);
        XFree(list);
    }
    return result;
}

// A window of process `pid` inside a top-level window that belongs to another process.
std::optional<Window> embeddedWindowOf(Display* display, int pid) {
    const auto ours = static_cast<unsigned long>(pid);
    const std::function<std::optional<Window>(Window)> findOurs = [&](Window window) -> std::optional<Window> {
        for (const Window child : children(display, window)) {
            // Depth-first: a matching child is returned before its own subtree or its later
            // siblings are searched.
            if (windowPid(display, child) == ours) return child;
            if (auto found = findOurs(child)) return found;
        }
        return std::nullopt;
    };
    for (const Window topLevel : children(display, DefaultRootWindow(display)))
        if (windowPid(display, topLevel) != ours)
            if (auto found = findOurs(topLevel)) return found;
    return std::nullopt;
}

}  // namespace

XEmbedTray::XEmbedTray(std::chrono::milliseconds timeout) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) throw std::runtime_error("XEmbedTray: no X display");
    trayer_ = std::make_unique<SpawnedProcess>(std::vector<std::string>{
        "trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    const Atom selection = XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False);
    // Polls every 20 ms for an owner of the screen-0 tray selection, which a system tray takes to
    // accept icons.
    if (!waitUntil([&] { return XGetSelectionOwner(display_, selection) != None; }, timeout, {},
                   std::chrono::milliseconds(20))) {
        throw std::runtime_error("XEmbedTray: trayer did not take the tray selection");
    }
}

XEmbedTray::~XEmbedTray() {
    // trayer is ended first, and the display connection is closed after it.
    trayer_.reset();
    if (display_) XCloseDisplay(display_);
}

bool XEmbedTray::holdsWindowOf(int pid) { return embeddedWindowOf(display_, pid).has_value(); }

std::optional<std::pair<int, int>> XEmbedTray::centreOfWindowOf(int pid) {
    const auto window = embeddedWindowOf(display_, pid);
    if (!window) return std::nullopt;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, *window, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // Translates the window's middle into root coordinates; a width of 22 and a height of 24 give
    // the point (11, 12) inside the window.
    if (!XTranslateCoordinates(display_, *window, DefaultRootWindow(display_), attributes.width / 2,
                               attributes.height / 2, &x, &y, &child))
        return std::nullopt;
    return std::pair{x, y};
}

}  // namespace quonvera::test
