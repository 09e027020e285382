/*
 * Builds the dashboard as a scrolling column of titled boxes and keeps them in step with a
 * DashboardPresenter. The constructor creates every widget, registers refresh as the presenter's
 * change callback and fills everything once. The destructor clears that callback. refresh rewrites
 * the status, the Copy Last button and the microphone label on every call. refreshRecent compares
 * the rows and hint against the last ones shown and rebuilds its box only when they differ. Show
 * and hide events pass the view's visibility on to the presenter.
 */
#include "ui/DashboardView.h"

#include "ui/Style.h"
#include "ui/WindowParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace quonvera::ui {
namespace {

// The final return handles a value outside the six listed enumerators, such as one cast from an
// integer, and falls back to gray.
QColor tintColor(StatusTint tint) {
    switch (tint) {
    case StatusTint::green: return colors::green;
    case StatusTint::red: return colors::red;
    case StatusTint::blue: return colors::blue;
    case StatusTint::purple: return colors::purple;
    case StatusTint::orange: return colors::orange;
    case StatusTint::gray: return colors::gray;
    }
    return colors::gray;
}

// A label that keeps to one line and ends in "..." when its text is wider than it is.
class OneLineLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of zero lets a layout squeeze the label narrower than its text. The height
    // stays the plain label's, so the row keeps room for one line.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // The text is elided against the current contents rect on each paint. Narrowing the window
        // shortens what is drawn while text() still holds the whole string.
        const QString elided = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, elided);
    }
};

// A titled box: the label (symbol and text) above a softly filled rounded panel.
QWidget* groupBox(const QString& title, const QString& symbolName, QWidget* content) {
    auto* box = new QWidget;
    box->setAccessibleName(title);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(symbolTextRow(symbolName, title, ui::font(TextStyle::headline), labelColor()), 0, Qt::AlignLeft);
    auto* panel = new QFrame;
    panel->setObjectName("groupPanel");
    // The fill is the label colour at 5% alpha, written as #AARRGGBB so the stylesheet keeps the
    // transparency. The object-name selector keeps the rule from applying to the widgets inside
    // the panel.
    panel->setStyleSheet(QStringLiteral("#groupPanel { background: %1; border-radius: 8px; }")
                             .arg(withAlpha(labelColor(), 0.05).name(QColor::HexArgb)));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(12, 12, 12, 12);
    panelLayout->addWidget(content);
    layout->addWidget(panel);
    return box;
}

QToolButton* quickAction(const QString& text, const QString& symbolName) {
    auto* button = new QToolButton;
    button->setText(text);
    button->setAccessibleName(text);
    QIcon icon = symbolIcon(symbolName, labelColor());
    // Adds pixmaps for the disabled state at 17 px and at twice that, drawn in the secondary
    // colour. A disabled button such as Copy Last therefore shows its symbol in that colour.
    for (int size : {17, 34}) icon.addPixmap(ui::symbol(symbolName, size, secondaryLabelColor()), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(17, 17));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFont(ui::font(TextStyle::caption));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(52);
    return button;
}

}  // namespace

DashboardView::DashboardView(std::unique_ptr<DashboardPresenter> presenter, DashboardActions actions, QWidget* parent)
    : QScrollArea(parent), presenter_(std::move(presenter)), actions_(std::move(actions)) {
    setAccessibleName("Dashboard");
    // Being resizable makes the column track the viewport width. With the horizontal bar always
    // off, the content has to fit across and only vertical scrolling remains.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(24);
    layout->addWidget(groupBox("Status", "waveform", makeStatus()));
    layout->addWidget(groupBox("Quick Actions", "bolt", makeQuickActions()));
    layout->addWidget(groupBox("Microphone", "mic", makeMicrophone()));
    // recent_ and its layout are kept as members because refreshRecent empties and refills this
    // layout later. The other boxes are built only once.
    recent_ = new QWidget;
    recentLayout_ = new QVBoxLayout(recent_);
    recentLayout_->setContentsMargins(0, 0, 0, 0);
    recentLayout_->setSpacing(8);
    layout->addWidget(groupBox("Recent Transcripts", "text.bubble", recent_));
    layout->addStretch(1);
    setWidget(column);

    // This must come after every make* call, because refresh dereferences statusIcon_, copyLast_
    // and the other labels, which stay null until those builders have run.
    presenter_->setOnChange([this] { refresh(); });
    refresh();
}

// Clears the callback before presenter_ is destroyed with the members, so no notification can
// reach refresh on a view that is being torn down.
DashboardView::~DashboardView() { presenter_->setOnChange(nullptr); }

QWidget* DashboardView::makeStatus() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    statusIcon_ = new QLabel;
    layout->addWidget(statusIcon_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    statusTitle_ = textLabel({}, ui::font(TextStyle::headline), labelColor(), Qt::AlignLeft, true);
    statusTitle_->setAccessibleName("Status");
    statusDetail_ = textLabel({}, ui::font(TextStyle::caption), secondaryLabelColor(), Qt::AlignLeft, true);
    texts->addWidget(statusTitle_);
    texts->addWidget(statusDetail_);
    layout->addLayout(texts, 1);
    return row;
}

