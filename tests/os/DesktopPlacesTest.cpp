// The file manager's script and the places of what comes with the program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "InstalledPlaces.h"
#include "NautilusScript.h"
#include "ShellScript.h"
#include "StartupValues.h"
#include "TestDir.h"

namespace quelvano {
namespace {

using test::TestDir;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// HOME and XDG_DATA_HOME as the test says, put back afterwards.
class HomeFor {
public:
    HomeFor(const std::string& home, const char* dataHome) {
        for (int i = 0; i < 2; ++i) {
            const char* value = std::getenv(kNames[i]);
            saved_[i] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        }
        ::setenv("HOME", home.c_str(), 1);
        if (dataHome != nullptr) {
            ::setenv("XDG_DATA_HOME", dataHome, 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    ~HomeFor() {
        for (int i = 0; i < 2; ++i) {
            if (saved_[i]) {
                ::setenv(kNames[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(kNames[i]);
            }
        }
    }

private:
    static constexpr const char* kNames[2] = {"HOME", "XDG_DATA_HOME"};
    std::optional<std::string> saved_[2];
};

TEST(NautilusScript, TheLinesAndTheQuotedProgram) {
    const std::vector<std::string> lines = NautilusScriptLines("/opt/q/quelvano");
    ASSERT_EQ(lines.size(), 18u);  // after "#!/bin/bash": 19 in all
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "if [ \"$1\" = \"\" ];then");
    EXPECT_EQ(lines[2], "  DirWrk=${NAUTILUS_SCRIPT_CURRENT_URI#file://}");
    EXPECT_EQ(lines[9], "    DirWrk=${NAUTILUS_SCRIPT_SELECTED_FILE_PATHS%%$1*}");
    EXPECT_EQ(lines[15], "");
    EXPECT_EQ(lines[16], "");
    EXPECT_EQ(lines[17], "'/opt/q/quelvano' \"$DirWrk\"");
}

TEST(NautilusScript, APathWithBlanksAndShellCharactersStartsThatProgram) {
    TestDir dir;
    // A program whose path would break an unquoted line, or run something.
    const std::string folder = dir.Dir("my progs $(touch hacked) it's");
    const std::string program = folder + "/quelvano";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << dir.Path("args") << "'\n";
    ::chmod(program.c_str(), 0755);
    const std::string script =
        WriteShellScript(dir.Path("script"), NautilusScriptLines(program), false);
    // Opened on the background of a folder whose name has a blank.
    const std::string command = "cd '" + dir.Root() +
                                "' && NAUTILUS_SCRIPT_CURRENT_URI='file:///srv/my%20docs' "
                                "/bin/bash '" +
                                script + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Read(dir.Path("args")), "/srv/my docs\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("hacked")));
}

TEST(NautilusScript, FolderInstallReplaceAndRemove) {
    TestDir dir;
    const std::string home = dir.Dir("home");
    const HomeFor env(home, nullptr);
    const std::string modern = home + "/.local/share/nautilus/scripts/";
    const std::string old = home + "/.gnome2/nautilus-scripts/";

    // Neither folder: nothing is created.
    EXPECT_EQ(NautilusScriptsFolder(), modern);
    EXPECT_FALSE(InstallNautilusScript());
    EXPECT_FALSE(RemoveNautilusScript());
    EXPECT_FALSE(std::filesystem::exists(home + "/.local"));

    for (const std::string& folder : {modern, old}) {
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(folder);
        EXPECT_EQ(NautilusScriptsFolder(), folder);  // the old one wins when it is there
        const std::string path = folder + kNautilusScriptName;
        EXPECT_EQ(NautilusScriptPath(), path);
        ASSERT_TRUE(InstallNautilusScript());
        const std::string first = Read(path);
        std::string expected = "#!/bin/bash\n";
        for (const std::string& line : NautilusScriptLines(ExecutablePath())) {
            expected += line + "\n";
        }
        EXPECT_EQ(first, expected);
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        ASSERT_TRUE(InstallNautilusScript());  // again: replaced, the same bytes
        EXPECT_EQ(Read(path), first);
        EXPECT_TRUE(RemoveNautilusScript());
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(RemoveNautilusScript());
    }
}

TEST(NautilusScript, XdgDataHomeIsFollowed) {
    TestDir dir;
    const HomeFor env(dir.Dir("home"), dir.Dir("data").c_str());
    EXPECT_EQ(NautilusScriptsFolder(), dir.Path("data") + "/nautilus/scripts/");
    const HomeFor relative(dir.Path("home"), "relative/data");
    EXPECT_EQ(NautilusScriptsFolder(), dir.Path("home") + "/.local/share/nautilus/scripts/");
}

TEST(InstalledPlaces, BesideTheProgramFirstThenTheInstalledPlace) {
    TestDir dir;
    const std::string program = dir.Dir("bin");
    const std::string data = dir.Dir("share/quelvano");
    const std::string etc = dir.Dir("etc/quelvano");
    // Nothing anywhere: the place beside the program is named.
    EXPECT_EQ(HelpIndexPathIn(program, data), program + "/help/index.html");
    EXPECT_EQ(InstallationSettingsPathIn(program, etc), program + "/quelvano.conf");
    // Installed only.
    dir.File("share/quelvano/help/index.html", "<html>");
    dir.File("etc/quelvano/quelvano.conf", "");
    EXPECT_EQ(HelpIndexPathIn(program, data), data + "/help/index.html");
    EXPECT_EQ(InstallationSettingsPathIn(program, etc), etc + "/quelvano.conf");
    // A copy beside the program wins.
    dir.File("bin/help/index.html", "<html>");
    dir.File("bin/quelvano.conf", "");
    EXPECT_EQ(HelpIndexPathIn(program, data), program + "/help/index.html");
    EXPECT_EQ(InstallationSettingsPathIn(program, etc), program + "/quelvano.conf");
}

}  // namespace
}  // namespace quelvano
