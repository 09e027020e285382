#pragma once

#include "platform/LoginItem.h"

#include <filesystem>
#include <string>

namespace quonvera {

// Start at login through the desktop's autostart folder: registered means the file
// `<autostart folder>/<application id>.desktop` exists. Registering writes it atomically with
// `Exec=<program> --background` (the window-less start); unregistering removes it.
class XdgAutostartLoginItem final : public LoginItem {
public:
    XdgAutostartLoginItem(std::filesystem::path autostartFolder, std::filesystem::path program);

    bool isRegistered() const override;
    std::optional<std::string> setRegistered(bool registered) override;

    const std::filesystem::path& file() const { return file_; }
    // The desktop entry that is written.
    std::string desktopEntry() const;

private:
    std::filesystem::path file_;
    std::filesystem::path program_;
};

// The program as an Exec argument: quoted and escaped as desktop entries require when it holds
// characters the launcher would otherwise interpret.
std::string desktopEntryExecArgument(const std::string& argument);

}  // namespace quonvera
