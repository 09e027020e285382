/*
 * Builds the content of the history window and keeps it in step with the presenter. The
 * constructor assembles the search bar, a stacked area and the footer, then subscribes so that
 * each presenter change runs refresh(). The stacked area holds the empty-state page at index 0 and
 * the list at index 1. User input only goes to the presenter: typing sets the search text, a click
 * or Return, Enter or Space copies a row, the context menu copies or removes one, and the footer
 * button asks to clear everything. What is shown changes only when refresh() reads the presenter
 * back, including opening, updating or dismissing the Clear All question.
 */
#include "ui/TranscriptHistoryView.h"

#include "presentation/TranscriptHistoryPresenter.h"
#include "ui/Style.h"
#include "ui/TranscriptHistoryListModel.h"
#include "ui/TranscriptRowDelegate.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quonvera::ui {
namespace {

constexpr int kSearchBarPadding = 10;
constexpr int kSearchSymbolSize = 14;
constexpr int kEmptyStateSymbolSize = 40;
constexpr int kEmptyStateSpacing = 12;
constexpr int kFooterPaddingX = 12;
constexpr int kFooterPaddingY = 8;

// Presenter strings are UTF-8; both overloads turn them into QString for the widgets.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }
QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Only WindowText changes, the role a QLabel draws its text with, so the other roles keep what the
// widget inherits.
void setSecondaryTextColor(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, secondaryLabelColor());
    widget->setPalette(palette);
}

// The search bar and the footer sit on the list's background colour.
void fillWithControlBackground(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, controlBackgroundColor());
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A 1 px strip in the label colour at 12% opacity. A QFrame with NoFrame paints nothing of its
// own, so autoFillBackground is what makes the Window colour show. Each call makes a new
// unparented widget, which the layout adopts when it is added.
QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, withAlpha(labelColor(), 0.12));
    line->setPalette(palette);
    line->setAutoFillBackground(true);
    return line;
}

}  // namespace

TranscriptHistoryView::TranscriptHistoryView(TranscriptHistoryPresenter& presenter, QWidget* parent)
    : QWidget(parent), presenter_(presenter) {
    setMinimumSize(400, 300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeSearchBar());
    column->addWidget(divider());
    // The order of the two addWidget calls fixes the page indices that refresh() switches between:
    // 0 for the empty state, 1 for the list.
    content_ = new QStackedWidget;
    content_->addWidget(makeEmptyState());
    content_->addWidget(makeList());
    // Both pages show this background, so switching between them does not change the colour.
    fillWithControlBackground(content_);
    // A stretch of 1 gives all spare height to the content, while the search bar, dividers and
    // footer keep their natural height.
    column->addWidget(content_, 1);
    column->addWidget(divider());
    column->addWidget(makeFooter());

    // The shortcut belongs to this view with the default window context, so it works wherever
    // focus is in the window. Selecting all lets the next keystroke replace the current search.
    auto* findShortcut = new QShortcut(QKeySequence::Find, this);
    connect(findShortcut, &QShortcut::activated, this, [this] {
        searchField_->setFocus(Qt::ShortcutFocusReason);
        searchField_->selectAll();
    });

    // After subscribing, the explicit refresh() fills every widget from the presenter's current
    // state. It must run after all the make functions, because refresh() writes to each widget
    // they create.
    presenterSubscription_ = presenter_.onChange([this] { refresh(); });
    refresh();
}

TranscriptHistoryView::~TranscriptHistoryView() = default;

QWidget* TranscriptHistoryView::makeSearchBar() {
    auto* bar = new QWidget;
    fillWithControlBackground(bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(kSearchBarPadding, kSearchBarPadding, kSearchBarPadding, kSearchBarPadding);
    row->setSpacing(6);

    auto* magnifyingGlass = new QLabel;
    magnifyingGlass->setPixmap(symbol(QStringLiteral("magnifyingglass"), kSearchSymbolSize, secondaryLabelColor()));
    row->addWidget(magnifyingGlass);

    searchField_ = new QLineEdit;
    searchField_->setFrame(false);
    searchField_->setFont(ui::font(TextStyle::body));
    searchField_->setPlaceholderText(text(TranscriptHistoryPresenter::kSearchPlaceholder));
    searchField_->setAccessibleName(QStringLiteral("Search transcripts"));
    // With no fill of its own, the field shows the bar's control background.
    searchField_->setAutoFillBackground(false);
    // Every edit reaches the presenter, including the empty text sent when the clear button
    // empties the field.
    connect(searchField_, &QLineEdit::textChanged, this,
            [this](const QString& search) { presenter_.setSearchText(search.toStdString()); });
    row->addWidget(searchField_, 1);

    clearSearchButton_ = new QToolButton;
    clearSearchButton_->setAutoRaise(true);
    clearSearchButton_->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), secondaryLabelColor()));
    clearSearchButton_->setIconSize(QSize(kSearchSymbolSize, kSearchSymbolSize));
    clearSearchButton_->setAccessibleName(QStringLiteral("Clear search"));
    // NoFocus keeps the keyboard focus where it was, usually in the search field, when the button
    // is clicked.
    clearSearchButton_->setFocusPolicy(Qt::NoFocus);
    clearSearchButton_->setCursor(Qt::ArrowCursor);
    connect(clearSearchButton_, &QToolButton::clicked, searchField_, &QLineEdit::clear);
    row->addWidget(clearSearchButton_);
    return bar;
}

