#pragma once

#include "models/UpdateCheck.h"

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quonvera::ui {

// "Check for Updates...": says that the check runs, then what it found: up to date, a failure,
// or the new version with its release notes and a "Download" button that hands the download URL
// to `openDownload` (the desktop's handler). Installs nothing.
class UpdateCheckDialog final : public QDialog {
public:
    explicit UpdateCheckDialog(std::function<void(const std::string& url)> openDownload, QWidget* parent = nullptr);

    void showChecking();
    void showResult(const UpdateCheckResult& result);

private:
    void present();

    std::function<void(const std::string&)> openDownload_;
    std::string downloadUrl_;
    QLabel* icon_;
    QLabel* headline_;
    QLabel* message_;
    QLabel* notesTitle_;
    QPlainTextEdit* notes_;
    QPushButton* download_;
    QPushButton* close_;
};

}  // namespace quonvera::ui
