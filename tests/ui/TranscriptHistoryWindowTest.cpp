/*
 * Tests the transcript history window over a real TranscriptHistoryService whose files live in a
 * temporary folder and whose work runs on a manually driven main queue, with a clipboard kept in
 * memory. Entries are added to the service, the queue is run until idle and Qt events are
 * processed before the window is checked, so each check sees the view after both the service and
 * the widgets have caught up. The tests drive the window with synthetic mouse, key, context-menu
 * and tooltip events, then read back its rows, labels, buttons and message boxes, the clipboard
 * and the service's items.
 */
#include "ui/TranscriptHistoryWindowController.h"

#include "presentation/TranscriptHistoryPresenter.h"
#include "services/TranscriptHistoryService.h"
#include "support/TemporaryFolder.h"
#include "support/fakes/InMemoryClipboard.h"
#include "support/fakes/ManualMainQueue.h"
#include "ui/ShortDateTime.h"
#include "ui/TranscriptHistoryListModel.h"
#include "ui/TranscriptHistoryView.h"
#include "ui/TranscriptRowDelegate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quonvera {
namespace {

using test::TemporaryFolder;

// The n-th entry, made n minutes after a fixed moment.
TranscriptItem entry(int n, std::string text, bool insertionSucceeded = true) {
    // Room for 36 characters plus the terminator; %012d zero-pads n to twelve digits, so entry(3)
    // ends in 000000000003 and each n gives its own id.
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    // Each entry is 60 seconds after the one before, so entry(2) is one minute newer than entry(1)
    // and is listed above it.
    return {id, wallTimeFromReferenceSeconds(787000000.0 + 60.0 * n), std::move(text), insertionSucceeded};
}

// A few passes let events posted while earlier ones were handled run as well.
void settle() {
    for (int n = 0; n < 3; ++n) QCoreApplication::processEvents();
}

template <typename Widget>
Widget* visibleWithAccessibleName(QWidget* root, const QString& name) {
    // isVisible requires the widget to be shown on screen, not only visible within root.
    for (Widget* widget : root->findChildren<Widget*>()) {
        if (widget->accessibleName() == name && widget->isVisible()) return widget;
    }
    return nullptr;
}

// The window over the real history (on the virtual main queue, files in a temporary folder)
// and a clipboard in memory.
class TranscriptHistoryWindowTest : public ::testing::Test {
protected:
    // Adds entries oldest first, so the history lists them newest first.
    void addToHistory(const std::vector<TranscriptItem>& oldestFirst) {
        for (const auto& item : oldestFirst) history.addItem(item);
        // Running the queue lets the service finish the additions; settle then lets the window
        // update.
        queue.runUntilIdle();
        settle();
    }
    QWidget* openWindow() {
        controller.showWindow();
        settle();
        return controller.window();
    }
    // The view is found afresh on each call, so it needs an open window; before the first show the
    // window is null.
    ui::TranscriptHistoryView* view() const { return controller.window()->findChild<ui::TranscriptHistoryView*>(); }
    QListView* list() const { return view()->list(); }
    void type(const QString& search) {
        view()->searchField()->setText(search);
        settle();
    }

    // The transcripts the list shows, top to bottom; none while the list is hidden.
    std::vector<std::string> rowTexts() const {
        std::vector<std::string> texts;
        // A hidden list means the empty state is showing, and it yields no rows.
        if (!list()->isVisible()) return texts;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            texts.push_back(list()->model()->index(row, 0).data().toString().toStdString());
        return texts;
    }
    QStringList visibleLabels() const {
        QStringList texts;
        for (QLabel* label : view()->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
        }
        return texts;
    }
    QAbstractButton* button(const QString& name) const { return visibleWithAccessibleName<QAbstractButton>(view(), name); }

