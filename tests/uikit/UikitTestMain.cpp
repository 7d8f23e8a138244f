// The shared window pieces show messages and process events: an offscreen application.
#include <gtest/gtest.h>
#include <QApplication>

#include "StartupValues.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    quelvano::DecideStartupValues();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