// The stretches above and below centre the symbol and text vertically. The symbol's pixmap is left
// unset here; refresh() sets it once it knows which symbol to show.
QWidget* TranscriptHistoryView::makeEmptyState() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setSpacing(kEmptyStateSpacing);
    column->addStretch(1);
    emptySymbol_ = new QLabel;
    emptySymbol_->setAlignment(Qt::AlignCenter);
    column->addWidget(emptySymbol_);
    emptyText_ = new QLabel;
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setFont(ui::font(TextStyle::body));
    setSecondaryTextColor(emptyText_);
    column->addWidget(emptyText_);
    column->addStretch(1);
    return page;
}

QWidget* TranscriptHistoryView::makeList() {
    list_ = new QListView;
    // The model and the delegate are both parented to the list, so they are destroyed with it.
    model_ = new TranscriptHistoryListModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new TranscriptRowDelegate(list_));
    list_->setAccessibleName(QStringLiteral("Transcripts"));
    list_->setFrameShape(QFrame::NoFrame);
    // With no selection a click only copies. The current index still moves with the keyboard, and
    // the key filter and the context menu rely on it.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows differ in height, so scrolling goes by pixels rather than by whole rows.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Adjust lays the rows out again when the width changes, which the delegate needs because its
    // heights depend on that width.
    list_->setResizeMode(QListView::Adjust);
    // Mouse tracking and the viewport's hover attribute give the delegate the mouse-over state it
    // uses to draw the hover background.
    list_->setMouseTracking(true);
    list_->viewport()->setAttribute(Qt::WA_Hover);
    list_->viewport()->setCursor(Qt::PointingHandCursor);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter on the list itself catches key presses while the list has focus; see eventFilter
    // below.
    list_->installEventFilter(this);
    connect(list_, &QListView::clicked, this, &TranscriptHistoryView::copyRow);
    connect(list_, &QListView::customContextMenuRequested, this, &TranscriptHistoryView::showContextMenu);
    return list_;
}

QWidget* TranscriptHistoryView::makeFooter() {
    auto* footer = new QWidget;
    fillWithControlBackground(footer);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(kFooterPaddingX, kFooterPaddingY, kFooterPaddingX, kFooterPaddingY);
    footerText_ = new QLabel;
    footerText_->setFont(ui::font(TextStyle::caption));
    setSecondaryTextColor(footerText_);
    row->addWidget(footerText_);
    row->addStretch(1);
    clearAllButton_ = new QPushButton(text(TranscriptHistoryPresenter::kClearAllAction));
    clearAllButton_->setFont(ui::font(TextStyle::caption));
    clearAllButton_->setAccessibleName(text(TranscriptHistoryPresenter::kClearAllAction));
    // The button only asks the presenter. The dialog appears when the next refresh() finds a
    // question in followClearAllQuestion().
    connect(clearAllButton_, &QPushButton::clicked, this, [this] { presenter_.requestClearAll(); });
    row->addWidget(clearAllButton_);
    return footer;
}

void TranscriptHistoryView::refresh() {
    const QString search = text(presenter_.searchText());
    // The text is only rewritten when it differs, and the blocker stops that rewrite from sending
    // textChanged back to setSearchText. When the user types, the presenter's text already
    // matches, so the field's cursor is left alone.
    if (searchField_->text() != search) {
        const QSignalBlocker blocker(searchField_);
        searchField_->setText(search);
    }
    clearSearchButton_->setVisible(presenter_.showsClearSearchButton());

    // setRows does nothing when the rows are unchanged, so each refresh may pass them in again.
    model_->setRows(presenter_.rows());
    if (const auto empty = presenter_.emptyState()) {
        const QString symbolName = text(empty->symbol);
        // The label's object name records which symbol is drawn, so the pixmap is only rendered
        // again when the symbol name changes.
        if (emptySymbol_->objectName() != symbolName) {
            emptySymbol_->setObjectName(symbolName);
            emptySymbol_->setPixmap(symbol(symbolName, kEmptyStateSymbolSize, secondaryLabelColor()));
        }
        emptyText_->setText(text(empty->text));
        content_->setCurrentIndex(0);
    } else {
        content_->setCurrentIndex(1);
    }

    footerText_->setText(text(presenter_.footerText()));
    clearAllButton_->setVisible(presenter_.offersClearAll());
    // The question is followed on every refresh, so it opens, updates its count or closes with the
    // presenter's state.
    followClearAllQuestion();
}

