#pragma once

#include "support/SpawnedProcess.h"
#include "support/TemporaryFolder.h"

#include <chrono>

namespace quonvera::test {

// The desktop the text-insertion suites type into, on the X display and session bus of
// scripts/with-test-servers.sh: openbox managing the windows (focus, active window) and the AT-SPI
// accessibility bus. Both are ended when this goes away, the bus first.
class TestDesktop {
public:
    // Starts both and waits for each to answer. Throws std::runtime_error saying which did not
    // come up within `timeout`, or which program is not installed.
    explicit TestDesktop(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    bool windowManagerAnswers();
    bool accessibilityBusAnswers();

    TemporaryFolder scratch_;
    SpawnedProcess windowManager_;
    std::optional<SpawnedProcess> accessibilityBus_;
};

}  // namespace quonvera::test
