#pragma once

#include "platform/linux/ApplicationKeyTranslator.h"
#include "presentation/HotkeyRecorderPresenter.h"

#include <QWidget>
#include <memory>

namespace quonvera::ui {

// The shortcut recorder: shows the dictation hotkey; a click (or Space or Enter while it has the
// focus) starts recording a new one. While recording it holds the keyboard, so Tab, Esc and Alt
// reach it instead of moving the focus, closing a dialog or opening a mnemonic, and its keys are
// read through the same translator and fn stand-in as the global hotkey. Losing the focus
// finishes or cancels the recording; being hidden (another tab, the window closed) cancels it.
class HotkeyRecorderControl final : public QWidget {
    Q_OBJECT
public:
    HotkeyRecorderControl(std::shared_ptr<Settings> settings, std::string fnKeyName, QWidget* parent = nullptr);
    ~HotkeyRecorderControl() override;

    bool isCapturing() const { return presenter_.isCapturing(); }
    QString displayText() const;
    void startCapture();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void presenterChanged();

    HotkeyRecorderPresenter presenter_;
    ApplicationKeyTranslator translator_;
    bool hovered_ = false;
    bool grabbing_ = false;
};

}  // namespace quonvera::ui
