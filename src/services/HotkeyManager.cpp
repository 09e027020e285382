/*
 * Turns events from a KeyboardMonitor into hotkey press, release, Escape and paste notifications,
 * matching each event against a copy of the hotkey settings. The settings subscriptions write that
 * copy under mutex_, and handleEvent reads it and the pressed flag under the same lock. Each match
 * updates the pressed flag together with the monitor's Escape grab. It then posts a notification
 * to the main queue, which reaches the delegate through a weak pointer and a lifetime guard. start
 * must succeed before any events arrive; stop ends the monitor's callbacks and clears the pressed
 * state.
 */
#include "services/HotkeyManager.h"

#include "dictation/contract/PermissionManagerInterface.h"
#include "core/Log.h"
#include "core/MainQueue.h"
#include "models/Settings.h"

#include <string>
#include <utility>

namespace quonvera {
namespace {

bool has(const KeyEvent& event, std::uint64_t flag) { return (event.flags & flag) != 0; }

bool isFnAlone(const HotkeyConfig& config) {
    return config.useFn && !config.useControl && !config.useOption && !config.useCommand && !config.useShift;
}

// True for a config with no modifier and no key code.
bool isEmpty(const HotkeyConfig& config) {
    return !config.useFn && !config.useControl && !config.useOption && !config.useCommand && !config.useShift &&
           !config.keyCode;
}

}  // namespace

HotkeyManager::HotkeyManager(MainQueue& mainQueue, KeyboardMonitor& monitor, PermissionManagerInterface& permissions)
    : mainQueue_(mainQueue), monitor_(monitor), permissions_(permissions) {}

HotkeyManager::~HotkeyManager() { stop(); }

bool HotkeyManager::start() {
    // Calling start again while running does nothing and reports success.
    if (running_) return true;
    if (!permissions_.isAccessibilityTrusted(false)) {
        logLine("HotkeyManager: Accessibility permission not granted");
        // The permission prompt is shown at most once per manager; later failed starts only log.
        if (hasOpenedSettings_) return false;
        hasOpenedSettings_ = true;
        permissions_.isAccessibilityTrusted(true);  // tells the user what is missing
        logLine("HotkeyManager: Opening Accessibility settings - please enable Quonvera");
        return false;
    }
    // The callback captures this, which is why the destructor calls stop.
    if (!monitor_.start([this](const KeyEvent& event) { return handleEvent(event); })) {
        logLine("HotkeyManager: Failed to create event tap");
        return false;
    }
    running_ = true;
    logLine("HotkeyManager: Started successfully");
    return true;
}

void HotkeyManager::stop() {
    monitor_.stop();  // after this the handler is not running and will not run again
    const bool wasRunning = std::exchange(running_, false);
    {
        // A hotkey held during stop does not count as pressed on the next start, and no release
        // notification is sent for it.
        std::lock_guard lock(mutex_);
        isHotkeyPressed_ = false;
    }
    // Quitting stops the manager and then destroys it: one line for the one stop.
    if (wasRunning) logLine("HotkeyManager: Stopped");
}

void HotkeyManager::setSettings(std::shared_ptr<Settings> settings) {
    // Dropping the old subscriptions and resetting choice_ leaves nothing from previous Settings.
    // With null settings, hasSettings stays false and handleEvent passes every event through,
    // except the two fixed shortcuts.
    settingsSubscriptions_.clear();
    settings_ = std::move(settings);
    {
        std::lock_guard lock(mutex_);
        choice_ = HotkeyChoice{};
        choice_.hasSettings = settings_ != nullptr;
    }
    if (!settings_) return;
    settingsSubscriptions_.push_back(settings_->hotkeyMode.subscribe([this](const HotkeyMode& mode) {
        std::lock_guard lock(mutex_);
        choice_.mode = mode;
    }));
    settingsSubscriptions_.push_back(settings_->hotkeyConfig.subscribe([this](const HotkeyConfig& config) {
        std::lock_guard lock(mutex_);
        choice_.config = config;
    }));
    settingsSubscriptions_.push_back(settings_->isRecordingHotkey.subscribe([this](const bool& recording) {
        std::lock_guard lock(mutex_);
        choice_.isRecordingHotkey = recording;
    }));
}

bool HotkeyManager::isHotkeyPressed() const {
    std::lock_guard lock(mutex_);
    return isHotkeyPressed_;
}

void HotkeyManager::setHotkeyPressed(bool pressed) {
    std::lock_guard lock(mutex_);
    setPressedLocked(pressed);
}

void HotkeyManager::setDelegate(std::weak_ptr<HotkeyManagerDelegate> delegate) { delegate_ = std::move(delegate); }

KeyDisposition HotkeyManager::handleEvent(const KeyEvent& event) {
    std::lock_guard lock(mutex_);
    const bool keyDown = event.type == KeyEventType::keyDown;
    // Cmd+Ctrl+V is checked first, in every mode and even without settings, and it is swallowed
    // rather than passed on.
    if (keyDown && event.keyCode == VirtualKey::v && has(event, KeyFlag::command) && has(event, KeyFlag::control)) {
        logLine("HotkeyManager: Cmd+Ctrl+V pressed - paste transcription");
        queue(Notification::pasteShortcut);
        return KeyDisposition::swallow;
    }
    // Escape is swallowed only while the hotkey is held. It clears the pressed flag and sends
    // escape instead of release.
    if (keyDown && isHotkeyPressed_ && event.keyCode == VirtualKey::escape) {
        logLine("HotkeyManager: Esc key pressed - cancelling");
        setPressedLocked(false);
        queue(Notification::escape);
        return KeyDisposition::swallow;
    }
    // While a new hotkey is being recorded, matching is off, so the keys being recorded do not
    // trigger a press.
    if (!choice_.hasSettings || choice_.isRecordingHotkey) return KeyDisposition::pass;
    // Fn mode ignores config. Otherwise, a config without a key code is a modifiers-only hotkey,
    // and one with a key code is a key plus modifiers.
    if (choice_.mode == HotkeyMode::fnKey) {
        matchFnKey(event, nullptr);
    } else if (isEmpty(choice_.config)) {
        // An empty combination would otherwise "press" whenever every modifier is let go.
    } else if (!choice_.config.keyCode) {
        matchModifiers(event, choice_.config);
    } else {
        matchKeyCombination(event, choice_.config);
    }
    return KeyDisposition::pass;
}

void HotkeyManager::matchFnKey(const KeyEvent& event, const HotkeyConfig* customConfig) {
    if (event.type != KeyEventType::flagsChanged) return;
    // The hotkey counts as down when the fn flag is set, or when the event is for the fn key while
    // other bits besides nonCoalesced are set; only an fn-key event with none of these bits
    // releases it.
    const bool otherBits = (event.flags & ~(KeyFlag::fn | KeyFlag::nonCoalesced)) != 0;
    if (has(event, KeyFlag::fn) || (event.keyCode == VirtualKey::fn && otherBits)) {
        if (!isHotkeyPressed_) press(customConfig);
    } else if (event.keyCode == VirtualKey::fn && isHotkeyPressed_) {
        release(customConfig);
    }
}

void HotkeyManager::matchModifiers(const KeyEvent& event, const HotkeyConfig& config) {
    if (event.type != KeyEventType::flagsChanged) return;
    // A config that is fn alone follows the fn-mode rules, but logs the config's description.
    if (isFnAlone(config)) {
        matchFnKey(event, &config);
        return;
    }
    // Modifiers must match exactly: with Control+Option configured, also holding Shift makes agree
    // false, which blocks a press or releases a held hotkey.
    const bool agree = has(event, KeyFlag::control) == config.useControl &&
                       has(event, KeyFlag::option) == config.useOption &&
                       has(event, KeyFlag::command) == config.useCommand &&
                       has(event, KeyFlag::shift) == config.useShift && has(event, KeyFlag::fn) == config.useFn;
    if (agree && !isHotkeyPressed_) press(&config);
    else if (!agree && isHotkeyPressed_) release(&config);
}

void HotkeyManager::matchKeyCombination(const KeyEvent& event, const HotkeyConfig& config) {
    // Only reached when keyCode has a value, as handleEvent checks.
    const std::uint16_t key = *config.keyCode;
    // Extra modifiers are accepted here, unlike in matchModifiers: Cmd+Shift+K presses a Cmd+K
    // hotkey.
    const bool modifiersHeld = (!config.useControl || has(event, KeyFlag::control)) &&
                               (!config.useOption || has(event, KeyFlag::option)) &&
                               (!config.useCommand || has(event, KeyFlag::command)) &&
                               (!config.useShift || has(event, KeyFlag::shift));
    const bool fnHeld = !config.useFn || has(event, KeyFlag::fn);
    switch (event.type) {
    case KeyEventType::keyDown:
        if (event.keyCode == key && modifiersHeld && fnHeld && !isHotkeyPressed_) press(&config);
        break;
    case KeyEventType::keyUp:
        // A key-up releases whatever modifiers are held; letting go of a required modifier first
        // releases through the flagsChanged case.
        if (event.keyCode == key && isHotkeyPressed_) release(&config);
        break;
    case KeyEventType::flagsChanged:
        if ((!modifiersHeld || !fnHeld) && isHotkeyPressed_) release(&config, " (modifiers changed)");
        break;
    }
}

void HotkeyManager::press(const HotkeyConfig* customConfig) {
    // press and release run with mutex_ already held from handleEvent, so they use the unlocked
    // setter.
    setPressedLocked(true);
    logLine("HotkeyManager: " + (customConfig ? customConfig->compactDescription() : std::string("fn key")) + " PRESSED");
    queue(Notification::press);
}

void HotkeyManager::release(const HotkeyConfig* customConfig, const char* suffix) {
    setPressedLocked(false);
    logLine("HotkeyManager: " + (customConfig ? customConfig->compactDescription() : std::string("fn key")) +
            " RELEASED" + suffix);
    queue(Notification::release);
}

void HotkeyManager::setPressedLocked(bool pressed) {
    isHotkeyPressed_ = pressed;
    // The monitor's Escape grab is changed in the same locked step as the pressed flag, so the two
    // stay in step.
    monitor_.setEscapeGrabbed(pressed);
}

void HotkeyManager::queue(Notification notification) {
    // Delivery happens later on the main queue, outside the lock; the lifetime guard drops the
    // call if the manager has been destroyed, and a delegate that is gone is skipped.
    mainQueue_.post(lifetime_.guard([this, notification] {
        const auto delegate = delegate_.lock();
        if (!delegate) return;
        switch (notification) {
        case Notification::press: delegate->hotkeyManagerDidPressHotkey(); break;
        case Notification::release: delegate->hotkeyManagerDidReleaseHotkey(); break;
        case Notification::escape: delegate->hotkeyManagerDidPressEscape(); break;
        case Notification::pasteShortcut: delegate->hotkeyManagerDidPressPasteShortcut(); break;
        }
    }));
}

}  // namespace quonvera
