// The protocol clients read the start-up values (the log folder, the login).
#include <gtest/gtest.h>

#include "StartupValues.h"

int main(int argc, char** argv) {
    quelvano::DecideStartupValues();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
