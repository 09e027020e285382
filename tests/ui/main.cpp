// The widget tests need one QApplication for the whole program, on the test X server. Listing
// the tests (which the build does, without any display) needs none.
#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> application;
    if (!GTEST_FLAG_GET(list_tests)) application = std::make_unique<QApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
