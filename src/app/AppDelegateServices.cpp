/*
 * Builds and owns the desktop application's platform objects and the services wired on top of
 * them, and hands them out. DesktopServices keeps the Environment it was given and a Parts object
 * built from it. coordinatorServices() packages the shared services for AppCoordinator, and the
 * accessors return references into Parts. The install id and service base URL are read once when
 * Parts is built and given to both the cloud transcription and enhancement services.
 */
#include "app/AppDelegateServices.h"

#include "platform/AppDirectories.h"
#include "platform/OnDeviceRecognizer.h"
#include "platform/linux/AtspiFocusedText.h"
#include "platform/linux/DBusNotifications.h"
#include "platform/linux/InstalledHelpPages.h"
#include "platform/linux/LibcurlHttpClient.h"
#include "platform/linux/NetworkManagerMonitor.h"
#include "platform/linux/PulseAudioCaptureSource.h"
#include "platform/linux/PulseAudioDeviceCatalog.h"
#include "platform/linux/PulseAudioSystemSounds.h"
#include "platform/linux/PulseSoundServerProbe.h"
#include "platform/linux/QtClipboard.h"
#include "platform/linux/SharedPulseConnection.h"
#include "platform/linux/SyntheticKeyEvents.h"
#include "platform/linux/X11ActiveWindow.h"
#include "platform/linux/X11DisplayAccessProbe.h"
#include "platform/linux/XInputKeyboardMonitor.h"
#include "platform/linux/XTestKeystrokeSender.h"
#include "platform/linux/XdgAppDirectories.h"
#include "platform/linux/XdgOpenUrlOpener.h"
#include "services/AnalyticsService.h"
#include "services/AudioDeviceManager.h"
#include "services/AudioEngine.h"
#include "services/ClaudeEnhancementService.h"
#include "services/CloudTranscriptionService.h"
#include "services/HotkeyManager.h"
#include "services/InstallIDManager.h"
#include "services/PermissionManager.h"
#include "services/ServiceUrl.h"
#include "services/TextInsertionService.h"
#include "services/TranscriptHistoryService.h"
#include "services/TranscriptionEngine.h"

namespace quonvera {

// Declaration order is construction order: the system pieces first, then the services that
// hold references to them. Destruction runs the other way.
struct DesktopServices::Parts {
    // Members are initialised in declaration order, not in the order of this list, so every member
    // used here must be declared above its user. For example, `permissions` is dereferenced for
    // audioEngine and hotkeyManager, `cloud` is passed to router, and installId and baseUrl feed
    // cloud and enhancement. If `cloud` were declared after `router`, router would receive an
    // empty pointer. The system pieces use default member initialisers, so they already exist when
    // this list runs.
    explicit Parts(const Environment& env)
        : installId(InstallIDManager(env.userDefaults).installID()),
          baseUrl(serviceBaseUrl()),
          devices(env.mainQueue, deviceCatalog),
          permissions(std::make_shared<PermissionManager>(soundServer, displayProbe, notifications, urlOpener,
                                                          installedHelpPage("keyboard-access.html"))),
          audioEngine(std::make_shared<AudioEngine>(env.mainQueue, captureSource, devices, *permissions,
                                                    env.directories.temporary, ensurePrivateFolder)),
          hotkeyManager(std::make_shared<HotkeyManager>(env.mainQueue, keyboard, *permissions)),
          textInsertion(std::make_shared<TextInsertionService>(
              TextInsertionService::Platform{activeWindow, focusedText, keystrokes, *clipboard, notifications})),
          cloud(std::make_shared<CloudTranscriptionService>(http, std::make_unique<NetworkManagerMonitor>(), installId,
                                                            baseUrl)),
          enhancement(std::make_shared<ClaudeEnhancementService>(http, installId, baseUrl)),
          router(std::make_shared<TranscriptionEngine>(*env.settings, env.mainQueue, env.backgroundTasks, cloud,
                                                       env.recognizerFactory)),
          history(std::make_shared<TranscriptHistoryService>(env.mainQueue, env.directories, &notifications)),
          analytics(std::make_shared<AnalyticsService>(env.userDefaults)) {
        // Without the settings the monitor recognises no hotkey at all.
        hotkeyManager->setSettings(env.settings);
    }

