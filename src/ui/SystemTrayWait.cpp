/*
 * Decides when a tray icon can be made, finishing through finish() exactly once. The constructor
 * starts the deadline, then either checks XEmbed once (no session bus) or watches the
 * StatusNotifierWatcher and asks over D-Bus whether a host is registered. A new watcher
 * registration, a host-registered signal and the initial call all run the same asynchronous query,
 * and each answer ends the wait on a registered host or an existing XEmbed tray, otherwise leaves
 * it open until the deadline.
 */
#include "ui/SystemTrayWait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <memory>
#include <string>

namespace quonvera {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

xcb_connection_t* xcbConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

SystemTrayWait::SystemTrayWait(std::chrono::milliseconds longest, std::function<void(Outcome)> ready, QObject* parent)
    : QObject(parent), ready_(std::move(ready)) {
    // The deadline is started before any other check, so every path ends at the latest after
    // `longest`.
    deadline_.setSingleShot(true);
    deadline_.setInterval(longest);
    connect(&deadline_, &QTimer::timeout, this, [this] { finish(Outcome::waitedLongest); });
    deadline_.start();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Without a session bus only the XEmbed tray can work.
        if (xembedTrayExists()) QTimer::singleShot(0, this, [this] { finish(Outcome::xembedTray); });
        return;
    }
    watcher_ = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { askWhetherHostIsRegistered(); });
    // Connected by name to the slot, which the destructor disconnects with the same arguments.
    bus.connect(kWatcherService, kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(hostRegistered()));
    askWhetherHostIsRegistered();
}

SystemTrayWait::~SystemTrayWait() {
    QDBusConnection::sessionBus().disconnect(kWatcherService, kWatcherPath, kWatcherService,
                                             QStringLiteral("StatusNotifierHostRegistered"), this,
                                             SLOT(hostRegistered()));
}

bool SystemTrayWait::xembedTrayExists() {
    xcb_connection_t* connection = xcbConnection();
    if (!connection) return false;
    // The default screen's number is what the display name ends with (":0.1" is screen 1).
    int screenNumber = 0;
    const QString display = qEnvironmentVariable("DISPLAY");
    // ":0.1" has its dot after the colon, giving screen 1; "my.host:0" has its dot before the
    // colon, so the number stays 0.
    if (const auto dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':')) screenNumber = display.mid(dot + 1).toInt();
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
    const auto atomCookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(selection.size()), selection.c_str());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    // A tray manager owns the selection while it runs; a null reply or no owner means no tray.
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// Qt asks the same question when it makes the icon: a watcher with no host behind it shows nothing.
void SystemTrayWait::askWhetherHostIsRegistered() {
    if (finished_) return;
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // The call watcher is parented to this object and deleted after its answer is handled.
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finishedCall) {
        finishedCall->deleteLater();
        hostAnswer(finishedCall->reply());
    });
}

void SystemTrayWait::hostAnswer(const QDBusMessage& reply) {
    if (finished_) return;
    // An error reply, for instance when the watcher service is absent, or an empty or false answer
    // counts as no host registered.
    const bool registered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                            reply.arguments().first().value<QDBusVariant>().variant().toBool();
    if (registered) {
        finish(Outcome::statusNotifierHost);
    } else if (xembedTrayExists()) {
        finish(Outcome::xembedTray);
    }
}

void SystemTrayWait::hostRegistered() { askWhetherHostIsRegistered(); }

void SystemTrayWait::finish(Outcome outcome) {
    if (finished_) return;
    // Set before `ready` runs, so a re-entrant call or a late D-Bus answer returns at once; the
    // deadline stops and the watcher stops watching.
    finished_ = true;
    deadline_.stop();
    if (watcher_) watcher_->setWatchedServices({});
    if (ready_) ready_(outcome);
}

}  // namespace quonvera
