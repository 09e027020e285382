#include "platform/linux/X11KeyboardMapping.h"

#include <X11/Xlib.h>

namespace quonvera {

XKeyboardMapping readKeyboardMapping(Display* display) {
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    XKeyboardMapping mapping;
    mapping.minKeycode = static_cast<unsigned>(minKeycode);
    KeySym* keysyms = XGetKeyboardMapping(display, static_cast<::KeyCode>(minKeycode), maxKeycode - minKeycode + 1,
                                          &mapping.keysymsPerKeycode);
    if (keysyms) {
        mapping.keysyms.assign(keysyms, keysyms + static_cast<std::size_t>(maxKeycode - minKeycode + 1) *
                                                      static_cast<std::size_t>(mapping.keysymsPerKeycode));
        XFree(keysyms);
    }
    return mapping;
}

}  // namespace quonvera
