#include "ui/MenuBarController.h"

#include "core/Log.h"
#include "dictation/contract/TextInsertionServiceInterface.h"
#include "dictation/contract/TranscriptHistoryServiceInterface.h"
#include "platform/Clipboard.h"
#include "presentation/MenuTexts.h"
#include "ui/TrayIcons.h"
#include "ui/UpdatesNotConfigured.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

#include <algorithm>

namespace quonvera {
namespace {

QString menuText(const std::string& text) { return QString::fromStdString(escapeMenuMnemonics(text)); }

QAction* addDisabled(QMenu& menu, const QString& title) {
    QAction* action = menu.addAction(title);
    action->setEnabled(false);
    return action;
}

}  // namespace

MenuBarController::MenuBarController(MenuBarControllerServices services, MenuBarCallbacks callbacks,
                                     std::chrono::milliseconds longestTrayWait)
    : services_(std::move(services)),
      settings_(services_.sources.settings),
      presenter_(services_.sources),
      callbacks_(std::move(callbacks)),
      menu_(std::make_unique<QMenu>()) {
    if (!callbacks_.checkForUpdates) updatesNotConfigured_ = std::make_unique<UpdatesNotConfigured>();
    buildMenu();
    applyStatus();
    refreshMenuItems();
    presenter_.setOnChange([this] { applyStatus(); });

    // Hosts that never say the menu is about to open still see current items.
    subscriptions_.push_back(services_.history.publishedItems().subscribe([this](const auto&) { refreshSoon(); },
                                                                          Delivery::skipCurrent));
    subscriptions_.push_back(services_.inputDevices.subscribe([this](const auto&) { refreshSoon(); },
                                                              Delivery::skipCurrent));
    if (settings_) {
        subscriptions_.push_back(settings_->selectedMicrophoneID.subscribe([this](const auto&) { refreshSoon(); },
                                                                           Delivery::skipCurrent));
    }

    pasteTimer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the menu's grab must be gone for the whole delay.
    pasteTimer_.setTimerType(Qt::PreciseTimer);
    pasteTimer_.setInterval(kPasteDelay);
    connect(&pasteTimer_, &QTimer::timeout, this, [this] { services_.textInsertion.simulatePaste(); });

    trayWait_ = new SystemTrayWait(
        longestTrayWait, [this](SystemTrayWait::Outcome outcome) { showTrayIcon(outcome); }, this);
}

MenuBarController::~MenuBarController() {
    subscriptions_.clear();
    // An open menu hides as it goes; nothing may answer that once members are gone.
    QObject::disconnect(menu_.get(), nullptr, this, nullptr);
    delete trayIcon_;  // before the menu it shows
    trayIcon_ = nullptr;
}

void MenuBarController::setCheckForUpdates(std::function<void()> checkForUpdates) {
    callbacks_.checkForUpdates = std::move(checkForUpdates);
}

void MenuBarController::buildMenu() {
    QMenu& menu = *menu_;
    menu.setTitle(QStringLiteral("Quonvera"));
    menu.setAccessibleName(QStringLiteral("Quonvera"));
    addDisabled(menu, QStringLiteral("Quonvera"));
    menu.addSeparator();
    statusAction_ = addDisabled(menu, QString());
    hintAction_ = addDisabled(menu, QString());
    menu.addSeparator();

    pasteAction_ = menu.addAction(QStringLiteral("Paste Last Transcript"));
    pasteAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+V")));
    connect(pasteAction_, &QAction::triggered, this, [this] { pasteLastTranscript(); });

    retryAction_ = menu.addAction(QStringLiteral("Retry Last Dictation"));
    connect(retryAction_, &QAction::triggered, this, [this] {
        if (presenter_.showsRetryLastDictation() && services_.retryLastDictation) services_.retryLastDictation();
    });

    // There is no dock icon to reopen the application from: the tray opens its main window.
    QAction* open = menu.addAction(QStringLiteral("Open Quonvera"));
    connect(open, &QAction::triggered, this, [this] {
        logLine("MenuBarController: Opening the main window");
        if (callbacks_.openMainWindow) callbacks_.openMainWindow();
    });

    QAction* history = menu.addAction(QStringLiteral("Transcript History..."));
    history->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    connect(history, &QAction::triggered, this, [this] {
        logLine("MenuBarController: Opening transcript history");
        if (callbacks_.openHistory) callbacks_.openHistory();
    });
    menu.addSeparator();

    QAction* updates = menu.addAction(QStringLiteral("Check for Updates..."));
    connect(updates, &QAction::triggered, this, [this] {
        if (callbacks_.checkForUpdates) {
            callbacks_.checkForUpdates();
        } else if (updatesNotConfigured_) {
            updatesNotConfigured_->checkForUpdates();
        }
    });
    menu.addSeparator();

    microphoneMenu_ = menu.addMenu(QStringLiteral("Microphone"));
    microphoneMenu_->setAccessibleName(QStringLiteral("Microphone"));
    connect(microphoneMenu_, &QMenu::aboutToShow, this, [this] { rebuildMicrophoneMenu(); });

    QAction* settings = menu.addAction(QStringLiteral("Settings..."));
    settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    connect(settings, &QAction::triggered, this, [this] {
        logLine("MenuBarController: Opening settings");
        if (callbacks_.openSettings) callbacks_.openSettings();
    });
    menu.addSeparator();

    QAction* quit = menu.addAction(QStringLiteral("Quit Quonvera"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, this, [] { QCoreApplication::quit(); });

    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { refreshMenuItems(); });
}

void MenuBarController::showTrayIcon(SystemTrayWait::Outcome outcome) {
    trayWait_->deleteLater();  // it is calling us
    trayWait_ = nullptr;

    trayIcon_ = new QSystemTrayIcon();
    trayIcon_->setContextMenu(menu_.get());
    applyStatus();
    // A right click opens the menu already (the panel's StatusNotifierItem host, or Qt on an
    // XEmbed tray); a left click opens it too.
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) popUpMenuBelowIcon();
    });
    trayIcon_->show();

    // Asked only now: Qt decides the protocol on the first question and keeps the answer.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logLine("MenuBarController: No system tray available; Quonvera keeps running without a tray icon");
        if (callbacks_.onNoTray) callbacks_.onNoTray();
        return;
    }
    switch (outcome) {
    case SystemTrayWait::Outcome::statusNotifierHost:
        logLine("MenuBarController: Tray icon shown (StatusNotifierItem)");
        break;
    case SystemTrayWait::Outcome::xembedTray:
        logLine("MenuBarController: Tray icon shown (XEmbed tray)");
        break;
    case SystemTrayWait::Outcome::waitedLongest:
        logLine("MenuBarController: Tray icon shown (no StatusNotifierItem host appeared)");
        break;
    }
}

