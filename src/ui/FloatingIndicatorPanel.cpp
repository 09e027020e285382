#include "ui/FloatingIndicatorPanel.h"

#include "presentation/FloatingIndicatorPresenter.h"
#include "presentation/IndicatorPosition.h"
#include "ui/FloatingIndicatorView.h"
#include "ui/X11WindowTraits.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRegion>
#include <QScreen>
#include <QWindow>

namespace quonvera::ui {
namespace {

// About sixty frames a second while the bars ease towards new levels.
constexpr int kBarFrameMs = 16;

PixelRect pixelRect(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

// The screen of the application the user works in, else the pointer's. Screens are compared in
// device pixels, as X11 reports the active window; a screen's logical and device geometry share
// their top-left corner.
QScreen* screenForIndicator() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return nullptr;
    std::vector<PixelRect> devicePixels;
    for (QScreen* screen : screens) {
        const QRect logical = screen->geometry();
        devicePixels.push_back(pixelRect(QRect(logical.topLeft(), logical.size() * screen->devicePixelRatio())));
    }
    std::optional<PixelRect> focused;
    if (const auto active = x11::activeWindowGeometry()) focused = pixelRect(*active);
    std::optional<PixelPoint> pointer;
    const QPoint logicalPointer = QCursor::pos();
    if (QScreen* under = QGuiApplication::screenAt(logicalPointer)) {
        const QPoint origin = under->geometry().topLeft();
        const QPoint device = origin + (logicalPointer - origin) * under->devicePixelRatio();
        pointer = PixelPoint{device.x(), device.y()};
    }
    return screens[static_cast<qsizetype>(indicatorScreenIndex(devicePixels, focused, pointer))];
}

}  // namespace

FloatingIndicatorPanel::FloatingIndicatorPanel(FloatingIndicatorPresenter& presenter, QWidget* parent)
    // Not managed by the window manager: a managed window sits inside the manager's frame, and
    // managers such as openbox leave that frame catching the clicks the window's input shape lets
    // through. Unmanaged, it is also never focused or activated by the manager, and on every
    // desktop. The window manager hints are set all the same, for compositors and for managers
    // that look at them.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
      presenter_(presenter), view_(new FloatingIndicatorView(this)), fade_(new QPropertyAnimation(this, "windowOpacity", this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Quonvera Indicator"));
    setAccessibleName(QStringLiteral("Dictation indicator"));
    view_->setContent(IndicatorMode::recording, false);
    resize(view_->sizeHint());
    view_->setGeometry(rect());

    // The native window exists from here on, so that its X11 details are set before it is first
    // mapped: clicks pass through until Undo is offered.
    winId();
    x11::keepOffTheFocusChain(*windowHandle());
    x11::setInputShape(*windowHandle(), {});

    fade_->setDuration(kFadeMilliseconds);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QPropertyAnimation::finished, this, &FloatingIndicatorPanel::finishFade);
    barFrames_.setSingleShot(true);
    barFrames_.setInterval(kBarFrameMs);
    connect(&barFrames_, &QTimer::timeout, this, [this] {
        view_->setBarHeights(presenter_.barHeights());
        continueBarEasing();
    });
    connect(view_, &FloatingIndicatorView::undoClicked, this, [this] { presenter_.undo(); });
    presenter_.setOnChange([this](bool fadeIn) { presenterChanged(fadeIn); });
}

FloatingIndicatorPanel::~FloatingIndicatorPanel() { presenter_.setOnChange({}); }

QRect FloatingIndicatorPanel::clickableArea() const {
    const QAbstractButton* undo = view_->undoButton();
    if (!undo || !showing_) return {};
    const qreal ratio = devicePixelRatio();
    const QRect logical(view_->mapTo(this, undo->geometry().topLeft()), undo->size());
    return {QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio)), logical.size() * ratio};
}

bool FloatingIndicatorPanel::isAnimating() const {
    return barFrames_.isActive() || fade_->state() == QAbstractAnimation::Running || view_->spinnerRunning();
}

void FloatingIndicatorPanel::presenterChanged(bool fadeIn) {
    if (!presenter_.isVisible()) {
        disappear();
        return;
    }
    if (!contentShown_ || presenter_.mode() != shownMode_ || presenter_.offersUndo() != shownUndo_ || fadeIn) updateContent();
    view_->setBarHeights(presenter_.barHeights());
    continueBarEasing();
    if (!showing_ || fadeIn) appear();
}

void FloatingIndicatorPanel::updateContent() {
    contentShown_ = true;
    shownMode_ = presenter_.mode();
    shownUndo_ = presenter_.offersUndo();
    view_->setContent(shownMode_, shownUndo_);
    resize(view_->sizeHint());
    view_->setGeometry(rect());
    cutToCapsule();
    if (showing_) {
        positionOnScreen();
        raise();
    }
    x11::setInputShape(*windowHandle(), {clickableArea()});
}

// Without a compositor nothing of the window can be see-through: it is cut to the capsule.
void FloatingIndicatorPanel::cutToCapsule() {
    if (fades_) {
        clearMask();
        return;
    }
    QPainterPath capsule;
    const QRectF rect = view_->capsuleRect();
    capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    setMask(QRegion(capsule.toFillPolygon().toPolygon()));
}

// The capsule, not the window around it with its room for the shadow, sits 20 px above the
// bottom of the available area.
void FloatingIndicatorPanel::positionOnScreen() {
    QScreen* screen = screenForIndicator();
    if (!screen) return;
    const QRect capsule = view_->capsuleRect();
    const PixelPoint topLeft = indicatorTopLeft(pixelRect(screen->geometry()), pixelRect(screen->availableGeometry()),
                                                capsule.width(), capsule.height());
    move(topLeft.x - capsule.x(), topLeft.y - capsule.y());
}

void FloatingIndicatorPanel::appear() {
    const bool wasShowing = showing_;
    showing_ = true;
    if (isVisible() && fade_->state() == QAbstractAnimation::Running) {
        // A fade-out was under way: turn it round from where it is.
        fade_->stop();
        fade_->setStartValue(windowOpacity());
        fade_->setEndValue(1.0);
        fade_->start();
        x11::setInputShape(*windowHandle(), {clickableArea()});
        return;
    }
    if (wasShowing && isVisible()) return;
    fades_ = x11::compositorRunning();
    view_->setDrawsShadow(fades_);
    cutToCapsule();
    positionOnScreen();
    x11::keepOffTheFocusChain(*windowHandle());
    x11::setInputShape(*windowHandle(), {clickableArea()});
    if (fades_) {
        setWindowOpacity(0.0);
        show();
        raise();
        fade_->stop();
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        fade_->start();
    } else {
        setWindowOpacity(1.0);
        show();
        raise();
    }
}

void FloatingIndicatorPanel::disappear() {
    barFrames_.stop();
    if (!showing_) return;
    showing_ = false;
    x11::setInputShape(*windowHandle(), {});
    if (fades_ && isVisible()) {
        fade_->stop();
        fade_->setStartValue(windowOpacity());
        fade_->setEndValue(0.0);
        fade_->start();
    } else {
        hide();
    }
}

// Only a fade-out that was not overtaken by a new appearance hides the window.
void FloatingIndicatorPanel::finishFade() {
    if (!showing_) hide();
}

void FloatingIndicatorPanel::continueBarEasing() {
    if (presenter_.isVisible() && presenter_.showsLevelBars() && presenter_.isAnimating()) {
        if (!barFrames_.isActive()) barFrames_.start();
    } else {
        barFrames_.stop();
    }
}

}  // namespace quonvera::ui