    QPoint rowCentre(int row) const {
        // Scrolling first puts the row in the viewport, so its visual rectangle is where a click
        // lands.
        list()->scrollTo(list()->model()->index(row, 0));
        settle();
        return list()->visualRect(list()->model()->index(row, 0)).center();
    }
    void clickRow(int row) {
        const QPoint at = rowCentre(row);
        QWidget* viewport = list()->viewport();
        // The press and release go to the viewport in its own coordinates, where a list view takes
        // its mouse input.
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
        settle();
    }
    // Opens the row's context menu, notes its items and chooses `choice` in it.
    QStringList chooseInContextMenu(int row, const QString& choice) {
        const QPoint at = rowCentre(row);
        QWidget* viewport = list()->viewport();
        QStringList items;
        // The watch object is the timer's context, so a timer that has not fired when this returns
        // is dropped with it.
        QObject menuWatch;  // ends the watch when this returns, opened or not
        // If the view opens its menu in a blocking loop, the send below does not return until the
        // menu closes; a zero-delay timer runs inside that loop and can read and choose items.
        QTimer::singleShot(0, &menuWatch, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            // Separators are written as "-" so tests can compare the whole menu, as in Copy, -,
            // Delete.
            for (QAction* action : menu->actions()) items << (action->isSeparator() ? QStringLiteral("-") : action->text());
            for (QAction* action : menu->actions()) {
                if (action->text() == choice) action->trigger();
            }
            // Closed even when no item matched, so the menu's loop always ends.
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        settle();
        return items;
    }
    // The question is any visible message box under the view; there is none once it is answered or
    // closed.
    QMessageBox* clearAllQuestion() const {
        for (QMessageBox* box : view()->findChildren<QMessageBox*>()) {
            if (box->isVisible()) return box;
        }
        return nullptr;
    }

    // Members are built in this order: the folder and queue before the history that uses them, and
    // the history and clipboard before the controller. They are destroyed in reverse, so the
    // controller goes first.
    TemporaryFolder folder;
    ManualMainQueue queue;
    TranscriptHistoryService history{queue, AppDirectories::under(folder.path())};
    InMemoryClipboard clipboard;
    TranscriptHistoryWindowController controller{history, clipboard};
};

TEST_F(TranscriptHistoryWindowTest, OpensAsTheTitledWindowOfItsSize) {
    // No window exists until the first showWindow.
    EXPECT_EQ(controller.window(), nullptr);
    QWidget* window = openWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Transcript History");
    EXPECT_EQ(window->size(), QSize(500, 400));
    EXPECT_EQ(window->minimumSize(), QSize(400, 300));
    EXPECT_EQ(view()->searchField()->placeholderText(), "Search transcripts...");
}

TEST_F(TranscriptHistoryWindowTest, ListsTheHistoryNewestFirstAndFollowsIt) {
    addToHistory({entry(1, "first"), entry(2, "second")});
    openWindow();
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"second", "first"}));
    // The label counts the listed transcripts.
    EXPECT_TRUE(visibleLabels().contains("2 transcripts"));

    // Entries added while the window is open appear at the top, without reopening it.
    addToHistory({entry(3, "third")});
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_TRUE(visibleLabels().contains("3 transcripts"));
}

TEST_F(TranscriptHistoryWindowTest, TheSecondLineIsTheUsersShortDateAndTime) {
    // 16:05 local time; the check below on "05" shows the second line carries the time and not the
    // date alone.
    const QDateTime madeAt(QDate(2025, 3, 9), QTime(16, 5), Qt::LocalTime);
    history.addItem({"00000000-0000-4000-8000-000000000001",
                     WallTime(std::chrono::milliseconds(madeAt.toMSecsSinceEpoch())), "hello", true});
    queue.runUntilIdle();
    openWindow();
    const QString secondLine = list()->model()->index(0, 0).data(ui::TranscriptHistoryListModel::timestampRole).toString();
    EXPECT_EQ(secondLine, QLocale::system().toString(madeAt, QLocale::ShortFormat));
    EXPECT_TRUE(secondLine.contains("05")) << secondLine.toStdString();
}

// One empty view: the history, the search text, the message expected, the object name of the
// symbol label, and whether Clear All is offered.
struct EmptyCase {
    std::string name;
    std::vector<TranscriptItem> history;
    QString search;
    QString text;
    QString symbol;
    bool offersClearAll;
};

class TranscriptHistoryEmptyStateTest : public TranscriptHistoryWindowTest,
                                        public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(TranscriptHistoryEmptyStateTest, SaysWhyNothingIsListed) {
    const EmptyCase& c = GetParam();
    addToHistory(c.history);
    openWindow();
    type(c.search);

    EXPECT_FALSE(list()->isVisible());
    EXPECT_TRUE(visibleLabels().contains(c.text)) << visibleLabels().join(" | ").toStdString();
    auto* symbol = view()->findChild<QLabel*>(c.symbol);
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(symbol->isVisible());
    EXPECT_FALSE(symbol->pixmap().isNull());
    EXPECT_TRUE(visibleLabels().contains("0 transcripts"));
    // Clear All is offered only when the history holds items, even when the search hides all of
    // them.
    EXPECT_EQ(button("Clear All") != nullptr, c.offersClearAll);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptHistoryEmptyStateTest,
    ::testing::Values(EmptyCase{"EmptyHistory", {}, "", "No transcripts yet", "text.bubble", false},
                      EmptyCase{"EmptyHistorySearched", {}, "milk", "No matching transcripts", "magnifyingglass", false},
                      EmptyCase{"NoMatch", {entry(1, "Say hello")}, "milk", "No matching transcripts", "magnifyingglass", true}),
    [](const auto& info) { return info.param.name; });

