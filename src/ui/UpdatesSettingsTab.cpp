/*
 * Builds the Updates settings page: two check boxes bound to Settings fields, and a button that
 * runs the supplied check. Each toggle writes its field and saves the settings at once. The second
 * box is enabled only while the first is ticked. When no check function is given, the row shows a
 * caption, and the button opens a notice instead. That notice is built per click and deleted on
 * close.
 */
#include "ui/UpdatesSettingsTab.h"

#include "ui/SettingsForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quonvera::ui {

UpdatesSettingsTab::UpdatesSettingsTab(std::shared_ptr<Settings> settings, std::function<void()> checkForUpdates,
                                       QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), checkForUpdates_(std::move(checkForUpdates)) {
    QVBoxLayout* form = makeFormPage(this);
    auto* check = new QCheckBox(QStringLiteral("Check for updates automatically"), this);
    check->setAccessibleName(check->text());
    check->setChecked(settings_->checkForUpdatesAutomatically.get());
    auto* download = new QCheckBox(QStringLiteral("Download updates automatically"), this);
    download->setAccessibleName(download->text());
    download->setChecked(settings_->downloadUpdatesAutomatically.get());
    // Starts in step with the first box; the toggled handler keeps it so afterwards. Disabling
    // never touches the stored value, so ticking the first box again brings the earlier choice
    // back.
    download->setEnabled(check->isChecked());
    connect(check, &QCheckBox::toggled, this, [this, download](bool on) {
        settings_->checkForUpdatesAutomatically = on;
        // Each change saves the whole settings immediately; this tab has no separate apply step.
        settings_->save();
        download->setEnabled(on);  // greyed out, keeping its value
    });
    connect(download, &QCheckBox::toggled, this, [this](bool on) {
        settings_->downloadUpdatesAutomatically = on;
        settings_->save();
    });
    form->addWidget(check);
    form->addWidget(download);
    form->addWidget(makeDivider(this));

    auto* row = new QHBoxLayout;
    auto* checkNow = new QPushButton(QStringLiteral("Check for Updates Now"), this);
    checkNow->setAccessibleName(checkNow->text());
    connect(checkNow, &QPushButton::clicked, this, &UpdatesSettingsTab::checkNow);
    row->addWidget(checkNow);
    row->addStretch(1);
    // This tests the same empty function that checkNow tests, so the caption is shown exactly when
    // the button falls back to the notice.
    if (!checkForUpdates_) {
        QLabel* notConfigured = makeCaption(QStringLiteral("Updates not configured"), this);
        notConfigured->setWordWrap(false);
        row->addWidget(notConfigured);
    }
    form->addLayout(row);
    form->addSpacing(8);
    form->addWidget(makeCaption(
        QStringLiteral("Quonvera will periodically check for updates and notify you when a new version is available."),
        this));
    form->addStretch(1);
}

void UpdatesSettingsTab::checkNow() {
    if (checkForUpdates_) {
        checkForUpdates_();
        return;
    }
    // The notice is parented to the tab and shown with open() rather than exec(). It is therefore
    // modal to its window without blocking the caller, and WA_DeleteOnClose frees it when
    // dismissed.
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Updates Not Configured"),
                                  QStringLiteral("Automatic updates are not yet configured for this development build. "
                                                 "This will be enabled in release builds."),
                                  QMessageBox::Ok, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

}  // namespace quonvera::ui
