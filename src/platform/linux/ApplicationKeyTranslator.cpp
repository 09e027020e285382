/*
 * Translates Qt key events of this application's windows by their native scan code through an
 * XKeyTranslator. The mapping is read from Qt's X11 display on the first translation and again
 * whenever reloadMapping is called. Presses and non-repeat releases translate; any other event
 * type gives nothing.
 */
#include "platform/linux/ApplicationKeyTranslator.h"

#include "platform/linux/X11KeyboardMapping.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace quonvera {

ApplicationKeyTranslator::ApplicationKeyTranslator(FnStandInKey fnKey) : fnKey_(std::move(fnKey)) {}

void ApplicationKeyTranslator::reloadMapping() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return;
    translator_.setMapping(readKeyboardMapping(display), fnKey_.keysym);
    hasMapping_ = true;
}

std::optional<KeyEvent> ApplicationKeyTranslator::translate(const QKeyEvent& event) {
    // Retried on every call until a display is found; until then every event gives nothing.
    if (!hasMapping_) reloadMapping();
    if (!hasMapping_) return std::nullopt;
    const bool press = event.type() == QEvent::KeyPress;
    if (!press && event.type() != QEvent::KeyRelease) return std::nullopt;
    // Qt reports a held key as a release and a press for every repeat; only the press counts.
    if (!press && event.isAutoRepeat()) return std::nullopt;
    return translator_.translate(event.nativeScanCode(), press, event.isAutoRepeat());
}

}  // namespace quonvera
