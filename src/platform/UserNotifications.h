#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quonvera {

struct UserNotification {
    std::string title;
    std::string body;
    bool silent = false;
};

// Something a notification offers to do: a button with `label` (a click on the notification
// itself does the same); `run` runs on the main thread when the user picks it.
struct NotificationAction {
    std::string label;
    std::function<void()> run;
};

// Desktop notifications shown to the user. Main thread only.
class UserNotifications {
public:
    virtual ~UserNotifications() = default;
    // Shows `notification` now and returns at once. `completion` runs later on the main thread
    // with the error text when the desktop refused it, or nothing when it was accepted.
    virtual void show(const UserNotification& notification,
                      std::function<void(std::optional<std::string> error)> completion) = 0;
    // Like show, offering `action` too. Where actions are not supported the notification is shown
    // without it.
    virtual void showOffering(const UserNotification& notification, NotificationAction action,
                              std::function<void(std::optional<std::string> error)> completion) {
        (void)action;
        show(notification, std::move(completion));
    }

    // Asks whether notifications can be shown at all. `completion` runs later on the main thread:
    // granted, or refused with the error text when there is one (refused without an error: the
    // desktop has nothing that shows notifications).
    using AuthorizationCompletion = std::function<void(bool granted, std::optional<std::string> error)>;
    virtual void requestAuthorization(AuthorizationCompletion completion) = 0;
};

}  // namespace quonvera
