#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace quonvera::ui {

// The pieces every settings tab is built from.

// A text in the caption style and the secondary colour, wrapped to the width.
QLabel* makeCaption(const QString& text, QWidget* parent = nullptr);
// A horizontal line with 8 px above and below.
QWidget* makeDivider(QWidget* parent = nullptr);
// A row of a label on the left and the control right after it.
QHBoxLayout* makeLabeledRow(const QString& label, QWidget* control);
// A tab's page with the default margins, laying its rows out top to bottom.
QVBoxLayout* makeFormPage(QWidget* page);

}  // namespace quonvera::ui
