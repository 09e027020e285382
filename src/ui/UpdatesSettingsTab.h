#pragma once

#include "models/Settings.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace quonvera::ui {

// The Updates tab: the two automatic-update settings and a manual check. Without an updater
// (`checkForUpdates` empty) it says updates are not configured, and the check says so too.
class UpdatesSettingsTab final : public QWidget {
    Q_OBJECT
public:
    UpdatesSettingsTab(std::shared_ptr<Settings> settings, std::function<void()> checkForUpdates,
                       QWidget* parent = nullptr);

private:
    void checkNow();

    std::shared_ptr<Settings> settings_;
    std::function<void()> checkForUpdates_;
};

}  // namespace quonvera::ui
