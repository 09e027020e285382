/*
 * Builds the General settings page inside a scroll area and wires each control straight to
 * Settings: a user change writes the field and saves at once. The microphone list is rebuilt
 * whenever the device source publishes a new list. The hotkey caption is recomposed from cached
 * copies of the mode and config whenever either one changes. Clicks on the version line are
 * counted by versionClicks_ and can reveal a hidden Debug section, whose reset-all button goes
 * through a confirmation alert.
 */
#include "ui/GeneralSettingsTab.h"

#include "presentation/DebugActions.h"
#include "ui/HotkeyRecorderControl.h"
#include "ui/SettingsForm.h"
#include "ui/Style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace quonvera::ui {
namespace {

// Item data role that carries the right-hand detail text of a picker row; the delegate reads it
// back, and rows without it draw as usual.
constexpr int kDetailRole = Qt::UserRole + 1;

// Picker rows with a second text on the right in the caption style (the model's size).
class DetailItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the standard row first, then the detail over it, right-aligned 8 pixels in from the
    // row's right edge. While the row is selected the detail takes the highlighted text colour, so
    // it stays readable on the selection.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QString detail = index.data(kDetailRole).toString();
        if (detail.isEmpty()) return;
        painter->save();
        painter->setFont(ui::font(TextStyle::caption));
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : secondaryLabelColor());
        painter->drawText(option.rect.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, detail);
        painter->restore();
    }

    // Widens the row by the detail's caption-font width plus 24 pixels, so the right-aligned
    // detail has room beside the name; rows without detail keep the standard size.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QString detail = index.data(kDetailRole).toString();
        if (!detail.isEmpty()) size.rwidth() += QFontMetrics(font(TextStyle::caption)).horizontalAdvance(detail) + 24;
        return size;
    }
};

}  // namespace

