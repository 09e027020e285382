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

}  // namespace

XEmbedTray::XEmbedTray(std::chrono::milliseconds timeout) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) throw std::runtime_error("XEmbedTray: no X display");
    trayer_ = std::make_unique<SpawnedProcess>(std::vector<std::string>{
        "trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    const Atom selection = XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False);
    if (!waitUntil([&] { return XGetSelectionOwner(display_, selection) != None; }, timeout, {},
                   std::chrono::milliseconds(20))) {
        throw std::runtime_error("XEmbedTray: trayer did not take the tray selection");
    }
}

XEmbedTray::~XEmbedTray() {
    trayer_.reset();
    if (display_) XCloseDisplay(display_);
}

bool XEmbedTray::holdsWindowOf(int pid) {
    const auto ours = static_cast<unsigned long>(pid);
    const std::function<bool(Window)> holdsOurs = [&](Window window) {
        for (const Window child : children(display_, window))
            if (windowPid(display_, child) == ours || holdsOurs(child)) return true;
        return false;
    };
    for (const Window topLevel : children(display_, DefaultRootWindow(display_)))
        if (windowPid(display_, topLevel) != ours && holdsOurs(topLevel)) return true;
    return false;
}

}  // namespace quonvera::test
