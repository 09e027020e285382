/*
 * Tests the D-Bus notification sender against an in-process notification server that owns the
 * standard notifications name on a session-bus connection of its own. The server records the
 * arguments of each Notify call and replies with ids counting up from 1. It can emit ActionInvoked
 * and NotificationClosed signals for those ids. Each test shows a notification, waits for the
 * server's reply, then emits signals and counts how often the offered action's callback ran. The
 * fixture builds a new server for each test and SetUp registers the name again, so ids restart at
 * 1 in every test.
 */
#include "platform/linux/DBusNotifications.h"
#include "support/QtEventLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>

namespace quonvera {
namespace {

using std::chrono::milliseconds;

// The object path and the interface name used by desktop notification servers.
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// A notification server on the session bus, on a connection of its own, that keeps what it is
// sent and can say that a notification's action was invoked or that it closed.
class NotificationServer final : public QDBusVirtualObject {
public:
    // The connection name passed here is the one the destructor disconnects, so it must not be
    // used by any other connection in the process.
    NotificationServer()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "notification-action-server")) {}
    // The name and the object are released before the connection closes, so the next test's server
    // can register them again.
    ~NotificationServer() override {
        bus_.unregisterService("org.freedesktop.Notifications");
        bus_.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus("notification-action-server");
    }
    bool start() {
        // The object is registered before the name, so it can answer as soon as the name is owned.
        return bus_.registerVirtualObject(kPath, this) && bus_.registerService("org.freedesktop.Notifications");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // The capabilities reply advertises "body" and "actions".
        if (message.member() == "GetCapabilities") {
            connection.send(message.createReply(QVariant(QStringList{"body", "actions"})));
            return true;
        }
        // Any other member returns false, which leaves the message unhandled.
        if (message.member() != "Notify") return false;
        calls.push_back(message.arguments());
        // The id is the count of Notify calls so far: 1 for the first notification, 2 for the
        // second. The tests emit their signals using these ids.
        connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(calls.size()))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    void emitSignal(const QString& name, uint id, const QVariant& detail) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
        // The signal carries the id, then the detail, which is the action key for ActionInvoked
        // and the close reason for NotificationClosed.
        signal << id << detail;
        bus_.send(signal);
    }
    std::vector<QList<QVariant>> calls;

private:
    QDBusConnection bus_;
};

class NotificationActionTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        test::ensureQtApplication();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "No session bus: run under scripts/with-test-servers.sh";
    }
    // This fails when another program on the bus already owns the notifications name.
    void SetUp() override { ASSERT_TRUE(server.start()) << "org.freedesktop.Notifications is taken"; }

    // Shows a notification offering "Open" and waits until the server has it.
    void showOffering(int& opened) {
        // Comparing with the count taken before the call shows that this showOffering produced
        // exactly one Notify call.
        const auto before = server.calls.size();
        bool answered = false;
        notifications.showOffering({"Quonvera 2.0.0 is available", "Downloaded.", false},
                                   {"Open", [&opened] { ++opened; }}, [&](std::optional<std::string> error) {
            EXPECT_FALSE(error) << *error;
            answered = true;
        });
        ASSERT_TRUE(test::pumpQtEventsUntil([&] { return answered; }, milliseconds(3000)));
        ASSERT_EQ(server.calls.size(), before + 1);
    }

    NotificationServer server;
    DBusNotifications notifications;
};

TEST_F(NotificationActionTest, TheOfferedActionRunsOnceWhenInvokedAndNeverAfterTheNotificationClosed) {
    int opened = 0;
    showOffering(opened);
    // Argument 5 holds the actions as key/label pairs: "default" and "open", both labelled "Open".
    EXPECT_EQ(server.calls[0][5].toStringList(), (QStringList{"default", "Open", "open", "Open"}));
    server.emitSignal("ActionInvoked", 1, QStringLiteral("open"));
    EXPECT_TRUE(test::pumpQtEventsUntil([&] { return opened == 1; }, milliseconds(3000)));
    // A second invocation of the same id must not run the action again.
    server.emitSignal("ActionInvoked", 1, QStringLiteral("open"));
    test::pumpQtEventsUntil([] { return false; }, milliseconds(200));
    EXPECT_EQ(opened, 1);

    int openedAfterClose = 0;
    showOffering(openedAfterClose);
    // Notification 2 is closed first, so a later invocation of it must be ignored. Id 99 was never
    // issued by this sender.
    server.emitSignal("NotificationClosed", 2, QVariant::fromValue(2u));
    server.emitSignal("ActionInvoked", 2, QStringLiteral("default"));
    server.emitSignal("ActionInvoked", 99, QStringLiteral("default"));  // another program's notification
    test::pumpQtEventsUntil([] { return false; }, milliseconds(300));
    EXPECT_EQ(openedAfterClose, 0);
    EXPECT_EQ(opened, 1);
}

TEST_F(NotificationActionTest, ANotificationWithoutAnActionOffersNone) {
    bool answered = false;
    notifications.show({"Copied", "The transcript is on the clipboard.", false},
                       [&](std::optional<std::string>) { answered = true; });
    ASSERT_TRUE(test::pumpQtEventsUntil([&] { return answered; }, milliseconds(3000)));
    ASSERT_EQ(server.calls.size(), 1u);
    // A notification shown without an action sends an empty actions list.
    EXPECT_TRUE(server.calls[0][5].toStringList().isEmpty());
}

}  // namespace
}  // namespace quonvera
