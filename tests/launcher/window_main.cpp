// The real-window tests run inside one QApplication on an X display (Xvfb under ctest).
#include <gtest/gtest.h>

#include <QApplication>

#include "main_form.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    tavrune::PrepareWindowProcess();  // as the launcher does
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
