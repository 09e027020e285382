#pragma once

#include "platform/linux/XKeyTranslator.h"

#include <X11/Xlib.h>

namespace quonvera {

// The keyboard mapping the X server currently has, for XKeyTranslator.
XKeyboardMapping readKeyboardMapping(Display* display);

}  // namespace quonvera
