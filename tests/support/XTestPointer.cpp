/*
 * Fakes pointer motion and left-button clicks through XTEST over its own display connection.
 */
#include "support/XTestPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

namespace quonvera::test {

XTestPointer::XTestPointer() : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("cannot open the X display");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        XCloseDisplay(display_);
        throw std::runtime_error("the X server has no XTEST extension");
    }
}

XTestPointer::~XTestPointer() { XCloseDisplay(display_); }

void XTestPointer::click(int x, int y) {
    // Screen -1 means the current screen. The press and release of button 1 then go to wherever
    // the pointer lands, and XSync waits until the server has handled all three events.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

}  // namespace quonvera::test
