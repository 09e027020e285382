/*
 * Creates the one Qt application object on demand and runs its event loop in short slices until a
 * condition holds.
 */
#include "support/QtEventLoop.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace quonvera::test {

void ensureQtApplication() {
    // argc and argv are static because Qt keeps references to them while the application lives;
    // the application object is never deleted.
    static int argc = 1;
    static char name[] = "quonvera_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

void ensureQtGuiApplication() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        static int argc = 1;
        static char name[] = "quonvera_test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication application(argc, argv);
    }
}

bool pumpQtEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each round handles events for at most 10 ms before `done` and the deadline are checked
    // again; the final `done()` call decides the result.
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace quonvera::test
