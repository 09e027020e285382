#pragma once

#include <memory>

class QWidget;

namespace quonvera {

class Clipboard;
class TranscriptHistoryPresenter;
class TranscriptHistoryServiceInterface;

// Owns the transcript history window for the whole run. The window is made on the first
// `showWindow()` and kept afterwards: closing it only hides it, and showing it again brings
// back the same window with the same search text. Main thread only.
class TranscriptHistoryWindowController {
public:
    TranscriptHistoryWindowController(TranscriptHistoryServiceInterface& history, Clipboard& clipboard);
    ~TranscriptHistoryWindowController();
    TranscriptHistoryWindowController(const TranscriptHistoryWindowController&) = delete;
    TranscriptHistoryWindowController& operator=(const TranscriptHistoryWindowController&) = delete;

    // Shows the window, making it on first use, and brings it to the front as the active window.
    void showWindow();

    // The window once it has been made, else null.
    QWidget* window() const;

private:
    std::unique_ptr<TranscriptHistoryPresenter> presenter_;
    std::unique_ptr<QWidget> window_;
};

}  // namespace quonvera
