#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>

namespace quonvera {

// The actions of notifications still on screen, by notification id: runs one when the
// notification server says it was invoked, forgets it when the notification closes.
class NotificationActions final : public QObject {
    Q_OBJECT
public:
    NotificationActions();
    void add(uint id, std::function<void()> action);

private Q_SLOTS:
    void actionInvoked(uint id, const QString& key);
    void notificationClosed(uint id, uint reason);

private:
    bool listening_ = false;
    std::map<uint, std::function<void()>> actions_;
};

}  // namespace quonvera