TEST_F(TranscriptHistoryWindowTest, TheSearchFieldFiltersIgnoringCaseAndItsButtonClearsIt) {
    addToHistory({entry(1, "Say Hello to Anna"), entry(2, "buy milk"), entry(3, "HELLO WORLD")});
    openWindow();
    EXPECT_EQ(button("Clear search"), nullptr);

    type("hello");
    // Matches keep the newest-first order: entry 3, then entry 1.
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"HELLO WORLD", "Say Hello to Anna"}));
    EXPECT_TRUE(visibleLabels().contains("2 transcripts"));
    type("hello w");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"HELLO WORLD"}));
    // One match takes the singular "transcript".
    EXPECT_TRUE(visibleLabels().contains("1 transcript"));

    QAbstractButton* clear = button("Clear search");
    ASSERT_NE(clear, nullptr);
    clear->click();
    settle();
    EXPECT_EQ(view()->searchField()->text(), "");
    EXPECT_EQ(rowTexts().size(), 3u);
    EXPECT_EQ(button("Clear search"), nullptr);
}

TEST_F(TranscriptHistoryWindowTest, ClickingARowOrReturnOnItCopiesItsWholeText) {
    // A long text with a newline shows the click copies the whole text, not a shortened display.
    const std::string longText = std::string(40, 'x') + " " + std::string(2000, 'y') + "\nthe end";
    addToHistory({entry(1, longText), entry(2, "short one")});
    openWindow();
    // A different text on the clipboard first, so a copy that did not happen is noticed.
    clipboard.setText("something else");

    // Row 1 is the older entry, the long text.
    clickRow(1);
    EXPECT_EQ(clipboard.contents, longText);
    clickRow(0);
    EXPECT_EQ(clipboard.contents, "short one");

    // Return on the row with the keyboard focus does the same.
    list()->setCurrentIndex(list()->model()->index(1, 0));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(list(), &enter);
    EXPECT_EQ(clipboard.contents, longText);
    // Copying leaves the history as it was.
    EXPECT_EQ(history.items.get().size(), 2u);
}

TEST_F(TranscriptHistoryWindowTest, ALongTranscriptTakesAtMostTwoLines) {
    addToHistory({entry(1, "one line"), entry(2, std::string(300, 'a') + " words"), entry(3, std::string(3000, 'b'))});
    openWindow();
    // Row 2 is the oldest entry, the one short line.
    const int oneLine = list()->visualRect(list()->model()->index(2, 0)).height();
    const int long1 = list()->visualRect(list()->model()->index(1, 0)).height();
    const int longer = list()->visualRect(list()->model()->index(0, 0)).height();
    EXPECT_GT(long1, oneLine);
    // Both long texts give the same height, so the longer one is cut at two lines as well.
    EXPECT_EQ(longer, long1);
}

TEST_F(TranscriptHistoryWindowTest, TheContextMenuCopiesOrDeletesThatEntry) {
    addToHistory({entry(1, "keep me"), entry(2, "delete me"), entry(3, "copy me")});
    openWindow();

    // Row 0 is the newest entry, "copy me".
    EXPECT_EQ(chooseInContextMenu(0, "Copy"), (QStringList{"Copy", "-", "Delete"}));
    EXPECT_EQ(clipboard.contents, "copy me");

    // Row 1 is "delete me"; the deletion runs on the queue, so the queue is run before checking.
    chooseInContextMenu(1, "Delete");
    queue.runUntilIdle();
    settle();
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"copy me", "keep me"}));
    // Deleting leaves the clipboard as it was.
    EXPECT_EQ(clipboard.contents, "copy me");
}

