/*
 * Draws the floating indicator as a rounded capsule whose content depends on the mode: level bars
 * while recording, a spinner while transcribing, bars with the streaming label and Esc hint while
 * streaming, and a cross with the Cancelled label plus an optional Undo button when cancelled.
 * Size flows from the mode. contentWidth and contentHeight measure the content, capsuleSize adds
 * padding, sizeHint adds the shadow margin, and capsuleRect centres the capsule in the widget's
 * actual size. setContent is where changes of mode and Undo enter. It re-places the Undo button
 * and starts or stops the spinner timer. setBarHeights stores new levels and repaints only in the
 * modes that show bars.
 */
#include "ui/FloatingIndicatorView.h"

#include "ui/Style.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace quonvera::ui {
namespace {

constexpr int kHorizontalPadding = 14;
constexpr int kVerticalPadding = 8;
constexpr int kSpacing = 8;
constexpr int kGlyphFrame = 16;  // the bars' group and the spinner sit in 16 x 16
constexpr int kCrossSize = 14;
constexpr int kBarWidth = 2;
constexpr int kBarSpacing = 2;
constexpr int kSpinnerSpokes = 12;
// Integer division gives 1000 / 12 = 83 ms, so twelve steps make a turn of 996 ms.
constexpr int kSpinnerStepMs = 1000 / kSpinnerSpokes;  // one turn a second

const QString kStreamingText = QStringLiteral("Streaming...");
const QString kEscText = QStringLiteral("Esc to cancel");
const QString kCancelledText = QStringLiteral("Cancelled");
const QString kUndoText = QStringLiteral("Undo");

QFont labelFont() { return font(TextStyle::body, QFont::Medium); }
QFont hintFont() { return font(TextStyle::caption); }
// Undo uses a fixed system font size of 12 rather than one of the text styles.
QFont undoFont() { return systemFont(12, QFont::DemiBold); }

int textWidth(const QFont& f, const QString& text) { return QFontMetrics(f).horizontalAdvance(text); }
int textHeight(const QFont& f) { return QFontMetrics(f).height(); }

QColor background(IndicatorMode mode) {
    switch (mode) {
    case IndicatorMode::recording: return colors::black;
    case IndicatorMode::transcribing: return colors::blue;
    case IndicatorMode::streaming: return colors::purple;
    case IndicatorMode::cancelled: return colors::gray;
    }
    // Fallback for a value outside the four enumerators.
    return colors::black;
}

QString accessibleNameOf(IndicatorMode mode) {
    switch (mode) {
    case IndicatorMode::recording: return QStringLiteral("Recording");
    case IndicatorMode::transcribing: return QStringLiteral("Transcribing");
    case IndicatorMode::streaming: return kStreamingText;
    case IndicatorMode::cancelled: return kCancelledText;
    }
    return {};
}

QPainterPath capsulePath(const QRectF& rect) {
    QPainterPath path;
    const qreal radius = rect.height() / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Level values that are not numbers draw as the shortest bar rather than as nothing.
double drawableHeight(double height) { return std::isfinite(height) ? std::max(0.0, height) : kLevelBarMaxHeight * 0.25; }

}  // namespace

IndicatorUndoButton::IndicatorUndoButton(QWidget* parent) : QAbstractButton(parent) {
    setText(kUndoText);
    setAccessibleName(kUndoText);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(undoFont());
}

QSize IndicatorUndoButton::sizeHint() const {
    // The text's size plus 10 px on each side and 4 px above and below.
    return {textWidth(font(), text()) + 2 * 10, textHeight(font()) + 2 * 4};
}

void IndicatorUndoButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Translucent white at 0.25, rising to 0.4 while the button is held down, so the press shows.
    painter.setBrush(withAlpha(Qt::white, isDown() ? 0.4 : 0.25));
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

FloatingIndicatorView::FloatingIndicatorView(QWidget* parent)
    : QWidget(parent), cross_(symbol(QStringLiteral("xmark.circle.fill"), kCrossSize, Qt::white)),
      undo_(new IndicatorUndoButton(this)) {
    // Maps the resting level onto the bar range, with 25% of the maximum as the floor plus 75%
    // scaled by the level. Bars therefore have a height before any level arrives.
    barHeights_.fill(kLevelBarMaxHeight * (0.25 + 0.75 * kRestingLevel));
    spinnerTimer_.setInterval(kSpinnerStepMs);
    connect(&spinnerTimer_, &QTimer::timeout, this, [this] {
        // The modulo wraps step 11 back to 0. Only the capsule is repainted, not the shadow area
        // around it.
        spinnerStep_ = (spinnerStep_ + 1) % kSpinnerSpokes;
        update(capsuleRect());
    });
    connect(undo_, &QAbstractButton::clicked, this, &FloatingIndicatorView::undoClicked);
    undo_->hide();
    setAccessibleName(accessibleNameOf(mode_));
}

void FloatingIndicatorView::setContent(IndicatorMode mode, bool offersUndo) {
    mode_ = mode;
    // Undo exists only in cancelled mode. For example, setContent(recording, true) leaves the
    // button hidden and undoButton() null.
    offersUndo_ = offersUndo && mode == IndicatorMode::cancelled;
    setAccessibleName(accessibleNameOf(mode_));
    undo_->setVisible(offersUndo_);
    // The capsule size depends on the mode and on Undo, so layouts are told that sizeHint may have
    // changed.
    updateGeometry();
    layOut();
    updateSpinner();
    update();
}

void FloatingIndicatorView::setBarHeights(const BarLevels& heights) {
    barHeights_ = heights;
    // Transcribing and cancelled draw no bars, so their repaint is skipped.
    if (mode_ == IndicatorMode::recording || mode_ == IndicatorMode::streaming) update(capsuleRect());
}

void FloatingIndicatorView::setDrawsShadow(bool drawsShadow) {
    if (drawsShadow_ == drawsShadow) return;
    drawsShadow_ = drawsShadow;
    update();
}

// Null when Undo is not offered, so callers can tell that there is no clickable area.
QAbstractButton* FloatingIndicatorView::undoButton() const { return offersUndo_ ? undo_ : nullptr; }

int FloatingIndicatorView::contentWidth() const {
    switch (mode_) {
    case IndicatorMode::recording:
    case IndicatorMode::transcribing: return kGlyphFrame;
    case IndicatorMode::streaming:
        // The bar frame, a gap, the label, a gap, then the hint: 16 + 8 + label + 8 + hint.
        return kGlyphFrame + kSpacing + textWidth(labelFont(), kStreamingText) + kSpacing + textWidth(hintFont(), kEscText);
    case IndicatorMode::cancelled:
        // The cross, a gap and the label: 14 + 8 + label. When Undo is offered, a further gap and
        // the button's width are added.
        return kCrossSize + kSpacing + textWidth(labelFont(), kCancelledText) +
               (offersUndo_ ? kSpacing + undo_->sizeHint().width() : 0);
    }
    return kGlyphFrame;
}

int FloatingIndicatorView::contentHeight() const {
    switch (mode_) {
    case IndicatorMode::recording:
    case IndicatorMode::transcribing: return kGlyphFrame;
    case IndicatorMode::streaming: return std::max({kGlyphFrame, textHeight(labelFont()), textHeight(hintFont())});
    case IndicatorMode::cancelled:
        return std::max({kCrossSize, textHeight(labelFont()), offersUndo_ ? undo_->sizeHint().height() : 0});
    }
    return kGlyphFrame;
}

QSize FloatingIndicatorView::capsuleSize() const {
    return {contentWidth() + 2 * kHorizontalPadding, contentHeight() + 2 * kVerticalPadding};
}

QRect FloatingIndicatorView::capsuleRect() const {
    const QSize size = capsuleSize();
    // Centres by integer division. A widget 100 px wide holding a capsule 60 px wide places it at
    // x = 20. If the widget is smaller than the capsule, the offset goes negative.
    return {(width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()};
}

QSize FloatingIndicatorView::sizeHint() const {
    // Leaves kShadowMargin on every side of the capsule for the shadow rings painted outside it.
    return capsuleSize() + QSize(2 * kShadowMargin, 2 * kShadowMargin);
}

// The Undo button's place comes from capsuleRect, which depends on the widget's size, so it is
// recomputed on every resize.
void FloatingIndicatorView::resizeEvent(QResizeEvent*) { layOut(); }

// isVisible has just changed, so the spinner's timer state is decided again. The same holds for
// hideEvent.
void FloatingIndicatorView::showEvent(QShowEvent*) { updateSpinner(); }

void FloatingIndicatorView::hideEvent(QHideEvent*) { updateSpinner(); }

void FloatingIndicatorView::layOut() {
    if (!offersUndo_) return;
    const QRect capsule = capsuleRect();
    const QSize size = undo_->sizeHint();
    // capsule.right() + 1 is the capsule's exclusive right edge, so the button ends at the
    // content's right edge. With the capsule at x 0 and 200 wide, and a button 50 wide, the
    // button's x is 200 - 14 - 50 = 136. Vertically it is centred, one pixel lower.
    undo_->setGeometry(capsule.right() + 1 - kHorizontalPadding - size.width(), capsule.center().y() - size.height() / 2 + 1,
                       size.width(), size.height());
}

// The spinner turns only while it can be seen.
void FloatingIndicatorView::updateSpinner() {
    const bool turning = mode_ == IndicatorMode::transcribing && isVisible();
    if (turning && !spinnerTimer_.isActive()) spinnerTimer_.start();
    // Stopping a timer that is not running has no effect, so this runs on every call where the
    // spinner should not turn.
    if (!turning) spinnerTimer_.stop();
}

void FloatingIndicatorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = capsuleRect();
    const QColor fill = background(mode_);
    if (drawsShadow_) {
        // Black at 0.2 with a blur of 4 px, 2 px down: rings that fade outwards.
        painter.setPen(Qt::NoPen);
        // Five rings grow outward from 4 px to 0 px, each black at alpha 0.045. Where all five
        // overlap, the combined opacity is 1 - 0.955^5, about 0.21, and it fades as fewer rings
        // reach outward.
        for (int grow = 4; grow >= 0; --grow) {
            painter.setBrush(withAlpha(Qt::black, 0.045));
            painter.drawPath(capsulePath(capsule.translated(0, 2).adjusted(-grow, -grow, grow, grow)));
        }
    } else {
        // The window is cut to the capsule: filling all of it keeps the capsule's soft edge from
        // blending with whatever the window held before.
        painter.fillRect(rect(), fill);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(capsulePath(capsule));
    painter.setPen(QPen(withAlpha(Qt::white, 0.2), 1));
    painter.setBrush(Qt::NoBrush);
    // The outline is stroked half a pixel inside the edge, so the 1 px white line lands on whole
    // pixels within the fill.
    painter.drawPath(capsulePath(capsule.adjusted(0.5, 0.5, -0.5, -0.5)));

    const QRectF content = capsule.adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    const qreal middle = content.center().y();
    // A 16 x 16 frame at the content's left edge, centred vertically, shared by the bars and the
    // spinner.
    const QRectF glyph(content.left(), middle - kGlyphFrame / 2.0, kGlyphFrame, kGlyphFrame);
    painter.setPen(Qt::white);
    switch (mode_) {
    case IndicatorMode::recording: paintBars(painter, glyph); break;
    case IndicatorMode::transcribing: paintSpinner(painter, glyph); break;
    case IndicatorMode::streaming: {
        paintBars(painter, glyph);
        qreal x = glyph.right() + kSpacing;
        painter.setPen(Qt::white);
        painter.setFont(labelFont());
        // The label width is measured the same way as in contentWidth, so the hint starts where
        // the width was budgeted.
        const qreal labelWidth = textWidth(labelFont(), kStreamingText);
        painter.drawText(QRectF(x, content.top(), labelWidth, content.height()), Qt::AlignLeft | Qt::AlignVCenter, kStreamingText);
        x += labelWidth + kSpacing;
        painter.setPen(withAlpha(Qt::white, 0.8));
        painter.setFont(hintFont());
        // The hint gets whatever width is left up to the content's right edge.
        painter.drawText(QRectF(x, content.top(), content.right() - x, content.height()), Qt::AlignLeft | Qt::AlignVCenter, kEscText);
        break;
    }
    case IndicatorMode::cancelled: {
        const qreal ratio = cross_.devicePixelRatio();
        // The pixmap's height is divided by its device pixel ratio to get its logical height. A 28
        // px pixmap at ratio 2 is 14 logical pixels, so its top sits 7 above the middle.
        painter.drawPixmap(QPointF(content.left(), middle - cross_.height() / ratio / 2), cross_);
        const qreal x = content.left() + kCrossSize + kSpacing;
        painter.setPen(Qt::white);
        painter.setFont(labelFont());
        painter.drawText(QRectF(x, content.top(), textWidth(labelFont(), kCancelledText) + 1, content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, kCancelledText);
        break;
    }
    }
}

// Six white bars 2 px wide, 2 px apart, centred on the 16 x 16 frame (they reach 3 px beyond it
// on each side), each as tall as the presenter says, about the frame's middle.
void FloatingIndicatorView::paintBars(QPainter& painter, QRectF frame) const {
    const qreal groupWidth = kLevelBarCount * kBarWidth + (kLevelBarCount - 1) * kBarSpacing;
    qreal x = frame.center().x() - groupWidth / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (const double raw : barHeights_) {
        // drawableHeight clamps negative heights to zero before drawing.
        const qreal height = drawableHeight(raw);
        // Each bar is centred on the frame's middle, so it grows up and down equally. A radius of
        // 1, half the bar's width, rounds its ends.
        painter.drawRoundedRect(QRectF(x, frame.center().y() - height / 2, kBarWidth, height), 1, 1);
        x += kBarWidth + kBarSpacing;
    }
}

// Twelve spokes fading behind the leading one, the small spinner of the platform's look.
void FloatingIndicatorView::paintSpinner(QPainter& painter, QRectF frame) const {
    painter.save();
    painter.translate(frame.center());
    QPen pen(Qt::white, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    for (int spoke = 0; spoke < kSpinnerSpokes; ++spoke) {
        // Adding 12 keeps the value non-negative before the modulo. At step 3, spoke 3 has age 0
        // and alpha 1, spoke 2 has age 1 and alpha about 0.93, and spoke 4 has age 11 and alpha
        // 0.25, the faintest.
        const int age = (spinnerStep_ - spoke + kSpinnerSpokes) % kSpinnerSpokes;
        pen.setColor(withAlpha(Qt::white, 1.0 - 0.75 * age / (kSpinnerSpokes - 1)));
        painter.setPen(pen);
        painter.save();
        // Each spoke is turned 30 degrees from the previous one, and its line runs from 3.6 to 7
        // px above the centre, inside the frame's 8 px half-width.
        painter.rotate(360.0 * spoke / kSpinnerSpokes);
        painter.drawLine(QPointF(0, -3.6), QPointF(0, -7.0));
        painter.restore();
    }
    painter.restore();
}

}  // namespace quonvera::ui
