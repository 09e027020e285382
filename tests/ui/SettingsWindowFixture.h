#pragma once

#include "core/Published.h"
#include "models/Settings.h"
#include "support/QtEventLoop.h"
#include "support/fakes/FakeLoginItem.h"
#include "support/fakes/InMemoryUserDefaults.h"
#include "ui/SettingsWindowController.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quonvera::ui::test {

// The widget under `root` that screen readers know by `name`; null when there is none or it is
// hidden.
template <typename Widget = QWidget>
Widget* findByAccessibleName(QWidget* root, const QString& name) {
    if (!root) return nullptr;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->accessibleName() == name && widget->isVisibleTo(root))
            if (auto* typed = qobject_cast<Widget*>(widget)) return typed;
    }
    return nullptr;
}

// Presses the control named `name` through its accessibility interface, as a screen reader
// (or a click) would. False when there is no such control or it cannot be pressed.
inline bool pressAccessible(QWidget* root, const QString& name) {
    QWidget* widget = findByAccessibleName(root, name);
    if (!widget || !widget->isEnabled()) return false;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (!accessible || !accessible->actionInterface()) return false;
    const QStringList actions = accessible->actionInterface()->actionNames();
    const QString action = actions.contains(QAccessibleActionInterface::pressAction())
                               ? QAccessibleActionInterface::pressAction()
                               : QAccessibleActionInterface::toggleAction();
    if (!actions.contains(action)) return false;
    accessible->actionInterface()->doAction(action);
    // A pressed button shows itself pressed for a moment before it clicks (animateClick).
    quonvera::test::pumpQtEventsFor(std::chrono::milliseconds(150));
    return true;
}

// A settings window over in-memory settings, a stand-in autostart entry and permissions the
// test sets.
class SettingsWindowFixture : public ::testing::Test {
protected:
    SettingsWindowFixture() {
        environment.settings = settings;
        environment.userDefaults = &defaults;
        environment.loginItem = &loginItem;
        environment.inputDevices = &devices;
        environment.permissions = PermissionChecks{
            [this] { return PermissionStatus{keyboardAccess, soundServerAnswers}; },
            [this] { return keyboardAccess ? std::nullopt : keyboardProblem; },
            [this] { ++helpOpened; },
            [this](std::function<void(bool)> answer) { answer(true); },
        };
        environment.downloadSizeText = [](WhisperModel model) {
            return model == WhisperModel::tiny ? std::string_view("~75 MB") : std::string_view("~1.6 GB");
        };
        environment.version = "0.1.0";
        environment.build = "7";
        environment.quitApplication = [this] { ++quits; };
    }

    ~SettingsWindowFixture() override { controller.reset(); }

    SettingsWindow* open() {
        if (!controller) controller = std::make_unique<SettingsWindowController>(environment);
        controller->showWindow();
        pumpEvents();
        return controller->window();
    }

    void closeWindow() {
        if (controller && controller->window()) controller->window()->close();
        pumpEvents();
    }

    static void pumpEvents() { quonvera::test::pumpQtEventsFor(std::chrono::milliseconds(30)); }

    std::string stored() { return defaults.stringForKey(Settings::kUserDefaultsKey).value_or(""); }
    bool storedHas(const std::string& member) { return stored().find(member) != std::string::npos; }

    InMemoryUserDefaults defaults;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(defaults);
    FakeLoginItem loginItem;
    Published<std::vector<AudioDevice>> devices{std::vector<AudioDevice>{}};
    bool keyboardAccess = true;
    bool soundServerAnswers = true;
    std::optional<std::string> keyboardProblem;
    int helpOpened = 0;
    int quits = 0;
    SettingsWindowEnvironment environment;
    std::unique_ptr<SettingsWindowController> controller;
};

}  // namespace quonvera::ui::test
