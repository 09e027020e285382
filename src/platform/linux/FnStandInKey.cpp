#include "platform/linux/FnStandInKey.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdlib>

namespace quonvera {

FnStandInKey chooseFnStandInKey(const std::optional<std::string>& explicitName) {
    FnStandInKey key;
    if (explicitName) {
        key.name = *explicitName;
    } else if (const char* fromEnvironment = std::getenv("QUONVERA_FN_KEY")) {
        key.name = fromEnvironment;
    }
    if (key.name.empty()) {
        key.keysym = XK_Control_R;
    } else if (key.name != "none") {
        const KeySym keysym = XStringToKeysym(key.name.c_str());
        key.keysym = keysym;
        key.unknownName = keysym == NoSymbol;
    }
    return key;
}

}  // namespace quonvera
