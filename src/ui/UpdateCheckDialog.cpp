/*
 * Shows an update check from start to finish in one dialog. The constructor builds the widgets and
 * ends in the checking state, and showResult() later rewrites the same widgets for the outcome.
 * The Download button passes the stored URL to the callback and then accepts. The other button
 * rejects, and its label changes between Cancel, Later and OK. Both showChecking() and
 * showResult() end in present().
 */
#include "ui/UpdateCheckDialog.h"

#include "platform/ApplicationIdentity.h"
#include "presentation/UpdateCheckTexts.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quonvera::ui {

UpdateCheckDialog::UpdateCheckDialog(std::function<void(const std::string& url)> openDownload, QWidget* parent)
    : QDialog(parent), openDownload_(std::move(openDownload)) {
    setWindowTitle(QStringLiteral("Software Update"));
    setAccessibleName(QStringLiteral("Software Update"));
    setMinimumWidth(420);

    icon_ = new QLabel(this);
    icon_->setFixedSize(48, 48);
    icon_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    headline_ = new QLabel(this);
    headline_->setFont(ui::font(TextStyle::headline));
    headline_->setWordWrap(true);
    message_ = new QLabel(this);
    message_->setFont(ui::font(TextStyle::callout));
    message_->setWordWrap(true);
    notesTitle_ = new QLabel(QStringLiteral("Release Notes:"), this);
    notesTitle_->setFont(ui::font(TextStyle::callout, QFont::DemiBold));
    notes_ = new QPlainTextEdit(this);
    notes_->setReadOnly(true);
    notes_->setFont(ui::font(TextStyle::callout));
    notes_->setAccessibleName(QStringLiteral("Release Notes"));
    notes_->setMinimumHeight(120);

    download_ = new QPushButton(QStringLiteral("Download"), this);
    download_->setAccessibleName(QStringLiteral("Download"));
    close_ = new QPushButton(this);
    connect(download_, &QPushButton::clicked, this, [this] {
        // No call is made without a callback or a URL, but the dialog still closes.
        if (openDownload_ && !downloadUrl_.empty()) openDownload_(downloadUrl_);
        accept();
    });
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(headline_);
    texts->addWidget(message_);
    texts->addSpacing(4);
    texts->addWidget(notesTitle_);
    texts->addWidget(notes_, 1);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon_, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close_);
    buttons->addWidget(download_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    // The dialog starts in the checking state, and showChecking() also shows the dialog from
    // inside the constructor.
    showChecking();
}

void UpdateCheckDialog::showChecking() {
    const auto texts = checkingForUpdatesTexts();
    // Clearing the URL means no download address survives from an earlier result while a new check
    // runs.
    downloadUrl_.clear();
    icon_->setPixmap(symbol(QStringLiteral("arrow.triangle.2.circlepath"), 40, accentColor()));
    headline_->setText(QString::fromStdString(texts.headline));
    // While checking, only the headline and a Cancel button are visible.
    message_->setVisible(false);
    notesTitle_->setVisible(false);
    notes_->setVisible(false);
    download_->setVisible(false);
    close_->setText(QStringLiteral("Cancel"));
    close_->setAccessibleName(QStringLiteral("Cancel"));
    present();
}

void UpdateCheckDialog::showResult(const UpdateCheckResult& result) {
    const auto texts = updateCheckTexts(result);
    // The URL is taken from the result's update only when the texts offer a download; otherwise it
    // stays empty.
    downloadUrl_ = texts.offersDownload ? result.update->downloadUrl : std::string();
    const bool failed = result.kind == UpdateCheckResult::Kind::failed;
    // A failed check shows the orange warning, an available download the accent arrow, and any
    // other result the green check mark.
    icon_->setPixmap(failed ? symbol(QStringLiteral("exclamationmark.triangle.fill"), 40, colors::orange)
                     : texts.offersDownload ? symbol(QStringLiteral("arrow.down.circle.fill"), 40, accentColor())
                                            : symbol(QStringLiteral("checkmark.circle.fill"), 40, colors::green));
    headline_->setText(QString::fromStdString(texts.headline));
    message_->setText(QString::fromStdString(texts.message));
    message_->setVisible(true);
    notes_->setPlainText(QString::fromStdString(texts.releaseNotes));
    // The notes title and box are hidden together when there are no release notes.
    notesTitle_->setVisible(!texts.releaseNotes.empty());
    notes_->setVisible(!texts.releaseNotes.empty());
    download_->setVisible(texts.offersDownload);
    const QString closeText = texts.offersDownload ? QStringLiteral("Later") : QStringLiteral("OK");
    close_->setText(closeText);
    close_->setAccessibleName(closeText);
    (texts.offersDownload ? download_ : close_)->setDefault(true);
    // Which widgets are visible changes here, so the dialog is resized to fit the new content.
    adjustSize();
    present();
}

void UpdateCheckDialog::present() {
    // raise() and activateWindow() bring the dialog to the front even when it is already visible.
    show();
    raise();
    activateWindow();
}

}  // namespace quonvera::ui
