/*
 * Places items in wrapping rows by giving their size hints to placeInRows and applying the
 * positions it returns. heightForWidth runs the same placement at a given width, so the height a
 * parent reserves matches what setGeometry lays out. The layout owns its items and deletes them
 * when it is destroyed.
 */
#include "ui/FlowLayout.h"

#include "presentation/FlowPlacement.h"

#include <QWidget>

namespace quonvera::ui {
namespace {

// Collects each item's size hint in item order, so index i of the result matches items_[i] and the
// placement's positions.
std::vector<FlowSize> sizesOf(const QList<QLayoutItem*>& items) {
    std::vector<FlowSize> sizes;
    for (const QLayoutItem* item : items) {
        const QSize size = item->sizeHint();
        sizes.push_back({size.width(), size.height()});
    }
    return sizes;
}

}  // namespace

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// takeAt returns nullptr once the list is empty, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }

QLayoutItem* FlowLayout::takeAt(int index) { return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr; }

int FlowLayout::heightForWidth(int width) const { return placeInRows(sizesOf(items_), width, gap_).size.height; }

QSize FlowLayout::sizeHint() const { return minimumSize(); }

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const FlowPlacement placement = placeInRows(sizesOf(items_), rect.width(), gap_);
    for (int i = 0; i < items_.size(); ++i) {
        const FlowPoint at = placement.positions[static_cast<std::size_t>(i)];
        // Each item is given its size hint, not a stretched size, offset by the layout's own
        // origin.
        items_[i]->setGeometry(QRect(QPoint(rect.x() + at.x, rect.y() + at.y), items_[i]->sizeHint()));
    }
}

}  // namespace quonvera::ui
