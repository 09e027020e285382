#include "app/AppDelegate.h"
#include "localmodel/LocalRecognizerFactory.h"
#include "platform/linux/LibcurlHttpClient.h"
#include "platform/ApplicationIdentity.h"
#include "platform/linux/XdgAppDirectories.h"

#include <QApplication>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// Qt keeps the interface description it reads from the panel's StatusNotifierWatcher (when it
// makes the tray icon) in the session bus connection, which it never frees; nothing of ours.
// The stack through Qt is often known only by its library, so the library is named.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6DBus.so\n"; }
#endif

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
