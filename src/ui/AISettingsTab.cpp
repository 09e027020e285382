/*
 * Builds the AI settings page: two toggles that write straight to Settings, and a custom
 * vocabulary editor. Terms change only through addVocabularyTerm and removeVocabularyTerm. The
 * page never edits its chips directly; showTerms rebuilds them whenever the subscribed
 * aiCustomVocabulary changes. fitChipArea sizes the scroll area from the flow layout's height at
 * the current width and reruns on each resize.
 */
#include "ui/AISettingsTab.h"

#include "presentation/CustomVocabulary.h"
#include "ui/FlowLayout.h"
#include "ui/SettingsForm.h"
#include "ui/Style.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quonvera::ui {
namespace {

constexpr int kChipAreaMaximumHeight = 80;

QCheckBox* makeToggle(const QString& title, Published<bool>& field, Settings& settings, QWidget* parent) {
    auto* toggle = new QCheckBox(title, parent);
    toggle->setAccessibleName(title);
    toggle->setChecked(field.get());
    // Each toggle assigns the published field and saves all settings at once. The parent as
    // context ends the connection when the page goes.
    QObject::connect(toggle, &QCheckBox::toggled, parent, [&field, &settings](bool on) {
        field = on;
        settings.save();
    });
    return toggle;
}

// One term with a button that removes it.
QWidget* makeChip(const QString& term, const std::function<void()>& remove, QWidget* parent) {
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("VocabularyChip"));
    // The selector names the chip's object name, so the background does not spread to the label
    // and button inside it.
    chip->setStyleSheet(QStringLiteral("#VocabularyChip { background: %1; border-radius: 4px; }")
                            .arg(withAlpha(secondaryLabelColor(), 0.2).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    auto* label = new QLabel(term, chip);
    label->setFont(ui::font(TextStyle::caption));
    // Plain text keeps a term such as "<b>" from being read as markup.
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    auto* button = new QToolButton(chip);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(QStringLiteral("xmark"), secondaryLabelColor()));
    button->setIconSize(QSize(8, 8));
    button->setFixedSize(12, 12);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    button->setAccessibleName(QStringLiteral("Remove %1").arg(term));
    // The chip as context means the removal runs only while this chip exists.
    QObject::connect(button, &QToolButton::clicked, chip, remove);
    row->addWidget(button);
    return chip;
}

}  // namespace

AISettingsTab::AISettingsTab(std::shared_ptr<Settings> settings, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)) {
    QVBoxLayout* form = makeFormPage(this);
    Settings& s = *settings_;
    form->addWidget(makeToggle(QStringLiteral("Auto-format transcriptions"), s.aiAutoFormat, s, this));
    form->addWidget(makeCaption(QStringLiteral("Automatically fix punctuation, capitalization, and paragraph breaks."), this));
    form->addWidget(makeToggle(QStringLiteral("Smart corrections"), s.aiSmartCorrections, s, this));
    form->addWidget(makeCaption(QStringLiteral("Fix technical terms, proper nouns, and common transcription errors."), this));
    form->addWidget(makeDivider(this));

    auto* vocabulary = new QVBoxLayout;
    vocabulary->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Custom Vocabulary"), this);
    title->setFont(ui::font(TextStyle::body, QFont::Medium));
    vocabulary->addWidget(title);
    vocabulary->addWidget(makeCaption(QStringLiteral("Add domain-specific terms for better accuracy."), this));
    auto* addRow = new QHBoxLayout;
    termField_ = new QLineEdit(this);
    termField_->setPlaceholderText(QStringLiteral("Add term..."));
    termField_->setAccessibleName(QStringLiteral("Add term"));
    addButton_ = new QPushButton(QStringLiteral("Add"), this);
    addButton_->setAccessibleName(QStringLiteral("Add"));
    // Disabled until canAddTerm accepts the text, which is rechecked on every edit.
    addButton_->setEnabled(false);
    connect(termField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { addButton_->setEnabled(canAddTerm(text.toStdString())); });
    connect(termField_, &QLineEdit::returnPressed, this, &AISettingsTab::addTerm);
    connect(addButton_, &QPushButton::clicked, this, &AISettingsTab::addTerm);
    addRow->addWidget(termField_, 1);
    addRow->addWidget(addButton_);
    vocabulary->addLayout(addRow);

    chipArea_ = new QScrollArea(this);
    chipArea_->setFrameShape(QFrame::NoFrame);
    chipArea_->setWidgetResizable(true);
    chipArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipArea_->setMaximumHeight(kChipAreaMaximumHeight);
    chipArea_->setAccessibleName(QStringLiteral("Custom Vocabulary"));
    vocabulary->addWidget(chipArea_);
    form->addLayout(vocabulary);
    form->addStretch(1);

    // Every vocabulary change, including those made on this page, rebuilds the chips.
    subscriptions_.push_back(
        settings_->aiCustomVocabulary.subscribe([this](const std::vector<std::string>& terms) { showTerms(terms); }));
}

void AISettingsTab::addTerm() {
    // Return arrives here even while the button is disabled, and this makes it do nothing then.
    if (!addButton_->isEnabled()) return;
    // The field is cleared only when the term was accepted; the chips update through the
    // subscription.
    if (addVocabularyTerm(*settings_, termField_->text().toStdString())) termField_->clear();
}

void AISettingsTab::showTerms(const std::vector<std::string>& terms) {
    // An empty list hides the scroll area instead of leaving a blank strip.
    chipArea_->setVisible(!terms.empty());
    // The old chips may be the sender of this change (a remove button): delete them later.
    if (chips_) chips_->deleteLater();
    chips_ = new QWidget;
    flow_ = new FlowLayout(chips_, 6);
    for (const std::string& term : terms) {
        flow_->addWidget(makeChip(QString::fromStdString(term), [this, term] { removeVocabularyTerm(*settings_, term); },
                                 chips_));
    }
    // Taken out first, since setWidget deletes the widget it replaces at once, before the
    // deleteLater above takes effect.
    chipArea_->takeWidget();
    chipArea_->setWidget(chips_);
    fitChipArea();
}

// As high as the chips need at the current width, at most kChipAreaMaximumHeight (then it
// scrolls).
void AISettingsTab::fitChipArea() {
    if (!flow_) return;
    // Before the scroll area is laid out its width is 0, so the tab's width less 40 is used.
    const int width = chipArea_->width() > 0 ? chipArea_->width() : this->width() - 40;
    // For example, chips needing 120 pixels at this width get 80 and a vertical scroll bar. The
    // lower bound of 1 keeps the height positive.
    chipArea_->setFixedHeight(std::clamp(flow_->heightForWidth(width), 1, kChipAreaMaximumHeight));
}

void AISettingsTab::resizeEvent(QResizeEvent* event) {
    // Wrapping depends on width, so each resize refits the height.
    QWidget::resizeEvent(event);
    fitChipArea();
}

}  // namespace quonvera::ui
