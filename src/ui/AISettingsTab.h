/*
 * Declares the AI settings tab. It holds a shared Settings object, a field and button for adding
 * vocabulary terms, and a scrolling area of removable chips arranged by a FlowLayout. It also
 * keeps a SubscriptionSet member that lives as long as the tab.
 */
#pragma once

#include "core/Subscription.h"
#include "models/Settings.h"

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QScrollArea;

namespace quonvera::ui {

class FlowLayout;

// The AI tab: the two enhancement options and the custom vocabulary as removable chips.
class AISettingsTab final : public QWidget {
    Q_OBJECT
public:
    explicit AISettingsTab(std::shared_ptr<Settings> settings, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addTerm();
    void fitChipArea();
    void showTerms(const std::vector<std::string>& terms);

    std::shared_ptr<Settings> settings_;
    QLineEdit* termField_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QScrollArea* chipArea_ = nullptr;
    QWidget* chips_ = nullptr;
    FlowLayout* flow_ = nullptr;
    SubscriptionSet subscriptions_;
};

}  // namespace quonvera::ui
