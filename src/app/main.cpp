#include "app/AppDelegate.h"
#include "localmodel/LocalRecognizerFactory.h"
#include "platform/linux/LibcurlHttpClient.h"
#include "platform/ApplicationIdentity.h"
#include "platform/linux/XdgAppDirectories.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(quonvera::kApplicationName);
    QApplication::setDesktopFileName(quonvera::kApplicationId);
    QApplication::setQuitOnLastWindowClosed(false);
    quonvera::AppDelegate delegate(quonvera::makeLocalRecognizerFactory(quonvera::xdgAppDirectories(),
                                                                            std::make_shared<quonvera::LibcurlHttpClient>()));
    delegate.applicationDidFinishLaunching();
    const int status = QApplication::exec();
    delegate.applicationWillTerminate();
    return status;
}