// Keeps references to the environment and its settings, so both must outlive the tab. The current
// hotkey mode and config are copied here so the caption can be composed when only one of them
// later changes.
GeneralSettingsTab::GeneralSettingsTab(const SettingsWindowEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment), settings_(*environment.settings),
      launchAtLogin_(*environment.settings, *environment.loginItem), hotkeyMode_(settings_.hotkeyMode.get()),
      hotkeyConfig_(settings_.hotkeyConfig.get()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width and only scrolls vertically; scroll_ is kept for
    // bringing the Debug section into view.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    scroll->setWidget(page);
    scroll_ = scroll;
    QVBoxLayout* form = makeFormPage(page);

    // Whisper model
    modelPicker_ = new QComboBox(page);
    modelPicker_->setAccessibleName(QStringLiteral("Whisper Model"));
    modelPicker_->setItemDelegate(new DetailItemDelegate(modelPicker_));
    for (const WhisperModelRow& row : whisperModelRows(environment.localModelsInBuild, environment.downloadSizeText)) {
        // Each item stores its WhisperModel as an int, which the activated handler converts back.
        modelPicker_->addItem(QString::fromStdString(row.name), static_cast<int>(row.model));
        modelPicker_->setItemData(modelPicker_->count() - 1, QString::fromStdString(row.detail), kDetailRole);
    }
    // findData gives -1 when the saved model has no row, leaving the picker without a selection.
    modelPicker_->setCurrentIndex(modelPicker_->findData(static_cast<int>(settings_.whisperModel.get())));
    // Without local models the choice is shown and kept, but cannot be changed to no effect.
    modelPicker_->setEnabled(environment.localModelsInBuild);
    // activated fires only for user choices, so setting the index above saves nothing.
    connect(modelPicker_, &QComboBox::activated, this, [this](int index) {
        settings_.whisperModel = static_cast<WhisperModel>(modelPicker_->itemData(index).toInt());
        settings_.save();
    });
    form->addLayout(makeLabeledRow(QStringLiteral("Whisper Model:"), modelPicker_));
    form->addWidget(makeCaption(QString::fromStdString(whisperModelCaption(environment.localModelsInBuild)), page));

    // Microphone, following device changes
    microphonePicker_ = new QComboBox(page);
    microphonePicker_->setAccessibleName(QStringLiteral("Microphone"));
    connect(microphonePicker_, &QComboBox::activated, this, [this](int index) {
        // The picker's rows are built one per entry of microphones_, so the index maps directly;
        // -1 or an index past the list is ignored.
        if (index < 0 || static_cast<std::size_t>(index) >= microphones_.size()) return;
        settings_.selectedMicrophoneID = microphones_[static_cast<std::size_t>(index)].uid;
        settings_.save();
    });
    form->addLayout(makeLabeledRow(QStringLiteral("Microphone:"), microphonePicker_));
    if (environment.inputDevices) {
        subscriptions_.push_back(
            environment.inputDevices->subscribe([this](const std::vector<AudioDevice>& devices) { fillMicrophones(devices); }));
    } else {
        // Without a device source the list is filled once, from no devices.
        fillMicrophones({});
    }

    // Language
    languageField_ = new QLineEdit(QString::fromStdString(settings_.language.get()), page);
    languageField_->setAccessibleName(QStringLiteral("Language"));
    languageField_->setMaximumWidth(100);
    // textEdited, unlike textChanged, skips programmatic changes; every keystroke is written and
    // saved as typed, with no checking here.
    connect(languageField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        settings_.language = text.toStdString();
        settings_.save();
    });
    auto* languageRow = makeLabeledRow(QStringLiteral("Language:"), languageField_);
    // The item at index 1 loses its stretch and a trailing stretch is added, so the spare width
    // goes to the end of the row.
    languageRow->setStretch(1, 0);
    languageRow->addStretch(1);
    form->addLayout(languageRow);

    // Launch at login: shows whether the autostart entry is in place
    launchToggle_ = new QCheckBox(QStringLiteral("Launch at Login"), page);
    launchToggle_->setAccessibleName(QStringLiteral("Launch at Login"));
    launchToggle_->setChecked(launchAtLogin_.refresh());
    connect(launchToggle_, &QCheckBox::clicked, this, [this](bool on) {
        // set returns the state that is in place afterwards; if that differs from the request, the
        // box is put back to match it. setChecked does not emit clicked, so this does not loop.
        const bool shown = launchAtLogin_.set(on);
        if (shown != on) launchToggle_->setChecked(shown);
    });
    form->addWidget(launchToggle_);

    form->addWidget(makeDivider(page));

    // Streaming
    auto* streaming = new QCheckBox(QStringLiteral("Streaming Transcription"), page);
    streaming->setAccessibleName(QStringLiteral("Streaming Transcription"));
    streaming->setChecked(settings_.streamingTranscription.get());
    // Connected after setChecked, so the initial state does not trigger a save; later toggles,
    // programmatic ones included, do.
    connect(streaming, &QCheckBox::toggled, this, [this](bool on) {
        settings_.streamingTranscription = on;
        settings_.save();
    });
    form->addWidget(streaming);
    form->addWidget(
        makeCaption(QStringLiteral("Text appears in real-time as you speak. Press Escape to undo. Requires local model."), page));

    form->addWidget(makeDivider(page));

    // Hotkey
    auto* recorder = new HotkeyRecorderControl(environment.settings, environment.fnKeyName, page);
    auto* hotkeyRow = new QHBoxLayout;
    auto* hotkeyTitle = new QLabel(QStringLiteral("Record Hotkey:"), page);
    hotkeyTitle->setFont(ui::font(TextStyle::body));
    hotkeyRow->addWidget(hotkeyTitle);
    hotkeyRow->addStretch(1);
    hotkeyRow->addWidget(recorder);
    form->addLayout(hotkeyRow);
    hotkeyCaption_ = makeCaption(QString(), page);
    form->addWidget(hotkeyCaption_);
    // Each callback updates its cached half and recomposes the caption from both halves.
    subscriptions_.push_back(settings_.hotkeyMode.subscribe([this](const HotkeyMode& mode) {
        hotkeyMode_ = mode;
        showHotkeyCaption(hotkeyMode_, hotkeyConfig_);
    }));
    subscriptions_.push_back(settings_.hotkeyConfig.subscribe([this](const HotkeyConfig& config) {
        hotkeyConfig_ = config;
        showHotkeyCaption(hotkeyMode_, hotkeyConfig_);
    }));

    form->addWidget(makeDivider(page));

    // Version line; the fifth click shows the Debug section
    auto* version = new QPushButton(QString::fromStdString(versionLine(environment.version, environment.build)), page);
    version->setAccessibleName(QStringLiteral("Version"));
    version->setFlat(true);
    version->setFocusPolicy(Qt::NoFocus);
    version->setFont(ui::font(TextStyle::caption));
    version->setCursor(Qt::ArrowCursor);
    // Flat, unfocusable, with an arrow cursor and caption styling, the button reads as plain text
    // while it still emits clicked.
    version->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: %1; }").arg(secondaryLabelColor().name(QColor::HexArgb)));
    connect(version, &QPushButton::clicked, this, &GeneralSettingsTab::versionClicked);
    form->addWidget(version, 0, Qt::AlignHCenter);

    // Built now but hidden until versionClicked shows it.
    debugSection_ = new QWidget(page);
    auto* debug = new QVBoxLayout(debugSection_);
    debug->setContentsMargins(0, 0, 0, 0);
    debug->setSpacing(8);
    debug->addWidget(makeDivider(debugSection_));
    auto* debugTitle = new QLabel(QStringLiteral("Debug"), debugSection_);
    debugTitle->setFont(ui::font(TextStyle::headline));
    debugTitle->setStyleSheet(QStringLiteral("color: %1;").arg(colors::orange.name()));
    debug->addWidget(debugTitle);
    auto* resetFirst = new QPushButton(QStringLiteral("Reset First Launch"), debugSection_);
    resetFirst->setAccessibleName(QStringLiteral("Reset First Launch"));
    connect(resetFirst, &QPushButton::clicked, this, [this] { resetFirstLaunch(settings_); });
    debug->addWidget(resetFirst, 0, Qt::AlignLeft);
    auto* resetAll = new QPushButton(QStringLiteral("Reset All App Data"), debugSection_);
    resetAll->setAccessibleName(QStringLiteral("Reset All App Data"));
    resetAll->setStyleSheet(QStringLiteral("color: %1;").arg(colors::red.name()));
    connect(resetAll, &QPushButton::clicked, this, &GeneralSettingsTab::askToResetAllAppData);
    debug->addWidget(resetAll, 0, Qt::AlignLeft);
    debugSection_->hide();
    form->addWidget(debugSection_);
    // Pushes the rows to the top of the page.
    form->addStretch(1);
}