void MenuBarController::applyStatus() {
    const TrayStatus status = presenter_.status();
    statusAction_->setText(menuText(status.statusLine));
    hintAction_->setText(menuText(presenter_.hotkeyHint()));
    retryAction_->setVisible(presenter_.showsRetryLastDictation());
    if (!trayIcon_) return;
    trayIcon_->setIcon(ui::trayIcon(QString::fromStdString(status.iconName)));
    // The only text a tray exports: what screen readers announce for the icon.
    trayIcon_->setToolTip(QString::fromStdString(status.accessibleDescription));
}

void MenuBarController::refreshSoon() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshQueued_ = false;
            refreshMenuItems();
        },
        Qt::QueuedConnection);
}

void MenuBarController::refreshMenuItems() {
    const PasteMenuItem paste = MenuBarPresenter::pasteItem(mostRecentTranscript());
    pasteAction_->setText(menuText(paste.title));
    pasteAction_->setEnabled(paste.enabled);
    rebuildMicrophoneMenu();
}

// The items are made again only when the devices changed: a panel that has just read the menu
// still names the items it shows by their ids when the user clicks one.
void MenuBarController::rebuildMicrophoneMenu() {
    const auto entries = presenter_.microphoneMenu(services_.inputDevices.get());
    const bool sameItems = std::equal(entries.begin(), entries.end(), shownMicrophones_.begin(), shownMicrophones_.end(),
                                      [](const MicrophoneMenuEntry& a, const MicrophoneMenuEntry& b) {
                                          return a.title == b.title && a.uid == b.uid;
                                      });
    if (sameItems) {
        std::size_t i = 0;
        for (QAction* action : microphoneMenu_->actions())
            if (!action->isSeparator() && i < entries.size()) action->setChecked(entries[i++].checked);
        shownMicrophones_ = entries;
        return;
    }
    microphoneMenu_->clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MicrophoneMenuEntry& entry = entries[i];
        QAction* action = microphoneMenu_->addAction(menuText(entry.title));
        action->setCheckable(true);
        action->setChecked(entry.checked);
        connect(action, &QAction::triggered, this, [this, uid = entry.uid] { presenter_.selectMicrophone(uid); });
        if (i == 0) microphoneMenu_->addSeparator();
    }
    shownMicrophones_ = entries;
}

std::optional<std::string> MenuBarController::mostRecentTranscript() const {
    const auto& items = services_.history.publishedItems().get();
    if (items.empty()) return std::nullopt;
    return items.front().text;
}

void MenuBarController::pasteLastTranscript() {
    const auto text = mostRecentTranscript();
    if (!text) return;
    services_.clipboard.setText(*text);
    sendPasteAfterMenuCloses();
}

// Keys sent while the menu still holds the keyboard would go to the menu, not to the window the
// user wants the text in.
void MenuBarController::sendPasteAfterMenuCloses() {
    if (menu_->isVisible()) {
        connect(menu_.get(), &QMenu::aboutToHide, this, [this] { pasteTimer_.start(); }, Qt::SingleShotConnection);
        return;
    }
    pasteTimer_.start();
}

void MenuBarController::popUpMenuBelowIcon() {
    const QRect icon = trayIcon_ ? trayIcon_->geometry() : QRect();
    // A StatusNotifierItem host does not say where the icon is; the pointer is on it.
    menu_->popup(icon.isValid() ? icon.bottomLeft() + QPoint(0, 1) : QCursor::pos());
}

}  // namespace quonvera
