#pragma once

#include "platform/DesktopNotifier.h"
#include "platform/UserNotifications.h"
#include "platform/linux/NotificationActions.h"

#include <QObject>

namespace quonvera {

// Notifications through the desktop's notification server (org.freedesktop.Notifications on the
// session bus). As a DesktopNotifier (permission prompts, the history-save notice) it sends
// Notify with the keyboard icon and does not wait for the answer; as UserNotifications it escapes
// the body for a server that reads markup, and the answer arrives on the main thread's event loop.
class DBusNotifications final : public DesktopNotifier, public UserNotifications {
public:
    void notify(const std::string& title, const std::string& body) override;
    void show(const UserNotification& notification,
              std::function<void(std::optional<std::string> error)> completion) override;
    void showOffering(const UserNotification& notification, NotificationAction action,
                      std::function<void(std::optional<std::string> error)> completion) override;
    // Granted when a notification server answers on the session bus; refused without an error
    // when none is there to answer.
    void requestAuthorization(AuthorizationCompletion completion) override;

private:
    bool serverReadsMarkup();
    void send(const UserNotification& notification, NotificationAction action,
              std::function<void(std::optional<std::string> error)> completion);

    QObject pendingCalls_;  // parent of the calls still waiting for an answer
    std::optional<bool> serverReadsMarkup_;
    NotificationActions actions_;  // of the notifications shown that offer one
};

}  // namespace quonvera
