#pragma once

#include <optional>
#include <string>

namespace quonvera {

// The key that stands in for fn on a PC keyboard, named by its X keysym name ("Control_R").
// Every reader of the keyboard (the global monitor and the shortcut recorder) takes it from here,
// so that both agree on which key is fn.
struct FnStandInKey {
    std::string name;          // as chosen; empty for the default, Right Ctrl
    unsigned long keysym = 0;  // 0: no key stands in for fn
    bool unknownName = false;  // `name` is not a keysym name (then no key stands in for fn)
};

// `explicitName`, else $QUONVERA_FN_KEY, else Right Ctrl; "none" for no key.
FnStandInKey chooseFnStandInKey(const std::optional<std::string>& explicitName = std::nullopt);

}  // namespace quonvera
