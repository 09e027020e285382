#pragma once

#include "platform/AppDirectories.h"

#include <filesystem>
#include <vector>

namespace quonvera {

// The folders of the XDG base directory rules, read from the environment:
// $XDG_CONFIG_HOME/quonvera/defaults.json, $XDG_DATA_HOME/Quonvera (old: Brem),
// a private folder under $XDG_RUNTIME_DIR (else $TMPDIR, else /tmp), $XDG_CACHE_HOME/quonvera/models.
AppDirectories xdgAppDirectories();

// The data folders of the XDG base directory rules, most important first: $XDG_DATA_HOME (else
// ~/.local/share), then each absolute folder of $XDG_DATA_DIRS (else /usr/local/share, /usr/share).
std::vector<std::filesystem::path> xdgDataFolders();

// Where the desktop starts applications at login: $XDG_CONFIG_HOME/autostart (else
// ~/.config/autostart).
std::filesystem::path xdgAutostartFolder();

// Creates `folder` (and parents) if needed and makes it readable by the owner only.
// Returns false when it cannot be made private.
bool ensurePrivateFolder(const std::filesystem::path& folder);

}  // namespace quonvera
