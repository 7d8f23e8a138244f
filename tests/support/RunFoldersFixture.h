// A test of the per-file search with a temporary directory of its own and
// default installation settings, but for the outside converters, which run
// unconfined (most tests stand a script in for them, which starts programs;
// the confinement has tests of its own); both put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>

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
        SetInstallationSettings(Settings());
    }
    // The settings of these tests, with more lines.
    static TInstallationSettings Settings(const std::string& more = "") {
        TInstallationSettings settings;
        settings.Parse("converter_confinement = off\n" + more);
        return settings;
    }
    void TearDown() override {
        SetStartupValues(TStartupValues());
        SetInstallationSettings(TInstallationSettings());
    }
    // A bash script standing in for pdftotext, which reads the document as
    // "$2" and writes its text on standard output; moreSettings are further
    // lines of the installation settings. Returns the script's path.
    std::string UseConverter(const std::string& script, const std::string& moreSettings = "") {
        const std::string converter = docs_.File("bin/pdftotext", "#!/bin/bash\n" + script);
        ::chmod(converter.c_str(), 0700);
        SetInstallationSettings(Settings("pdftotext_path = " + converter + "\n" + moreSettings));
        return converter;
    }

    // The search of text in a file as a run makes it, the place wanted;
    // found and title, when given, get the place and the document's title.
    static std::pair<TSearchOutcome, std::string> SearchFile(const std::string& file,
                                                             const std::string& text,
                                                             bool ignoreAccents = false,
                                                             TFoundPlace* found = nullptr,
                                                             std::string* title = nullptr,
                                                             bool foldBlanks = false) {
        TRicerche r;
        r.WantsPlace = true;
        r.IgnoreAccents = ignoreAccents;
        r.NormaliseSpaces = foldBlanks;
        r.PrepareSearchText(text);
        r.RicercaPerEstensione(file);
        if (found != nullptr) {
            *found = r.Found;
        }
        if (title != nullptr) {
            *title = r.Title;
        }
        return {r.Outcome, r.ErrorMessage};
    }

    TestDir temp_;  // the temporary directory
    TestDir docs_;  // where the documents go
};

}  // namespace quelvano::test
