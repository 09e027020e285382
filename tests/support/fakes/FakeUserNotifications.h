#pragma once

#include "platform/UserNotifications.h"

#include <vector>

namespace quonvera {

// Keeps the notifications shown; `refuseWith` makes the desktop refuse them with that error.
class FakeUserNotifications : public UserNotifications {
public:
    void show(const UserNotification& notification,
              std::function<void(std::optional<std::string> error)> completion) override {
        shown.push_back(notification);
        if (completion) {
            completion(refuseWith);
        }
    }

    // Keeps the action beside the notification (in `offered`, by the notification's index).
    void showOffering(const UserNotification& notification, NotificationAction action,
                      std::function<void(std::optional<std::string> error)> completion) override {
        offered.resize(shown.size());
        offered.push_back(std::move(action));
        show(notification, std::move(completion));
    }

    void requestAuthorization(AuthorizationCompletion completion) override {
        completion(refuseWith == std::nullopt, refuseWith);
    }

    std::vector<UserNotification> shown;
    std::vector<NotificationAction> offered;  // offered[i] belongs to shown[i]; may be shorter
    std::optional<std::string> refuseWith;
};

}  // namespace quonvera
