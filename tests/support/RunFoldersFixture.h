// A test of the per-file search with a temporary directory of its own and
// default installation settings; both put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "InstallationSettings.h"
#include "KetivoRicerche.h"
#include "StartupValues.h"
#include "TestDir.h"

namespace quelvano::test {

class RunFoldersFixture : public testing::Test {
protected:
    void SetUp() override {
        TStartupValues values;
        values.TempDirectory = temp_.Root() + "/";
        SetStartupValues(values);
        SetInstallationSettings(TInstallationSettings());
    }
    void TearDown() override {
        SetStartupValues(TStartupValues());
        SetInstallationSettings(TInstallationSettings());
    }

    TestDir temp_;  // the temporary directory
    TestDir docs_;  // where the documents go
};

}  // namespace quelvano::test
