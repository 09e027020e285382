#pragma once

#include "platform/linux/XKeyTranslator.h"

// Xlib's Display, declared here so that Qt code can use this header (Xlib's macros clash with Qt).
struct _XDisplay;

namespace quonvera {

// The keyboard mapping the X server currently has, for XKeyTranslator.
XKeyboardMapping readKeyboardMapping(_XDisplay* display);

}  // namespace quonvera