bool GeneralSettingsTab::showsDebugSection() const { return versionClicks_.showsDebugSection(); }

// Rebuilds the choices and the rows in the same order, then selects the row of the saved
// microphone ID, or none (-1) when it is not in the list. clear and setCurrentIndex do not emit
// activated, so refilling never changes the saved choice.
void GeneralSettingsTab::fillMicrophones(const std::vector<AudioDevice>& devices) {
    microphones_ = microphoneChoices(devices);
    microphonePicker_->clear();
    for (const MicrophoneChoice& choice : microphones_) microphonePicker_->addItem(QString::fromStdString(choice.name));
    const auto row = selectedMicrophoneRow(microphones_, settings_.selectedMicrophoneID.get());
    microphonePicker_->setCurrentIndex(row ? static_cast<int>(*row) : -1);
}

// The caption text comes from hotkeyCaption, given the environment's name for the fn key.
void GeneralSettingsTab::showHotkeyCaption(HotkeyMode mode, const HotkeyConfig& config) {
    hotkeyCaption_->setText(QString::fromStdString(hotkeyCaption(mode, config, environment_.fnKeyName)));
}

// Returns early until click() returns true, and also once the section already shows, so further
// clicks do nothing.
void GeneralSettingsTab::versionClicked() {
    if (!versionClicks_.click() || debugSection_->isVisible()) return;
    debugSection_->show();
    // The section is below the fold of the fixed-size window: bring it into view once laid out.
    QTimer::singleShot(0, this, [this] { scroll_->ensureWidgetVisible(debugSection_, 0, 0); });
}

// The alert is heap-allocated and deleted on close; open() shows it window-modal and returns at
// once, so the reset runs later, from the Reset button's click. Cancel is the default button, so
// Enter does not reset. When no quit callback is set, an empty one is passed instead.
void GeneralSettingsTab::askToResetAllAppData() {
    auto* alert = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kResetAllAppDataTitle),
                                  QString::fromUtf8(kResetAllAppDataMessage), QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("ResetAllAppDataAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    QPushButton* reset = alert->addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
    reset->setAccessibleName(QStringLiteral("Reset"));
    alert->setDefaultButton(cancel);
    connect(reset, &QPushButton::clicked, this, [this] {
        resetAllAppData(*environment_.userDefaults, *environment_.loginItem, settings_,
                        environment_.quitApplication ? environment_.quitApplication : [] {});
    });
    alert->open();
}

}  // namespace quonvera::ui
