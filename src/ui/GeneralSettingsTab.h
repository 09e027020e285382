/*
 * Declares the General tab widget. It holds references to the window environment and its settings
 * rather than copies, caches the hotkey mode and config so either subscription can recompose the
 * caption, and keeps the widget pointers its callbacks update after construction. Qt widget
 * classes are only forward-declared here.
 */
#pragma once

#include "core/Subscription.h"
#include "presentation/GeneralSettingsTexts.h"
#include "presentation/LaunchAtLogin.h"
#include "ui/SettingsWindowEnvironment.h"

#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;

namespace quonvera::ui {

class HotkeyRecorderControl;

// The General tab: model, microphone, language, launch at login, streaming, the hotkey, the
// version line and, after five clicks on it, the Debug section.
class GeneralSettingsTab final : public QWidget {
    Q_OBJECT
public:
    GeneralSettingsTab(const SettingsWindowEnvironment& environment, QWidget* parent = nullptr);

    bool showsDebugSection() const;

private:
    void fillMicrophones(const std::vector<AudioDevice>& devices);
    void showHotkeyCaption(HotkeyMode mode, const HotkeyConfig& config);
    void versionClicked();
    void askToResetAllAppData();

    // A reference: the environment passed to the constructor must outlive the tab.
    const SettingsWindowEnvironment& environment_;
    Settings& settings_;
    LaunchAtLogin launchAtLogin_;
    VersionClicks versionClicks_;
    // One entry per microphone picker row, in row order.
    std::vector<MicrophoneChoice> microphones_;
    QComboBox* modelPicker_ = nullptr;
    QComboBox* microphonePicker_ = nullptr;
    QLineEdit* languageField_ = nullptr;
    QCheckBox* launchToggle_ = nullptr;
    QLabel* hotkeyCaption_ = nullptr;
    QWidget* debugSection_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    HotkeyMode hotkeyMode_;
    HotkeyConfig hotkeyConfig_;
    SubscriptionSet subscriptions_;
};

}  // namespace quonvera::ui
