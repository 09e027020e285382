/*
 * Fakes key events for one keycode through the XTEST extension on its own display connection. The
 * keysym is resolved once at construction. held_ records whether the key was left down, so the
 * destructor can release it. Every sender calls XSync, so the server has processed the events by
 * the time it returns.
 */
#include "support/XTestKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>
#include <string>

namespace quonvera::test {

XTestKeyboard::XTestKeyboard(const std::string& keysymName) : display_(nullptr) {
    // An unknown name yields NoSymbol, which maps to keycode 0 and so makes open throw.
    open(XStringToKeysym(keysymName.c_str()), keysymName);
}

XTestKeyboard::XTestKeyboard(unsigned long keysym) : display_(nullptr) {
    const char* name = XKeysymToString(keysym);
    // Falls back to the decimal keysym for the error message when X has no name for it.
    open(keysym, name ? name : std::to_string(keysym));
}

void XTestKeyboard::open(unsigned long keysym, const std::string& keysymName) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) throw std::runtime_error("cannot open the X display");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        XCloseDisplay(display_);
        throw std::runtime_error("the X server has no XTEST extension");
    }
    keycode_ = XKeysymToKeycode(display_, keysym);
    if (keycode_ == 0) {
        XCloseDisplay(display_);
        throw std::runtime_error("no key for " + keysymName);
    }
}

XTestKeyboard::~XTestKeyboard() {
    if (held_) release();
    XCloseDisplay(display_);
}

void XTestKeyboard::tap() {
    XTestFakeKeyEvent(display_, keycode_, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode_, False, CurrentTime);
    XSync(display_, False);
    // A tap leaves the key up, so held_ is cleared whatever an earlier press set.
    held_ = false;
}

void XTestKeyboard::tapOther(unsigned long keysym) {
    const KeyCode other = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, other, True, CurrentTime);
    XTestFakeKeyEvent(display_, other, False, CurrentTime);
    XSync(display_, False);
}

// Synchronous, so the event has reached the server when this returns.
void XTestKeyboard::send(bool down) {
    XTestFakeKeyEvent(display_, keycode_, down ? True : False, CurrentTime);
    XSync(display_, False);
    held_ = down;
}

}  // namespace quonvera::test