QWidget* DashboardView::makeQuickActions() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    copyLast_ = quickAction("Copy Last", "doc.on.clipboard");
    // Whether Copy Last is enabled is decided in refresh from canCopyLast, not here.
    connect(copyLast_, &QToolButton::clicked, this, [this] { presenter_->copyLast(); });
    auto* history = quickAction("History", "clock");
    connect(history, &QToolButton::clicked, this, [this] {
        // Either action may be left empty. Testing it first makes the button do nothing instead of
        // calling an empty std::function, which would throw.
        if (actions_.showHistoryWindow) actions_.showHistoryWindow();
    });
    auto* settings = quickAction("Settings", "gear");
    connect(settings, &QToolButton::clicked, this, [this] {
        if (actions_.showSettings) actions_.showSettings();
    });
    // A stretch of 1 for each button splits the row's width equally among the three.
    for (auto* button : {copyLast_, history, settings}) layout->addWidget(button, 1);
    return row;
}

QWidget* DashboardView::makeMicrophone() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(symbolLabel("mic.fill", 16, accentColor()));
    microphoneName_ = textLabel({}, ui::font(TextStyle::body), labelColor(), Qt::AlignLeft | Qt::AlignVCenter, false);
    microphoneName_->setAccessibleName("Microphone in use");
    layout->addWidget(microphoneName_, 1);
    return row;
}

void DashboardView::refresh() {
    const auto status = presenter_->status();
    statusIcon_->setPixmap(ui::symbol(QString::fromStdString(status.symbol), 22, tintColor(status.tint)));
    statusTitle_->setText(QString::fromStdString(status.title));
    statusDetail_->setText(QString::fromStdString(status.detail));
    // Uses the detail label's text after it has been set, so assistive tools read the detail
    // together with the title.
    statusTitle_->setAccessibleDescription(statusDetail_->text());
    copyLast_->setEnabled(presenter_->canCopyLast());
    microphoneName_->setText(QString::fromStdString(presenter_->microphoneName()));
    refreshRecent();
}

// Rebuilt only when the rows changed, not at every status change.
void DashboardView::refreshRecent() {
    const auto& rows = presenter_->recentRows();
    const std::string hint = presenter_->emptyHistoryHint();
    // On the first call recentShown_ is false, so the box is always built. After that, identical
    // non-empty rows skip the rebuild even if the hint changed, because the hint only appears in
    // the empty state. With no rows, a change of hint from "A" to "B" still forces a rebuild.
    if (recentShown_ && rows == shownRows_ && (!rows.empty() || hint == shownHint_)) return;
    recentShown_ = true;
    shownRows_ = rows;
    shownHint_ = hint;
    // takeAt returns null once the layout is empty, which ends the loop. The taken item belongs to
    // the caller, so the item and its widget are deleted separately. For a spacer, widget() is
    // null and deleting null does nothing.
    while (auto* item = recentLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // With no rows, a centred placeholder holding the symbol, the fixed text and the presenter's
    // hint replaces the list.
    if (rows.empty()) {
        auto* empty = new QWidget;
        empty->setObjectName("noTranscripts");
        empty->setMinimumHeight(120);
        auto* layout = new QVBoxLayout(empty);
        layout->setSpacing(12);
        layout->addStretch(1);
        layout->addWidget(symbolLabel("text.bubble", 26, secondaryLabelColor()));
        layout->addWidget(textLabel(DashboardPresenter::kNoTranscriptsText, ui::font(TextStyle::body), secondaryLabelColor()));
        layout->addWidget(textLabel(QString::fromStdString(hint), ui::font(TextStyle::caption), secondaryLabelColor()));
        layout->addStretch(1);
        recentLayout_->addWidget(empty);
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        auto* line = new QWidget;
        line->setObjectName("recentRow");
        // The accessible name carries the full text because the visible label may be cut short
        // with "...".
        line->setAccessibleName(QString::fromStdString(row.text));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 4, 0, 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Long transcripts end in "..." on one line, and the tooltip shows the whole text.
        auto* text = new OneLineLabel(QString::fromStdString(row.text));
        text->setFont(ui::font(TextStyle::body));
        text->setToolTip(QString::fromStdString(row.text));
        texts->addWidget(text);
        texts->addWidget(
            textLabel(QString::fromStdString(row.relativeTime), ui::font(TextStyle::caption), secondaryLabelColor(), Qt::AlignLeft, false));
        layout->addLayout(texts, 1);
        auto* copy = new QToolButton;
        copy->setAutoRaise(true);
        copy->setIcon(symbolIcon("doc.on.doc", secondaryLabelColor()));
        copy->setIconSize(QSize(14, 14));
        copy->setAccessibleName("Copy Transcript");
        copy->setAccessibleDescription(QString::fromStdString(row.text));
        copy->setToolTip("Copy to clipboard");
        // Captures the row's id by value. The loop's row reference would dangle once shownRows_ is
        // replaced on a later rebuild.
        connect(copy, &QToolButton::clicked, this, [this, id = row.id] { presenter_->copy(id); });
        layout->addWidget(copy, 0, Qt::AlignVCenter);
        recentLayout_->addWidget(line);
        // Whether a divider follows row i is left to the presenter, which decides by index.
        if (presenter_->showsDividerAfter(i)) {
            auto* divider = new QFrame;
            divider->setObjectName("recentDivider");
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Sunken);
            recentLayout_->addWidget(divider);
        }
    }
}

void DashboardView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // The base handler runs first, then the presenter is told the view is shown. hideEvent mirrors
    // this with false.
    presenter_->setVisible(true);
}

void DashboardView::hideEvent(QHideEvent* event) {
    QScrollArea::hideEvent(event);
    presenter_->setVisible(false);
}

}  // namespace quonvera::ui
