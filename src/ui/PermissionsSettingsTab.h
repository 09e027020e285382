#pragma once

#include "presentation/PermissionsPanel.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace quonvera::ui {

// The Permissions tab: keyboard access (and why it is missing) and the microphone, each with a
// green or red mark and, while missing, a button to get it. Refreshed when the window appears.
class PermissionsSettingsTab final : public QWidget {
    Q_OBJECT
public:
    PermissionsSettingsTab(PermissionChecks checks, QWidget* parent = nullptr);

    void refresh();

private:
    void showStatus(const PermissionStatus& status);

    PermissionsPanel panel_;
    QLabel* keyboardMark_ = nullptr;
    QPushButton* openHelp_ = nullptr;
    QLabel* keyboardProblem_ = nullptr;
    QLabel* microphoneMark_ = nullptr;
    QPushButton* request_ = nullptr;
};

}  // namespace quonvera::ui