void TranscriptHistoryView::copyRow(const QModelIndex& index) {
    // Nothing happens when rowAt gives no row for the index. The copy goes by the row's id, not by
    // its position.
    if (const TranscriptHistoryRow* row = model_->rowAt(index)) presenter_.copy(row->id);
}

void TranscriptHistoryView::showContextMenu(const QPoint& position) {
    // The position is in viewport coordinates, the same ones indexAt and the mapToGlobal call
    // below use.
    QModelIndex index = list_->indexAt(position);
    QPoint where = position;
    // A menu opened from the keyboard may point at no row. In that case, if the list has focus,
    // the menu uses the current row and appears at the centre of that row's rectangle.
    if (!index.isValid() && list_->hasFocus()) {
        index = list_->currentIndex();
        where = list_->visualRect(index).center();
    }
    const TranscriptHistoryRow* row = model_->rowAt(index);
    if (!row) return;
    // menu.exec runs a nested event loop in which a refresh may replace the model's rows. The
    // actions therefore capture their own copy of the id, not the row pointer.
    const std::string id = row->id;
    QMenu menu(this);
    QAction* copy = menu.addAction(text(TranscriptHistoryPresenter::kCopyAction));
    connect(copy, &QAction::triggered, this, [this, id] { presenter_.copy(id); });
    menu.addSeparator();
    QAction* remove = menu.addAction(text(TranscriptHistoryPresenter::kDeleteAction));
    connect(remove, &QAction::triggered, this, [this, id] { presenter_.remove(id); });
    menu.exec(list_->viewport()->mapToGlobal(where));
}

// The question follows the presenter: it opens when "Clear All" asks, its count follows the
// history while it is open, and it goes away when the history empties on its own.
void TranscriptHistoryView::followClearAllQuestion() {
    const auto& question = presenter_.clearAllQuestion();
    if (!question) {
        if (QMessageBox* box = clearAllQuestion_) {
            // The pointer is cleared before reject(). reject() emits finished at once, which runs
            // the handler below and, through the presenter, possibly another refresh while this
            // call is still on the stack. A nested call then finds no box and does not reject it a
            // second time.
            clearAllQuestion_ = nullptr;
            box->reject();
        }
        return;
    }
    if (!clearAllQuestion_) {
        auto* box = new QMessageBox(QMessageBox::Warning, text(TranscriptHistoryPresenter::kWindowTitle), QString(),
                                    QMessageBox::NoButton, this);
        // Cancel is both the default and the escape button, so Return or Escape alone never clears
        // the history.
        QPushButton* confirm = box->addButton(text(TranscriptHistoryPresenter::kClearAllAction), QMessageBox::DestructiveRole);
        confirm->setAccessibleName(text(TranscriptHistoryPresenter::kClearAllAction));
        QPushButton* cancel = box->addButton(QMessageBox::Cancel);
        cancel->setAccessibleName(QStringLiteral("Cancel"));
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        // open() with window modality blocks only this window and returns at once, so refresh() is
        // not held up while the question is shown.
        box->setWindowModality(Qt::WindowModal);
        connect(box, &QMessageBox::finished, this, [this, box, confirm] {
            // The choice is read from the clicked button. Any close that is not the confirm
            // button, including Escape or a withdrawn question, counts as cancel.
            const bool confirmed = box->clickedButton() == confirm;
            // The pointer is only cleared if it still refers to this box, so a newer box is not
            // forgotten. deleteLater is used because this runs inside the box's own signal.
            if (clearAllQuestion_ == box) clearAllQuestion_ = nullptr;
            box->deleteLater();
            if (confirmed)
                presenter_.confirmClearAll();
            else
                presenter_.cancelClearAll();
        });
        // The pointer is set before open(), so a refresh that happens while the box is opening
        // finds it and only updates its text.
        clearAllQuestion_ = box;
        box->setText(text(*question));
        box->open();
        return;
    }
    // An open box keeps its buttons and position; only the text changes, so the count follows the
    // history.
    clearAllQuestion_->setText(text(*question));
}

// Return, Enter and Space copy the row with the keyboard focus, as a click does.
bool TranscriptHistoryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Keys with no valid current row pass through to the list unchanged.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && list_->currentIndex().isValid()) {
            copyRow(list_->currentIndex());
            // Returning true consumes the key, so the list does not also act on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quonvera::ui
