#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace quonvera::test {

// The gtest name of a table's case: its `name` member with every character that gtest and ctest
// do not take in a name (anything but letters, digits and '_') written as '_'. The fourth
// argument of INSTANTIATE_TEST_SUITE_P, so a failure and the ctest entry name the case:
//   INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, testing::Values(...), test::CaseName());
inline std::string caseName(std::string_view text) {
    std::string name;
    for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return caseName(info.param.name);
    }
};

}  // namespace quonvera::test
