#pragma once

#include "dictation/AppCoordinator.h"

#include <memory>

namespace quonvera {

class AudioDeviceManager;
class BackgroundTasks;
class Clipboard;
class DBusNotifications;
class HotkeyManager;
class MainQueue;
class PermissionManager;
class TextInsertionService;
class TranscriptHistoryService;
class UrlOpener;
class NotificationCenter;
class OnDeviceRecognizerFactory;
class Settings;
class UserDefaults;
struct AppDirectories;

// The real services of the Linux desktop and the system pieces they stand on, owned together
// so that every service outlives nothing it uses.
class DesktopServices {
public:
    struct Environment {
        MainQueue& mainQueue;
        BackgroundTasks& backgroundTasks;
        NotificationCenter& notificationCenter;
        UserDefaults& userDefaults;
        std::shared_ptr<Settings> settings;
        const AppDirectories& directories;
        std::shared_ptr<OnDeviceRecognizerFactory> recognizerFactory;
    };

    explicit DesktopServices(Environment environment);
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    // What the coordinator drives.
    AppCoordinatorServices coordinatorServices();

    // What the windows and the tray menu show and use besides the coordinator.
    TranscriptHistoryService& history();
    AudioDeviceManager& devices();
    PermissionManager& permissions();
    HotkeyManager& hotkeyManager();
    TextInsertionService& textInsertion();
    Clipboard& clipboard();
    UrlOpener& urlOpener();
    DBusNotifications& notifications();

private:
    struct Parts;
    Environment environment_;
    std::unique_ptr<Parts> parts_;
};

}  // namespace quonvera
