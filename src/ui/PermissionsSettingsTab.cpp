/*
 * Builds the Permissions tab as two rows, keyboard access and microphone, each a coloured mark, a
 * title and an action button, followed by explanatory captions. PermissionsPanel owns the checks.
 * showStatus is the single place that turns its status into marks, visibility and the problem
 * text, and it runs after construction, after refresh() and after a microphone request answers.
 */
#include "ui/PermissionsSettingsTab.h"

#include "ui/SettingsForm.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quonvera::ui {
namespace {

constexpr int kMarkSize = 16;

// Lays out mark, title, stretch and button in one row added to the form. The button's accessible
// name is copied from its text at this moment, so later text changes do not follow. Only the empty
// mark is returned, for setMark to paint.
QLabel* addPermissionRow(QVBoxLayout* form, const QString& title, QPushButton* button, QWidget* parent) {
    auto* row = new QHBoxLayout;
    auto* mark = new QLabel(parent);
    mark->setFixedSize(kMarkSize, kMarkSize);
    row->addWidget(mark);
    auto* label = new QLabel(title, parent);
    label->setFont(ui::font(TextStyle::body));
    row->addWidget(label);
    row->addStretch(1);
    button->setAccessibleName(button->text());
    row->addWidget(button);
    form->addLayout(row);
    return mark;
}

// A green check and "Granted" when granted, a red cross and "Not granted" otherwise, so screen
// readers hear the same state the colour shows.
void setMark(QLabel* mark, bool granted) {
    mark->setPixmap(granted ? symbol(QStringLiteral("checkmark.circle.fill"), kMarkSize, colors::green)
                            : symbol(QStringLiteral("xmark.circle.fill"), kMarkSize, colors::red));
    mark->setAccessibleName(granted ? QStringLiteral("Granted") : QStringLiteral("Not granted"));
}

}  // namespace

PermissionsSettingsTab::PermissionsSettingsTab(PermissionChecks checks, QWidget* parent)
    : QWidget(parent), panel_(std::move(checks)) {
    // All widgets must exist before the showStatus call at the end, which dereferences every
    // member pointer.
    QVBoxLayout* form = makeFormPage(this);
    openHelp_ = new QPushButton(QStringLiteral("Open Help"), this);
    connect(openHelp_, &QPushButton::clicked, this, [this] { panel_.openKeyboardAccessHelp(); });
    keyboardMark_ = addPermissionRow(form, QStringLiteral("Keyboard Access"), openHelp_, this);
    keyboardProblem_ = makeCaption(QString(), this);
    // The problem text comes from the panel and is shown literally, never interpreted as rich
    // text.
    keyboardProblem_->setTextFormat(Qt::PlainText);
    form->addWidget(keyboardProblem_);

    request_ = new QPushButton(QStringLiteral("Request"), this);
    connect(request_, &QPushButton::clicked, this, [this] {
        // The status is shown again only when the request's callback runs, so the mark changes
        // after the panel's answer rather than on the click.
        panel_.requestMicrophone([this] { showStatus(panel_.status()); });
    });
    microphoneMark_ = addPermissionRow(form, QStringLiteral("Microphone"), request_, this);

    form->addSpacing(8);
    form->addWidget(makeCaption(QStringLiteral("Keyboard access is required for global hotkeys and text insertion."), this));
    form->addWidget(makeCaption(QStringLiteral("Microphone permission is required for voice recording."), this));
    form->addStretch(1);
    showStatus(panel_.status());
}

void PermissionsSettingsTab::refresh() {
    panel_.refresh();
    showStatus(panel_.status());
}

// The buttons show only while their permission is missing. The keyboard problem is read from the
// panel, not from status, and its caption is hidden whenever there is none.
void PermissionsSettingsTab::showStatus(const PermissionStatus& status) {
    setMark(keyboardMark_, status.accessibility);
    openHelp_->setVisible(!status.accessibility);
    const auto& problem = panel_.keyboardAccessProblem();
    keyboardProblem_->setText(problem ? QString::fromStdString(*problem) : QString());
    keyboardProblem_->setVisible(problem.has_value());
    setMark(microphoneMark_, status.microphone);
    request_->setVisible(!status.microphone);
}

}  // namespace quonvera::ui
