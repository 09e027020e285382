#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

class QDBusServiceWatcher;
class QDBusMessage;

namespace quonvera {

// Waits, without blocking, until the desktop can show a tray icon, then calls `ready` once.
//
// Qt picks the tray protocol once, when the first QSystemTrayIcon is made: the D-Bus
// StatusNotifierItem protocol when org.kde.StatusNotifierWatcher is on the session bus with a
// host registered, else the X11 XEmbed tray. An application started at login before the panel
// would pick XEmbed and never show up on a StatusNotifierItem panel, so the icon is made only
// when a StatusNotifierItem host is there, when an XEmbed tray exists at the start (panels that
// only know XEmbed), or when `longest` has passed (made anyway: an XEmbed tray may have come).
class SystemTrayWait final : public QObject {
    Q_OBJECT
public:
    enum class Outcome { statusNotifierHost, xembedTray, waitedLongest };

    SystemTrayWait(std::chrono::milliseconds longest, std::function<void(Outcome)> ready, QObject* parent = nullptr);
    ~SystemTrayWait() override;

    // Whether an X11 tray manager (the XEmbed protocol's _NET_SYSTEM_TRAY_S<n> selection) is on
    // the screen now.
    static bool xembedTrayExists();

private:
    void askWhetherHostIsRegistered();
    void hostAnswer(const QDBusMessage& reply);
    void finish(Outcome outcome);
    Q_SLOT void hostRegistered();

    std::function<void(Outcome)> ready_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer deadline_;
    bool finished_ = false;
};

}  // namespace quonvera
