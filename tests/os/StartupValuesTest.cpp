/*
 * Checks the values worked out at startup (login, temporary directory, developer mode, program
 * name) and the installation settings they partly depend on. Tests set variables and process-wide
 * settings first and then compute, since ComputeStartupValues reads both when it is called. The
 * fixture saves the variables before a test and restores them, with default settings, after it.
 * The settings tests need no fixture: they parse into objects of their own.
 */
#include "StartupValues.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "InstallationSettings.h"
#include "TestDir.h"

namespace quelvano {
namespace {

// Restores the variables the tests change, so that later tests (in the same
// process) find their temporary directory again.
class StartupValues : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"USER", "USERNAME", "LOGNAME", "TEMP", "TMP", "TMPDIR"}) {
            const char* value = std::getenv(name);
            // nullopt marks a variable that was not set, so that TearDown removes it instead of
            // leaving it empty.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        // TearDown also runs when an ASSERT has ended the test early, so a developer account set
        // there cannot reach later tests.
        SetInstallationSettings(TInstallationSettings());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Null removes the variable, an empty text sets it to nothing; the table below uses both.
void Env(const char* name, const char* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

TEST_F(StartupValues, LoginNameAndTemporaryDirectoryFromTheEnvironment) {
    // Without any of the three, the user database's name of this process's user.
    const struct passwd* self = ::getpwuid(::geteuid());
    ASSERT_NE(self, nullptr);
    // Copied at once, since a later getpwuid may overwrite the record it returned.
    const std::string database = self->pw_name;
    std::string databaseUpper = database;
    for (char& c : databaseUpper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The first non-empty one of USER, USERNAME and LOGNAME is the login, then the user database;
    // TEMP comes before TMP and TMPDIR, then /tmp. A closing slash is added where it is missing:
    // "/var/tmp" becomes "/var/tmp/" and "/t1/" stays as it is.
    const struct {
        const char *User, *UserName, *LogName, *Temp, *Tmp, *TmpDir;
        std::string Login, Upper;
        const char* TempDirectory;
    } cases[] = {
        {"", "anna", "carla", nullptr, "/var/tmp", nullptr, "anna", "ANNA", "/var/tmp/"},
        {"", "", "carla", nullptr, nullptr, nullptr, "carla", "CARLA", "/tmp/"},
        {"", "", "", nullptr, nullptr, nullptr, database, databaseUpper, "/tmp/"},
        {"bob", "anna", "carla", "/t1/", "/t2", "/t3", "bob", "BOB", "/t1/"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, "/t3", database, databaseUpper, "/t3/"},
    };
    for (const auto& c : cases) {
        Env("USER", c.User);
        Env("USERNAME", c.UserName);
        Env("LOGNAME", c.LogName);
        Env("TEMP", c.Temp);
        Env("TMP", c.Tmp);
        Env("TMPDIR", c.TmpDir);
        const TStartupValues v = ComputeStartupValues();
        EXPECT_EQ(v.LoginName, c.Login);
        EXPECT_EQ(v.LoginNameUpper, c.Upper);
        EXPECT_EQ(v.TempDirectory, c.TempDirectory);
        EXPECT_FALSE(v.RepositoryMode);
    }
    // A relative one is made absolute at once: children start elsewhere.
    Env("TEMP", "tmp-relativo");
    EXPECT_EQ(ComputeStartupValues().TempDirectory,
              std::filesystem::current_path().string() + "/tmp-relativo/");
}

TEST_F(StartupValues, DeveloperModeComparesTheLoginExactlyOutsideTheRepository) {
    TInstallationSettings settings;
    settings.Parse("local_developer_account = dev\n");
    SetInstallationSettings(settings);
    Env("USER", "dev");
    EXPECT_TRUE(ComputeStartupValues().DeveloperMode);
    // Differs from the account in case alone, which is enough not to match.
    Env("USER", "Dev");
    EXPECT_FALSE(ComputeStartupValues().DeveloperMode);
    SetInstallationSettings(TInstallationSettings());
    Env("USER", "");
    Env("USERNAME", "");
    EXPECT_FALSE(ComputeStartupValues().DeveloperMode);  // empty account matches nobody
}

TEST_F(StartupValues, TestRunRules) {
    TStartupValues developer;
    developer.DeveloperMode = true;
    const TStartupValues other;
    EXPECT_TRUE(IsTestRunFor("/tmp/prog", developer, ""));
    EXPECT_FALSE(IsTestRunFor("/tmp/prog", other, ""));
    EXPECT_FALSE(IsTestRunFor("/opt/prog", developer, ""));
    // A path containing the given build folder, compared without regard to case, makes a test run
    // for anybody. An empty folder text matches nothing, and a program below /tmp counts just for
    // the developer.
    EXPECT_TRUE(IsTestRunFor("/home/d/Build/prog", other, "/build/"));
    EXPECT_FALSE(IsTestRunFor("/home/d/prog", other, ""));
}

TEST_F(StartupValues, ProgramIdentity) {
    EXPECT_EQ(ProgramNameOf("/opt/prog/prog"), "prog");
    EXPECT_EQ(ProgramNameOf("/opt/prog/prog.bin"), "prog");
    // The name of the test executable itself, so renaming that means changing this line.
    EXPECT_EQ(ProgramName(), "os_tests");
    EXPECT_EQ(ProgramFolder().front(), '/');
    EXPECT_NE(ProgramFolder().back(), '/');
}

TEST(InstallationSettings, FileValuesOverDefaultsAndProblemsWithoutValues) {
    TInstallationSettings s;
    EXPECT_EQ(s.Text("pdftotext_path"), "/usr/bin/pdftotext");
    EXPECT_EQ(s.Number("odf_entry_limit"), 1073741824);
    // Blanks around key and value and the CR before the line end are dropped, and a comment line
    // is skipped.
    s.Parse(
        "# commento\n pdftotext_path =  /opt/x/pdftotext \r\nodf_entry_limit=abc\n"
        "smtp_password = segreto\nnonsense\nsconosciuta = segreto2\n");
    EXPECT_EQ(s.Text("pdftotext_path"), "/opt/x/pdftotext");
    EXPECT_EQ(s.Number("odf_entry_limit"), 1073741824);  // not a number: the default
    EXPECT_EQ(s.Text("smtp_password"), "segreto");
    ASSERT_EQ(s.Problems.size(), 2u);
    for (const std::string& p : s.Problems) {
        // "segreto" is also the start of "segreto2", so one search covers the password and the
        // unknown key's value.
        EXPECT_EQ(p.find("segreto"), std::string::npos) << p;
    }
}

TEST(InstallationSettings, PasswordsOnlyFromAFileNobodyElseCanRead) {
    test::TestDir dir;
    const std::string path =
        dir.File("quelvano.conf", "smtp_user = anna\nsmtp_password = segreto\n");
    // Read permission for the group (0640) or for others (0604) is enough to withhold the
    // password. The user name is still read, so the file as a whole is not refused.
    for (const auto& [mode, trusted] : {std::pair{0600, true}, {0640, false}, {0604, false}}) {
        ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
        TInstallationSettings s;
        s.LoadFile(path);
        EXPECT_EQ(s.Text("smtp_user"), "anna") << std::oct << mode;
        EXPECT_EQ(s.Text("smtp_password"), trusted ? "segreto" : "") << std::oct << mode;
        // Withholding leaves a note in SecretsWithheld, which must not contain the password
        // itself.
        EXPECT_EQ(s.SecretsWithheld.empty(), trusted) << std::oct << mode;
        EXPECT_EQ(s.SecretsWithheld.find("segreto"), std::string::npos);
    }
}

}  // namespace
}  // namespace quelvano
