// A main window opened for one test, on a settings file of its own in a
// temporary folder, with every dialog scripted.
#pragma once

#include <gtest/gtest.h>
#include <QTest>

#include <memory>

#include "KetivoGestCfg.h"
#include "Quelvano_Unit.h"
#include "ScriptedDialogs.h"
#include "TestDir.h"

namespace quelvano::test {

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        where_ = {dir_.Dir("prog"), "quelvano", "anna", false, dir_.Path("config"), true};
        SetSettingsLocation(&where_);
        BeforeWindow();
        form_ = std::make_unique<TForm1>();
        form_->FormCreate({});
        // No settings file yet: a first start, which shows the About window.
        firstStartModals_ = dialogs_.ModalCount;
        dialogs_.ModalCount = 0;
        form_->show();
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    }
    void TearDown() override {
        form_.reset();
        SetSettingsLocation(nullptr);
    }
    // What a test puts in place before the window opens (documents, say).
    virtual void BeforeWindow() {}

    TestDir dir_;
    TSettingsLocation where_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<TForm1> form_;
    int firstStartModals_ = 0;
};

}  // namespace quelvano::test
