#include "app/ApplicationMain.h"

#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "core/Log.h"
#include "platform/ApplicationIdentity.h"
#include "platform/linux/DBusSingleInstance.h"

#include <QApplication>

#if defined(__SANITIZE_ADDRESS__)
// Qt keeps the interface description it reads from the panel's StatusNotifierWatcher (when it
// makes the tray icon) in the session bus connection, which it never frees; nothing of ours.
// The stack through Qt is often known only by its library, so the library is named.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6DBus.so\n"; }
#endif

namespace quonvera {

int runApplication(int argc, char** argv,
                   const std::function<std::shared_ptr<OnDeviceRecognizerFactory>()>& makeRecognizerFactory) {
    answerInformationOptions(argc, argv);
    QApplication application(argc, argv);
    QApplication::setDesktopFileName(kApplicationId);
    QApplication::setQuitOnLastWindowClosed(false);
    const LaunchOptions options = readLaunchOptions();

    AppDelegate* running = nullptr;
    DBusSingleInstance instance(kApplicationId, [&running] {
        if (running) running->applicationShouldHandleReopen();
    });
    switch (instance.claim()) {
    case DBusSingleInstance::Claim::first:
        break;
    case DBusSingleInstance::Claim::handedOver:
        logLine("AppDelegate: Quonvera is already running; brought it forward");
        return 0;
    case DBusSingleInstance::Claim::noAnswer:
        logLine("AppDelegate: Quonvera is already running but did not answer");
        return 1;
    case DBusSingleInstance::Claim::noBus:
        logLine("AppDelegate: No session bus; a second launch cannot find this one");
        break;
    }

    AppDelegate delegate(makeRecognizerFactory(), options);
    running = &delegate;
    delegate.applicationDidFinishLaunching();
    const int status = QApplication::exec();
    delegate.applicationWillTerminate();
    running = nullptr;
    return status;
}

}  // namespace quonvera
