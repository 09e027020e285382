/*
 * Wraps a HotkeyRecorderPresenter in a focusable widget. A click, or Space or Enter, calls
 * startCapture, after which key presses and releases are translated and passed to the presenter.
 * The presenter's onChange callback drives the rest: it grabs or releases the keyboard as
 * capturing starts or stops and refreshes the text, size and painting. Losing the focus is
 * reported to the presenter, and being hidden stops the capture.
 */
#include "ui/HotkeyRecorderControl.h"

#include "ui/Style.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace quonvera::ui {
namespace {

constexpr int kCornerRadius = 6;

}  // namespace

HotkeyRecorderControl::HotkeyRecorderControl(std::shared_ptr<Settings> settings, std::string fnKeyName, QWidget* parent)
    : QWidget(parent), presenter_(std::move(settings), std::move(fnKeyName)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(QStringLiteral("Record Hotkey"));
    setAccessibleDescription(displayText());
    setFont(systemFont(14, QFont::Medium));
    presenter_.onChange = [this] { presenterChanged(); };
}

// onChange is cleared first, so nothing stopCapture reports reaches presenterChanged during
// destruction; a grab still held is then released.
HotkeyRecorderControl::~HotkeyRecorderControl() {
    presenter_.onChange = nullptr;
    presenter_.stopCapture();
    if (grabbing_) releaseKeyboard();
}

QString HotkeyRecorderControl::displayText() const { return QString::fromStdString(presenter_.displayText()); }

// Text width plus 8 pixels on each side, matching the inset in paintEvent, but at least 140 wide;
// for example a 100-pixel text gives 116, so 140 is used.
QSize HotkeyRecorderControl::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(displayText()) + 16;
    return {std::max(140, textWidth), 28};
}

QSize HotkeyRecorderControl::minimumSizeHint() const { return {140, 28}; }

void HotkeyRecorderControl::startCapture() {
    if (presenter_.isCapturing()) return;
    translator_.reloadMapping();  // the layout may have changed since the last recording
    // The focus is taken before capture starts, so a later loss of focus reaches focusOutEvent and
    // the presenter.
    setFocus(Qt::OtherFocusReason);
    presenter_.startCapture();
}

void HotkeyRecorderControl::presenterChanged() {
    // grabbing_ pairs each grabKeyboard with one releaseKeyboard, however often the presenter
    // reports a change.
    if (presenter_.isCapturing() && !grabbing_) {
        grabKeyboard();
        grabbing_ = true;
    } else if (!presenter_.isCapturing() && grabbing_) {
        releaseKeyboard();
        grabbing_ = false;
    }
    setAccessibleDescription(displayText());
    // The text, and with it sizeHint, may have changed.
    updateGeometry();
    update();
}

bool HotkeyRecorderControl::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // While recording, no shortcut or mnemonic takes a key away from the recorder.
        if (presenter_.isCapturing()) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (presenter_.isCapturing()) {
            // Presses and releases both go to the presenter; a key the translator cannot map is
            // still consumed.
            if (const auto translated = translator_.translate(*keyEvent)) presenter_.handle(*translated);
            return true;  // Tab, Esc and Alt included
        }
        const bool activates = keyEvent->key() == Qt::Key_Space || keyEvent->key() == Qt::Key_Return ||
                               keyEvent->key() == Qt::Key_Enter;
        // Only a fresh press starts recording, so auto-repeat from a held key is ignored.
        if (event->type() == QEvent::KeyPress && activates && !keyEvent->isAutoRepeat()) {
            startCapture();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void HotkeyRecorderControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) startCapture();
    // Every button is accepted, so no press passes on to the parent.
    event->accept();
}

void HotkeyRecorderControl::focusOutEvent(QFocusEvent* event) {
    presenter_.focusLost();
    QWidget::focusOutEvent(event);
}

void HotkeyRecorderControl::hideEvent(QHideEvent* event) {
    presenter_.stopCapture();
    QWidget::hideEvent(event);
}

void HotkeyRecorderControl::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void HotkeyRecorderControl::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void HotkeyRecorderControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool capturing = presenter_.isCapturing();
    // Inset by one pixel so the 2-pixel recording outline is not clipped at the widget's edges.
    const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    const bool hoveredInActiveWindow = hovered_ && isActiveWindow();
    // Accent tint at 0.2 while recording; otherwise the secondary colour at 0.15 when hovered in
    // the active window, else at 0.1.
    painter.fillPath(path, capturing ? withAlpha(accentColor(), 0.2)
                                     : withAlpha(secondaryLabelColor(), hoveredInActiveWindow ? 0.15 : 0.1));
    if (capturing) painter.strokePath(path, QPen(accentColor(), 2));
    // The thin focus ring is drawn only when not recording, since the thicker accent outline is
    // drawn then.
    if (hasFocus() && !capturing) painter.strokePath(path, QPen(withAlpha(accentColor(), 0.6), 1));
    painter.setPen(capturing ? accentColor() : labelColor());
    painter.setFont(font());
    painter.drawText(rect().adjusted(8, 4, -8, -4), Qt::AlignCenter, displayText());
}

}  // namespace quonvera::ui