    // System pieces.
    // One connection for the recorder, the device list and the microphone check.
    std::shared_ptr<SharedPulseConnection> soundServerConnection = std::make_shared<SharedPulseConnection>();
    // The catalog, the capture source and the probe all hold the same connection, which lives as
    // long as the last of them.
    PulseAudioDeviceCatalog deviceCatalog{soundServerConnection};
    PulseAudioCaptureSource captureSource{soundServerConnection};
    PulseSoundServerProbe soundServer{soundServerConnection};
    X11DisplayAccessProbe displayProbe;
    DBusNotifications notifications;  // permission prompts, the history-save notice, clipboard-only insertions
    XdgOpenUrlOpener urlOpener;
    // Lets the keyboard monitor tell the keys we type from the user's.
    std::shared_ptr<SyntheticKeyEvents> ownKeyEvents = std::make_shared<SyntheticKeyEvents>();
    XInputKeyboardMonitor keyboard{std::string(), std::nullopt, ownKeyEvents};
    X11ActiveWindow activeWindow;
    AtspiFocusedText focusedText;
    // Sharing `ownKeyEvents` with the keyboard monitor lets the monitor recognise keys this sender
    // types.
    XTestKeystrokeSender keystrokes{ownKeyEvents};
    // One client serves both cloud transcription and enhancement.
    LibcurlHttpClient http;
    std::shared_ptr<QtClipboard> clipboard = std::make_shared<QtClipboard>();
    std::shared_ptr<PulseAudioSystemSounds> sounds = std::make_shared<PulseAudioSystemSounds>();
    // Filled in the constructor from InstallIDManager over the user defaults.
    std::string installId;
    std::string baseUrl;

    // Services.
    AudioDeviceManager devices;
    // Held by shared_ptr so that AppCoordinatorServices can share ownership of the services it is
    // given.
    std::shared_ptr<PermissionManager> permissions;
    std::shared_ptr<AudioEngine> audioEngine;
    std::shared_ptr<HotkeyManager> hotkeyManager;
    std::shared_ptr<TextInsertionService> textInsertion;
    std::shared_ptr<CloudTranscriptionService> cloud;
    std::shared_ptr<ClaudeEnhancementService> enhancement;
    std::shared_ptr<TranscriptionEngine> router;
    std::shared_ptr<TranscriptHistoryService> history;
    std::shared_ptr<AnalyticsService> analytics;
};

// Parts is built from the member `environment_`, not from the moved-from parameter.
DesktopServices::DesktopServices(Environment environment)
    : environment_(std::move(environment)), parts_(std::make_unique<Parts>(environment_)) {}

DesktopServices::~DesktopServices() = default;

// The coordinator receives copies of these shared_ptrs, so the services it holds stay alive as
// long as it does, even after DesktopServices is gone.
AppCoordinatorServices DesktopServices::coordinatorServices() {
    return AppCoordinatorServices{environment_.mainQueue,
                                  environment_.backgroundTasks,
                                  environment_.notificationCenter,
                                  environment_.settings,
                                  parts_->hotkeyManager,
                                  parts_->audioEngine,
                                  parts_->router,
                                  parts_->textInsertion,
                                  parts_->history,
                                  parts_->analytics,
                                  parts_->enhancement,
                                  parts_->permissions,
                                  parts_->sounds,
                                  parts_->clipboard};
}

// Each accessor returns a reference into Parts, which stays valid while this DesktopServices
// object exists.
TranscriptHistoryService& DesktopServices::history() { return *parts_->history; }
AudioDeviceManager& DesktopServices::devices() { return parts_->devices; }
PermissionManager& DesktopServices::permissions() { return *parts_->permissions; }
HotkeyManager& DesktopServices::hotkeyManager() { return *parts_->hotkeyManager; }
TextInsertionService& DesktopServices::textInsertion() { return *parts_->textInsertion; }
// The QtClipboard is handed out through the Clipboard interface.
Clipboard& DesktopServices::clipboard() { return *parts_->clipboard; }
UrlOpener& DesktopServices::urlOpener() { return parts_->urlOpener; }
DBusNotifications& DesktopServices::notifications() { return parts_->notifications; }

}  // namespace quonvera
