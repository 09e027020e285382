/*
 * Small builders that give every settings tab the same caption style, divider, labelled rows and
 * page margins. Each one returns a new widget or layout that the caller adds to its page.
 */
#include "ui/SettingsForm.h"

#include "ui/Style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quonvera::ui {

QLabel* makeCaption(const QString& text, QWidget* parent) {
    auto* caption = new QLabel(text, parent);
    caption->setFont(font(TextStyle::caption));
    caption->setWordWrap(true);
    // The palette is copied and changed only for WindowText, so the caption keeps the rest of the
    // current theme and only its text uses the secondary colour.
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, secondaryLabelColor());
    caption->setPalette(palette);
    return caption;
}

QWidget* makeDivider(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 8, 0, 8);
    auto* line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    return holder;
}

// The title label is created without a parent; adding the row to a page's layout gives it one.
// setBuddy lets the label's mnemonic focus the control, and stretch 1 gives the control all spare
// width.
QHBoxLayout* makeLabeledRow(const QString& label, QWidget* control) {
    auto* row = new QHBoxLayout;
    auto* title = new QLabel(label);
    title->setFont(font(TextStyle::body));
    title->setBuddy(control);
    row->addWidget(title);
    row->addWidget(control, 1);
    return row;
}

// 20 px at the sides, 16 px at the top and bottom, and 6 px between rows.
QVBoxLayout* makeFormPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(6);
    return layout;
}

}  // namespace quonvera::ui
