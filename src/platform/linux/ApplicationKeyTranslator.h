#pragma once

#include "models/KeyEvent.h"
#include "platform/linux/FnStandInKey.h"
#include "platform/linux/XKeyTranslator.h"

#include <optional>

class QKeyEvent;

namespace quonvera {

// The key events Qt delivers to this application's own windows, in the event model of
// KeyEvent.h: each event's X key code goes through XKeyTranslator with the same fn stand-in as
// the global keyboard monitor, so a key means the same here as there. Without an X display (no
// xcb platform) nothing translates.
class ApplicationKeyTranslator {
public:
    explicit ApplicationKeyTranslator(FnStandInKey fnKey = chooseFnStandInKey());

    // Reads the keyboard mapping again (the layout may have changed since).
    void reloadMapping();
    std::optional<KeyEvent> translate(const QKeyEvent& event);

private:
    FnStandInKey fnKey_;
    XKeyTranslator translator_;
    bool hasMapping_ = false;
};

}  // namespace quonvera
