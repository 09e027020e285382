#pragma once

// Finding and pressing controls the way a screen reader does: by accessible name, through
// the accessibility interface, among the controls the user can see.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>

namespace quonvera::ui::test {

template <typename Widget = QAbstractButton>
Widget* visibleNamed(QWidget& root, const QString& name) {
    for (auto* widget : root.findChildren<Widget*>())
        if (widget->accessibleName() == name && widget->isVisibleTo(&root)) return widget;
    return nullptr;
}

// Presses the visible, enabled button called `name`; false when there is none.
inline bool press(QWidget& root, const QString& name) {
    auto* button = visibleNamed(root, name);
    if (!button || !button->isEnabled()) return false;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    if (!accessible || !accessible->actionInterface()) return false;
    // A push button answers with an animated click, which lands a moment later.
    bool clicked = false;
    const auto connection = QObject::connect(button, &QAbstractButton::clicked, [&clicked] { clicked = true; });
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QElapsedTimer waited;
    waited.start();
    while (!clicked && waited.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    QObject::disconnect(connection);
    QApplication::processEvents();
    return clicked;
}

template <typename Widget>
int countVisible(QWidget& root, const QString& objectName) {
    int count = 0;
    for (auto* widget : root.findChildren<Widget*>(objectName))
        if (widget->isVisibleTo(&root)) ++count;
    return count;
}

// With QUONVERA_SCREENSHOT_DIR set, saves what the window shows as <name>.png there.
inline void saveScreenshot(QWidget& window, const QString& name) {
    const char* folder = std::getenv("QUONVERA_SCREENSHOT_DIR");
    if (!folder) return;
    QDir().mkpath(folder);
    QApplication::processEvents();
    window.grab().save(QDir(folder).filePath(name + ".png"));
}

}  // namespace quonvera::ui::test
