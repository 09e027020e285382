#pragma once

#include "core/Subscription.h"
#include "models/Settings.h"
#include "presentation/HotkeyCapture.h"

#include <functional>
#include <memory>
#include <string>

namespace quonvera {

// The shortcut recorder control over the shared settings: what it shows, and what a recording
// changes. While it captures, `Settings::isRecordingHotkey` is true so the global hotkey stays
// silent; every way the capture ends (finish, cancel, focus lost, the control hidden or gone)
// sets it back to false. A recorded combination switches to the custom hotkey, fn alone to the fn
// key (the stored combination stays), and both are saved; a cancel changes nothing.
class HotkeyRecorderPresenter {
public:
    // `fnKeyName`: how the key standing in for fn is called ("Right Ctrl").
    HotkeyRecorderPresenter(std::shared_ptr<Settings> settings, std::string fnKeyName);
    ~HotkeyRecorderPresenter();
    HotkeyRecorderPresenter(const HotkeyRecorderPresenter&) = delete;
    HotkeyRecorderPresenter& operator=(const HotkeyRecorderPresenter&) = delete;

    bool isCapturing() const { return capture_.isCapturing(); }
    void startCapture();
    void handle(const KeyEvent& event);
    void focusLost();
    // The control is hidden or goes away: the recording ends without changing the hotkey.
    void stopCapture();

    // "Press shortcut..." or the keys held while capturing ("Ctrl+Alt"); otherwise the hotkey
    // ("Right Ctrl", "Ctrl+Alt+K").
    std::string displayText() const;

    // Called after anything that displayText or isCapturing depend on changed.
    std::function<void()> onChange;

private:
    void apply(const std::optional<HotkeyCapture::Result>& result);
    void changed();

    std::shared_ptr<Settings> settings_;
    std::string fnKeyName_;
    HotkeyCapture capture_;
    HotkeyMode mode_ = HotkeyMode::fnKey;
    HotkeyConfig config_;
    SubscriptionSet subscriptions_;
};

}  // namespace quonvera
