/*
 * Pins down the rules for analysis paths in the repository: how a path splits into application,
 * version and analysis, which versions count as releases, and which files a list or a search
 * keeps. Most tests run a table of paths or versions and print the failing one. The installation
 * settings are shared by the whole process, so the last test reads the defaults first, sets its
 * own values, then puts empty settings back.
 */
#include "AnalysisFilters.h"

#include <gtest/gtest.h>

#include "AnalysisTypes.h"
#include "InstallationSettings.h"

namespace quelvano {
namespace {

TEST(AnalysisPath, GrammarInAnyLetterCase) {
    const struct {
        const char* Path;
        bool Analysis;
        const char *Application, *Version, *Name;
    } cases[] = {
        {"R:\\APP\\PAY/01.00.00/analisi/CUST/spec.odt", true, "PAY", "01.00.00", "CUST"},
        {"r:\\app\\pay/02.00.00/ANALISI/cust/SPEC.ODT", true, "PAY", "02.00.00", "CUST"},
        {"R:\\App\\Pay/x/AnAlIsI/c/d/e/f.odt", true, "PAY", "X", "C"},
        {"R:\\APP\\//analisi//x", true, "", "", ""},  // empty pieces are pieces
        {"R:\\APP\\PAY/01.00.00/analisi/spec.odt", false, "", "", ""},
        {"R:\\APP\\PAY/01.00.00/analisis/CUST/x.odt", false, "", "", ""},
        {"R:\\APP\\PAY/01.00.00/analisi", false, "", "", ""},
        {"./R:\\APP\\PAY/01.00.00/analisi/CUST/x.odt", false, "", "", ""},
        {"R:/APP/PAY/01.00.00/analisi/CUST/x.odt", false, "", "", ""},
        {"R:\\APP", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const auto& c : cases) {
        const auto split = SplitAnalysisPath(c.Path);
        ASSERT_EQ(split.has_value(), c.Analysis) << c.Path;
        if (split) {
            EXPECT_EQ(split->Application, c.Application) << c.Path;
            EXPECT_EQ(split->Version, c.Version) << c.Path;
            EXPECT_EQ(split->Analysis, c.Name) << c.Path;
        }
    }
    const auto split = SplitAnalysisPath("r:\\app\\payroll/01.00.00/analisi/customers/x/spec.odt");
    // The key leaves out the version and the folders between analysis and file (here "x"), so the
    // same document in two versions gets one key.
    EXPECT_EQ(VersionKey(*split, "r:\\app\\payroll/01.00.00/analisi/customers/x/spec.odt"),
              "PAYROLL;CUSTOMERS;SPEC.ODT");
}

// A release is three groups of exactly two digits joined by dots. Equal first and second groups
// are refused in the cases 20.20, 35.35 and 99.99 but accepted in 00.00 and 19.19, while 20.21 and
// 21.20 pass.
TEST(AnalysisPath, ReleaseVersions) {
    const std::pair<const char*, bool> cases[] = {
        {"01.02.03", true},  {"19.19.00", true},   {"20.21.00", true},  {"00.00.00", true},
        {"99.98.99", true},  {"21.20.00", true},   {"20.20.00", false}, {"35.35.12", false},
        {"99.99.99", false}, {"1.2.3", false},     {"01-02-03", false}, {"AA.01.02", false},
        {"01.02.0", false},  {"01.02.034", false}, {"01.0x.03", false}, {"", false},
        {"-1.02.03", false},
    };
    for (const auto& [version, release] : cases) {
        EXPECT_EQ(IsReleaseVersion(version), release) << version;
    }
}

// Files with one key compete and the highest release stays: 02.00.00 beats 01.00.00 for CUST, and
// 20.21.00 beats 03.00.00 for ALTRA. SOLO and SOLO2 go although they have no rival, because
// 20.20.00 and 1.0 aren't releases. DOPPIO has z.odt twice in the same version, and the later path
// stays. Paths that don't split as analyses, such as w.odt, are left alone.
TEST(AnalysisPath, OptimisationKeepsTheHighestReleaseInPlace) {
    TRunFileList list;
    const std::vector<std::string> paths = {
        "/home/anna/spec.odt",
        "R:\\APP\\PAY/01.00.00/analisi/CUST/spec.odt",
        "r:\\app\\pay/02.00.00/ANALISI/cust/SPEC.ODT",
        "R:\\APP\\PAY/20.20.00/analisi/SOLO/x.odt",
        "R:\\APP\\PAY/1.0/analisi/SOLO2/y.odt",
        "R:\\APP\\PAY/01.00.00/analisi/DOPPIO/a/z.odt",
        "R:\\APP\\PAY/01.00.00/analisi/DOPPIO/b/z.odt",
        "R:\\APP\\PAY/01.00.00/analisi/w.odt",
        "R:\\APP\\PAY/03.00.00/analisi/ALTRA/spec.odt",
        "R:\\APP\\PAY/20.21.00/analisi/ALTRA/spec.odt",
    };
    for (const std::string& p : paths) {
        list.Add(p, {});
    }
    OptimiseAnalysisVersions(list);
    std::vector<std::string> after;
    for (const auto& entry : list) {
        after.push_back(entry.Path);
    }
    // The order expected isn't that of the Add calls: the 02.00.00 file was added third but comes
    // after w.odt, added eighth. It agrees with the order of the paths compared without regard to
    // case.
    EXPECT_EQ(after, (std::vector<std::string>{
                         "/home/anna/spec.odt",
                         "R:\\APP\\PAY/01.00.00/analisi/DOPPIO/b/z.odt",
                         "R:\\APP\\PAY/01.00.00/analisi/w.odt",
                         "r:\\app\\pay/02.00.00/ANALISI/cust/SPEC.ODT",
                         "R:\\APP\\PAY/20.21.00/analisi/ALTRA/spec.odt",
                     }));
    // Looking up by path must still give the right position after entries before it were dropped.
    EXPECT_EQ(list.IndexOf("R:\\APP\\PAY/01.00.00/analisi/w.odt"), 2);
    OptimiseAnalysisVersions(list);  // nothing more to drop
    EXPECT_EQ(list.Count(), 5u);
}

TEST(AnalysisPath, TypeFilterAndOldDocuments) {
    TAnalysisFilterState state;
    state.OptimiseAnalyses = true;
    // Sized from the type table, so that an index means the same type in both.
    state.TickedTypes.assign(AnalysisTypeTable().size(), true);
    state.TickedTypes[3] = false;  // "Tecniche/Programmi": TECH/PROG
    state.RepositoryMode = true;
    state.OldDocumentsPrefix = "V:\\VECCHI\\";
    const struct {
        const char* Path;
        bool Optimise, Passes;
    } cases[] = {
        {"R:\\APP\\PAY/01.00.00/analisi/C/tech/prog/a.odt", true, false},
        {"r:\\app\\PAY/01.00.00/analisi/C/Tech/Prog/a.odt", true, false},
        {"R:\\APP\\PAY/01.00.00/analisi/C/TECH/PROGRAMMI/a.odt", true, true},
        {"R:\\APP\\PAY/01.00.00/analisi/C/TECH/COPY/a.odt", true, true},
        {"R:\\APP\\PAY/01.00.00/analisi/C/tech/prog/a.odt", false, true},
        {"/srv/TECH/PROG/a.odt", true, true},  // not in the repository
        {"v:\\vecchi\\PAY/a.odt", true, false},
        {"v:\\vecchi\\PAY/a.odt", false, false},
        {"V:\\VECCHIO\\a.odt", false, true},
    };
    // An unticked type blocks a path only with OptimiseAnalyses on, while the old documents'
    // prefix blocks it either way. Whole folder names are compared, so PROGRAMMI isn't PROG; the
    // prefix ends in a backslash, so V:\VECCHIO isn't under V:\VECCHI\.
    for (const auto& c : cases) {
        state.OptimiseAnalyses = c.Optimise;
        EXPECT_EQ(PassesAnalysisFilters(c.Path, state), c.Passes) << c.Path << " " << c.Optimise;
    }
    // The last case left OptimiseAnalyses false, so this also shows that AnalysisTypeAllowed goes
    // by the tick alone.
    EXPECT_FALSE(AnalysisTypeAllowed("R:\\APP\\x/TECH/PROG/", 3, state));
    EXPECT_TRUE(AnalysisTypeAllowed("R:\\APP\\x/TECH/PROG/", 4, state));
    // Outside repository mode the window offers no types: none filters.
    TAnalysisFilterState noTypes;
    noTypes.OptimiseAnalyses = true;
    EXPECT_TRUE(PassesAnalysisFilters("R:\\APP\\x/TECH/PROG/a.odt", noTypes));
    // Outside repository mode the archive is searched like any folder.
    state.RepositoryMode = false;
    EXPECT_TRUE(PassesAnalysisFilters("V:\\VECCHI\\a.odt", state));
    state.RepositoryMode = true;
    // An empty prefix has to mean no archive at all, since every path starts with the empty
    // string.
    state.OldDocumentsPrefix.clear();
    EXPECT_TRUE(PassesAnalysisFilters("V:\\VECCHI\\a.odt", state));
}

TEST(AnalysisPath, ExclusionsFromTheInstallationSettings) {
    EXPECT_EQ(RepositoryExclusions(),
              std::vector<std::string>{"doc_prima_macro_compilatori_nuovi"});
    EXPECT_EQ(OldDocumentsPrefix(), "");
    TInstallationSettings settings;
    settings.Parse(
        "repository_excluded_folder = doc_prima_framework_2\n"
        "repository_old_documents_prefix = v:\\Vecchi\\\n");
    SetInstallationSettings(settings);
    // The folder from the settings is added after the built-in one and doesn't replace it.
    EXPECT_EQ(RepositoryExclusions(), (std::vector<std::string>{"doc_prima_macro_compilatori_nuovi",
                                                                "doc_prima_framework_2"}));
    EXPECT_EQ(OldDocumentsPrefix(), "V:\\VECCHI\\");
    // Without this, tests run later in the same process would see this test's folder and prefix.
    SetInstallationSettings(TInstallationSettings());
}

}  // namespace
}  // namespace quelvano
