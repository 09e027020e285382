/*
 * Keeps one callback per notification id and listens for the server's ActionInvoked and
 * NotificationClosed signals. The first signal runs the callback and forgets it; the second only
 * forgets it.
 */
#include "platform/linux/NotificationActions.h"

#include <QDBusConnection>

namespace quonvera {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

NotificationActions::NotificationActions() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Both subscriptions must succeed. Without NotificationClosed, entries would never be removed,
    // so add stores nothing unless both hold.
    listening_ = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                             SLOT(actionInvoked(uint, QString))) &&
                 bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                             SLOT(notificationClosed(uint, uint)));
}

void NotificationActions::add(uint id, std::function<void()> action) {
    if (listening_ && action) actions_[id] = std::move(action);
}

void NotificationActions::actionInvoked(uint id, const QString&) {
    const auto found = actions_.find(id);
    if (found == actions_.end()) return;
    // The action is moved out and erased before it runs, so it runs at most once and may call add
    // without touching its own entry.
    auto action = std::move(found->second);
    actions_.erase(found);
    action();
}

void NotificationActions::notificationClosed(uint id, uint) { actions_.erase(id); }

}  // namespace quonvera
