#pragma once

#include "models/PermissionStatus.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quonvera {

// What the Permissions tab asks of the desktop.
struct PermissionChecks {
    std::function<PermissionStatus()> check;
    // Why keyboard access is missing, in a sentence; none when it is available.
    std::function<std::optional<std::string>()> keyboardAccessProblem;
    std::function<void()> openKeyboardAccessHelp;
    std::function<void(std::function<void(bool granted)>)> requestMicrophoneAccess;
};

// The Permissions tab's state: refreshed each time the tab's window appears; a microphone
// request asks the sound server again once answered, so a missing server never shows as granted.
class PermissionsPanel {
public:
    explicit PermissionsPanel(PermissionChecks checks);

    void refresh();
    // `done` runs after the status was updated (the answer must arrive on the main thread).
    void requestMicrophone(std::function<void()> done);
    void openKeyboardAccessHelp();

    const PermissionStatus& status() const { return status_; }
    const std::optional<std::string>& keyboardAccessProblem() const { return problem_; }

private:
    PermissionChecks checks_;
    PermissionStatus status_;
    std::optional<std::string> problem_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quonvera
