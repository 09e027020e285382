#pragma once

#include "dictation/contract/HotkeyManagerInterface.h"

#include <string>
#include <vector>

namespace quonvera::test {

// Notes each hotkey event by name ("press", "release", "escape", "paste") in the order it came.
class RecordingHotkeyDelegate final : public HotkeyManagerDelegate {
public:
    void hotkeyManagerDidPressHotkey() override { calls.emplace_back("press"); }
    void hotkeyManagerDidReleaseHotkey() override { calls.emplace_back("release"); }
    void hotkeyManagerDidPressEscape() override { calls.emplace_back("escape"); }
    void hotkeyManagerDidPressPasteShortcut() override { calls.emplace_back("paste"); }
    std::vector<std::string> calls;
};

}  // namespace quonvera::test