TEST_F(TranscriptHistoryWindowTest, OnlyTranscriptsLeftOnTheClipboardCarryTheMarkAndItsTooltip) {
    addToHistory({entry(1, "inserted", true), entry(2, "clipboard only", false)});
    openWindow();
    auto* delegate = qobject_cast<ui::TranscriptRowDelegate*>(list()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // Row 0 is entry 2, the newest, whose insertion did not succeed.
    const QModelIndex clipboardOnly = list()->model()->index(0, 0);
    const QModelIndex inserted = list()->model()->index(1, 0);
    // An empty rectangle means the inserted row has no mark.
    EXPECT_TRUE(delegate->clipboardMarkRect(list()->visualRect(inserted), inserted).isEmpty());
    const QRect mark = delegate->clipboardMarkRect(list()->visualRect(clipboardOnly), clipboardOnly);
    ASSERT_FALSE(mark.isEmpty());

    const auto tooltipAt = [&](QPoint at) {
        // A tooltip event at the point, sent to the viewport as a hover would.
        QHelpEvent event(QEvent::ToolTip, at, list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list()->viewport(), &event);
        settle();
        return QToolTip::text();
    };
    EXPECT_EQ(tooltipAt(mark.center()), "Copied to clipboard (no text field focused)");
    EXPECT_EQ(tooltipAt(list()->visualRect(inserted).center()), "Click to copy to clipboard");
    // Hidden so the tooltip does not stay up after the test.
    QToolTip::hideText();
}

TEST_F(TranscriptHistoryWindowTest, ClearAllAsksAndOnlyAConfirmedQuestionClearsEverything) {
    addToHistory({entry(1, "Say hello"), entry(2, "buy milk"), entry(3, "call mum")});
    openWindow();
    // A search that hides every row still offers Clear All.
    type("nothing matches this");
    EXPECT_TRUE(visibleLabels().contains("0 transcripts"));

    struct Answer {
        QString button;
        std::size_t left;
    };
    // Cancel first, which must leave all three, then Clear All, which must leave none.
    for (const Answer& answer : {Answer{"Cancel", 3}, Answer{"Clear All", 0}}) {
        SCOPED_TRACE(answer.button.toStdString());
        QAbstractButton* clearAll = button("Clear All");
        ASSERT_NE(clearAll, nullptr);
        clearAll->click();
        settle();
        QMessageBox* question = clearAllQuestion();
        ASSERT_NE(question, nullptr);
        // The question counts the whole history, not the zero rows the search shows.
        EXPECT_EQ(question->text(), "Clear all 3 transcripts?");
        queue.runUntilIdle();
        // Running the queue before any answer shows that nothing is deleted until the question is
        // answered.
        EXPECT_EQ(history.items.get().size(), 3u) << "nothing goes before the answer";

        QAbstractButton* choice = visibleWithAccessibleName<QAbstractButton>(question, answer.button);
        ASSERT_NE(choice, nullptr);
        choice->click();
        queue.runUntilIdle();
        settle();
        EXPECT_EQ(clearAllQuestion(), nullptr);
        EXPECT_EQ(history.items.get().size(), answer.left);
    }
    EXPECT_EQ(button("Clear All"), nullptr);
    // The search text is still there, so the empty view says no transcripts match.
    EXPECT_TRUE(visibleLabels().contains("No matching transcripts"));
}

TEST_F(TranscriptHistoryWindowTest, TheOpenQuestionFollowsTheHistory) {
    addToHistory({entry(1, "one"), entry(2, "two")});
    openWindow();
    button("Clear All")->click();
    settle();
    ASSERT_NE(clearAllQuestion(), nullptr);

    // The question still open takes in the new entry and counts three.
    addToHistory({entry(3, "three")});
    ASSERT_NE(clearAllQuestion(), nullptr);
    EXPECT_EQ(clearAllQuestion()->text(), "Clear all 3 transcripts?");

    // Clearing from outside the window closes the open question.
    history.clearAll();
    queue.runUntilIdle();
    settle();
    EXPECT_EQ(clearAllQuestion(), nullptr);
}

TEST_F(TranscriptHistoryWindowTest, ReopeningShowsTheSameWindowWithItsSearchText) {
    addToHistory({entry(1, "Say hello"), entry(2, "buy milk")});
    QWidget* window = openWindow();
    type("milk");
    // Closing only hides this window, unlike the settings window.
    window->close();
    settle();
    EXPECT_FALSE(window->isVisible());

    EXPECT_EQ(openWindow(), window);
    EXPECT_TRUE(window->isVisible());
    // The search text survives closing, and the list is still filtered by it.
    EXPECT_EQ(view()->searchField()->text(), "milk");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"buy milk"}));

    // Opening while the window is already shown keeps the same window.
    openWindow();
    EXPECT_EQ(controller.window(), window);
}

}  // namespace
}  // namespace quonvera
