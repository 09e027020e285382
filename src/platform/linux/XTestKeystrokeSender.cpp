/*
 * Sends key chords to the X server through XTEST, on a connection of its own opened at
 * construction. sendPaste and sendBackspace name key symbols, and pressChord turns each into a key
 * code of the layout active at that moment through keyFor. It then lets go of the modifiers the
 * user holds, presses the chord, releases it in reverse, presses those modifiers again and waits
 * for the server. Every event goes through send, which notes it in ownEvents before faking it.
 */
#include "platform/linux/XTestKeystrokeSender.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace quonvera {
namespace {

// The key that gives `symbol` without Shift in the active group, else in any group, else at any
// level; the keyboard map is read fresh so a layout change takes effect at once.
std::optional<KeyCode> keyFor(Display* display, KeySym symbol) {
    // Only key types and symbols are fetched. From here on there is one path out, and it frees the
    // description with XkbFreeKeyboard.
    XkbDescPtr keyboard = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!keyboard) {
        return std::nullopt;
    }
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    const int activeGroup = state.group;

    std::optional<KeyCode> inActiveGroup;
    std::optional<KeyCode> inOtherGroup;
    std::optional<KeyCode> atOtherLevel;
    // The outer loop stops at the first key after one with a level-0 match in the active group.
    // Until then, only the first match of each weaker kind is kept, so the lowest key code wins
    // within each kind.
    for (int key = keyboard->min_key_code; key <= keyboard->max_key_code && !inActiveGroup; ++key) {
        const int groups = XkbKeyNumGroups(keyboard, key);
        for (int group = 0; group < groups; ++group) {
            const int levels = XkbKeyGroupWidth(keyboard, key, group);
            for (int level = 0; level < levels; ++level) {
                if (XkbKeySymEntry(keyboard, key, level, group) != symbol) {
                    continue;
                }
                const auto code = static_cast<KeyCode>(key);
                // A key with fewer groups than the active group index is judged by its group 0.
                // For example, with active group 1 and a key that has a single group, a level-0
                // match in group 0 counts as the active group.
                const bool keyInActiveGroup = group == (activeGroup < groups ? activeGroup : 0);
                if (level == 0 && keyInActiveGroup) {
                    inActiveGroup = code;
                } else if (level == 0 && !inOtherGroup) {
                    inOtherGroup = code;
                } else if (!atOtherLevel) {
                    atOtherLevel = code;
                }
            }
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
    if (inActiveGroup) {
        return inActiveGroup;
    }
    // Fallback order: a level-0 match in another group first, then a match at any higher level. A
    // higher level may need Shift or AltGr, which the chord does not press.
    return inOtherGroup ? inOtherGroup : atOtherLevel;
}

}  // namespace

XTestKeystrokeSender::XTestKeystrokeSender(std::shared_ptr<SyntheticKeyEvents> ownEvents)
    : ownEvents_(std::move(ownEvents)) {
    // XOpenDisplay(nullptr) connects to $DISPLAY. When XTEST is missing, the connection is closed
    // and display_ stays null, so every chord then returns false.
    display_ = XOpenDisplay(nullptr);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (display_ && !XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
}

XTestKeystrokeSender::~XTestKeystrokeSender() {
    if (display_) {
        XCloseDisplay(display_);
    }
}

// Ctrl+Shift+V only for controlShiftV; any other value sends Ctrl+V.
bool XTestKeystrokeSender::sendPaste(PasteKeys keys) {
    if (keys == PasteKeys::controlShiftV) {
        return pressChord({XK_Control_L, XK_Shift_L, XK_v});
    }
    return pressChord({XK_Control_L, XK_v});
}

bool XTestKeystrokeSender::sendBackspace() {
    return pressChord({XK_BackSpace});
}

bool XTestKeystrokeSender::pressChord(std::initializer_list<unsigned long> keySymbols) {
    if (!display_) {
        return false;
    }
    // Every symbol is resolved before any event is sent, so a symbol without a key sends nothing
    // at all.
    std::vector<KeyCode> codes;
    for (const unsigned long symbol : keySymbols) {
        const auto code = keyFor(display_, symbol);
        if (!code) {
            return false;
        }
        codes.push_back(*code);
    }
    // Example: the user holds Right Ctrl and BackSpace is sent. The events are Control_R up,
    // BackSpace down, BackSpace up, Control_R down, so the target sees a bare BackSpace.
    const std::vector<unsigned char> held = heldModifierKeys();
    for (const unsigned char code : held) {
        send(code, false);
    }
    for (const KeyCode code : codes) {
        send(code, true);
    }
    // Release in reverse order, so V goes up before Control, and Control goes up last.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        send(*code, false);
    }
    for (const unsigned char code : held) {
        send(code, true);
    }
    // XSync flushes the queued fake events and waits until the server has handled them, so the
    // function returns only after the chord went out.
    XSync(display_, False);
    return true;
}

std::vector<unsigned char> XTestKeystrokeSender::heldModifierKeys() {
    std::vector<unsigned char> held;
    // XQueryKeymap fills a 256-bit vector, one bit per key code. Key code 38, for example, is bit
    // 6 of keys[4].
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    XModifierKeymap* modifiers = XGetModifierMapping(display_);
    if (!modifiers) {
        return held;
    }
    // The modifier map has 8 rows of max_keypermod slots each. The LockMapIndex row is skipped
    // whole.
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == LockMapIndex) {
            continue;
        }
        for (int i = 0; i < modifiers->max_keypermod; ++i) {
            const KeyCode code = modifiers->modifiermap[modifier * modifiers->max_keypermod + i];
            const bool down = code != 0 && (keys[code / 8] >> (code % 8) & 1) != 0;
            // Key code 0 marks an empty slot. A key that sits in two modifier rows is added only
            // once.
            if (!down || std::find(held.begin(), held.end(), code) != held.end()) {
                continue;
            }
            // Lock keys can sit in rows other than Lock, so the level-0 symbol of each key is
            // checked as well.
            const KeySym symbol = XkbKeycodeToKeysym(display_, code, 0, 0);
            const bool lock =
                symbol == XK_Num_Lock || symbol == XK_Caps_Lock || symbol == XK_Shift_Lock || symbol == XK_Scroll_Lock;
            if (lock) {
                continue;
            }
            held.push_back(code);
        }
    }
    XFreeModifiermap(modifiers);
    return held;
}

void XTestKeystrokeSender::send(unsigned char keycode, bool press) {
    if (ownEvents_) {
        // The note is made before the event is faked, so it already exists when the monitor can
        // see the event.
        ownEvents_->expect(keycode, press);
    }
    XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
}

}  // namespace quonvera
