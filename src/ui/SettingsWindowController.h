#pragma once

#include "ui/SettingsWindowEnvironment.h"

#include <QPointer>
#include <QWidget>

class QTabWidget;

namespace quonvera::ui {

class GeneralSettingsTab;
class PermissionsSettingsTab;

// The settings window: four tabs, General, AI, Updates and Permissions, 450 x 480. Every control
// changes the shared settings and saves them at once. The window is built when it opens and
// destroyed when it closes, so what it shows for the moment (the Debug section, a term being
// typed) is gone when it opens again.
class SettingsWindow final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(const SettingsWindowEnvironment& environment);

    QTabWidget* tabs() const { return tabs_; }
    GeneralSettingsTab* generalTab() const { return general_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTabWidget* tabs_ = nullptr;
    GeneralSettingsTab* general_ = nullptr;
    PermissionsSettingsTab* permissions_ = nullptr;
};

// Opens the settings window, or brings the open one forward.
class SettingsWindowController {
public:
    explicit SettingsWindowController(SettingsWindowEnvironment environment);
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    void showWindow();
    // The open window; null while it is closed.
    SettingsWindow* window() const { return window_; }

private:
    SettingsWindowEnvironment environment_;
    QPointer<SettingsWindow> window_;
};

}  // namespace quonvera::ui
