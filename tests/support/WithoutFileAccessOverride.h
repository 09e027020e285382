#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quonvera::test {

// Runs `body` in a forked child that cannot bypass file permissions (root's CAP_DAC_OVERRIDE
// and CAP_DAC_READ_SEARCH are dropped; an ordinary user has neither), so that a file of mode
// 000 is as unreadable as it is for a user. Returns the lines the child logged. `body` must not
// use test assertions: check its effects on the files afterwards. A child that fails to drop
// the capabilities or does not exit normally is reported as a test failure.
std::vector<std::string> runWithoutFileAccessOverride(const std::function<void()>& body);

}  // namespace quonvera::test
