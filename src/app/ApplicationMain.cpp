#include "app/ApplicationMain.h"

#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "core/Log.h"
#include "platform/ApplicationIdentity.h"
#include "platform/linux/DBusSingleInstance.h"

#include <QApplication>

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
