/*
 * Registers the program to start at login by writing a desktop entry into the autostart folder,
 * and unregisters by removing it. Whether it is registered is simply whether the file exists. The
 * Exec line is built by desktopEntryExecArgument in two passes: first the quoting of the Exec
 * rules, then the escaping that every key value needs.
 */
#include "platform/linux/XdgAutostartLoginItem.h"

#include "core/AtomicFile.h"
#include "platform/ApplicationIdentity.h"

#include <system_error>

namespace quonvera {

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path autostartFolder, std::filesystem::path program)
    : file_(std::move(autostartFolder) / (std::string(kApplicationId) + ".desktop")), program_(std::move(program)) {}

bool XdgAutostartLoginItem::isRegistered() const {
    std::error_code error;
    // The error_code overload makes an unreadable path count as not registered, instead of
    // throwing.
    return std::filesystem::exists(file_, error);
}

std::string desktopEntryExecArgument(const std::string& argument) {
    // Any of these characters makes the argument quoted. '%' is not among them; it is doubled in
    // the second pass instead.
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string field;
    if (argument.find_first_of(reserved) == std::string::npos) {
        field = argument;
    } else {
        // Inside quotes, only '"', '`', '$' and '\' get a backslash. For example, /x$y becomes
        // "/x\$y".
        field = "\"";
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') field += '\\';
            field += c;
        }
        field += "\"";
    }
    // The value of a key is unescaped once more before the Exec rules apply, and "%" starts a
    // field code.
    std::string value;
    // The second pass doubles each backslash, so "/x\$y" is stored as "/x\\$y". It also turns "%"
    // into "%%" and a line break into "\n".
    for (char c : field) {
        if (c == '\\') value += "\\\\";
        else if (c == '%') value += "%%";
        else if (c == '\n') value += "\\n";
        else value += c;
    }
    return value;
}

std::string XdgAutostartLoginItem::desktopEntry() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + std::string(kApplicationName) + "\n"
           "Comment=Hold-to-talk dictation\n"
           "Exec=" + desktopEntryExecArgument(program_.string()) + " --background\n"
           "Icon=" + std::string(kApplicationId) + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> XdgAutostartLoginItem::setRegistered(bool registered) {
    // Unregistering returns whatever removeFileKeepingLinks reports.
    if (!registered) return removeFileKeepingLinks(file_);
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    // The autostart folder may not exist yet on a fresh account, so it is created with its parents
    // first.
    if (error) return "Cannot create " + file_.parent_path().string() + ": " + error.message();
    // The file is written with mode 0644.
    return writeFileAtomically(file_, desktopEntry(), 0644);
}

}  // namespace quonvera
