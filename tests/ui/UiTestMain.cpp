// Widget tests run on an offscreen screen with the window's bridge installed.
#include <gtest/gtest.h>
#include <QApplication>

#include <thread>

#include "KetivoRicerche.h"
#include "KetivoThread.h"
#include "QtBridge.h"
#include "StartupValues.h"
#include "TestDir.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    quelvano::TQtBridge bridge;
    quelvano::SetCurrentBridge(&bridge);
    quelvano::DecideStartupValues();
    quelvano::SetConcurrencyLimits(2, false, false);
    quelvano::test::TestDir work;
    // quelvano-search, which some tests run, keeps its PDF text cache there
    // rather than in the user's.
    ::setenv("XDG_CACHE_HOME", work.Root().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    quelvano::SetCurrentBridge(nullptr);
    return result;
}
