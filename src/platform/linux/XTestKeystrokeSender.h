#pragma once

#include "platform/KeystrokeSender.h"

#include "platform/linux/SyntheticKeyEvents.h"

#include <initializer_list>
#include <memory>
#include <vector>

struct _XDisplay;

namespace quonvera {

// Key presses sent through the XTEST extension. The keys are looked up by symbol in the keyboard
// layout that is active at the moment of sending, so Control+V pastes on QWERTY, AZERTY, QWERTZ
// and Dvorak alike. Holds its own connection to the X display.
//
// Modifier keys the user holds (Right Ctrl standing in for fn, a hotkey's Super or Alt) are let go
// for the duration of a chord and pressed again after it, so that BackSpace does not arrive as
// Ctrl+BackSpace and delete whole words. Every event sent is noted in `ownEvents` first, so that
// the keyboard monitor does not take the modifier's release for the user letting go.
class XTestKeystrokeSender : public KeystrokeSender {
public:
    explicit XTestKeystrokeSender(std::shared_ptr<SyntheticKeyEvents> ownEvents = nullptr);
    ~XTestKeystrokeSender() override;
    XTestKeystrokeSender(const XTestKeystrokeSender&) = delete;
    XTestKeystrokeSender& operator=(const XTestKeystrokeSender&) = delete;

    bool sendPaste(PasteKeys keys) override;
    bool sendBackspace() override;

private:
    // Presses the keys in order and releases them in reverse order; false when a key symbol has no
    // key in the active layout or the display cannot be used.
    bool pressChord(std::initializer_list<unsigned long> keySymbols);
    // The keys down at this moment that act as Shift, Control, Alt, Super or AltGr (lock keys
    // excepted: pressing them again would toggle the lock).
    std::vector<unsigned char> heldModifierKeys();
    void send(unsigned char keycode, bool press);

    _XDisplay* display_ = nullptr;
    std::shared_ptr<SyntheticKeyEvents> ownEvents_;
};

}  // namespace quonvera
