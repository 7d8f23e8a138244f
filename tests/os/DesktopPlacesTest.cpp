// The file manager's script and the places of what comes with the program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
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

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file exists.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// HOME and XDG_DATA_HOME as the test says, put back afterwards.
class HomeFor {
public:
    // Both old values are saved before either variable changes. A null dataHome removes
    // XDG_DATA_HOME, which is how the default below HOME gets tested.
    HomeFor(const std::string& home, const char* dataHome) {
        for (int i = 0; i < 2; ++i) {
            const char* value = std::getenv(kNames[i]);
            // The text is copied because the pointer from getenv may not survive the setenv below.
            // nullopt keeps "was not set" apart from "was set to an empty text", so the destructor
            // can restore either.
            saved_[i] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        }
        ::setenv("HOME", home.c_str(), 1);
        if (dataHome != nullptr) {
            ::setenv("XDG_DATA_HOME", dataHome, 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    // Two of these may live in one scope: they are destroyed in reverse order, so the later one
    // puts back the values of the earlier, which then puts back the original ones.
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

TEST(NautilusScript, TheQuotedProgramStartsOnTheChosenFolder) {
    const std::vector<std::string> lines = NautilusScriptLines("/opt/q/quelvano");
    // back() on an empty vector is undefined, hence an ASSERT that stops the test.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "'/opt/q/quelvano' \"$DirWrk\"");
}

// The script run as the file manager runs it: in the folder it shows, the
// selected names as arguments and, as full paths, in
// NAUTILUS_SCRIPT_SELECTED_FILE_PATHS (one per line).
TEST(NautilusScript, TheFolderTheFileManagerHandsOver) {
    TestDir dir;
    // A program whose path would break an unquoted line, or run something.
    const std::string folder = dir.Dir("my progs $(touch hacked) it's");
    const std::string program = folder + "/quelvano";
    // The program writes its arguments one per line, so a result equal to the expected folder and
    // a line end shows that exactly one argument arrived, blanks and all.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << dir.Path("args") << "'\n";
    ::chmod(program.c_str(), 0755);
    const std::string script =
        WriteShellScript(dir.Path("script"), NautilusScriptLines(program), false);
    const std::string docs = dir.Dir("srv/docs");
    dir.Dir("srv/docs/doc");
    const std::string rossi = dir.Dir("x/Rossi/clienti");
    dir.Dir("x/Rossi/clienti/Rossi");
    const std::string verita = dir.Dir("my docs/Verità");
    dir.File("my docs/Verità/lettera.odt", "");
    // Expected is the chosen folder itself, or the shown one when nothing or a document is chosen.
    // The first two rows choose a name that already occurs in the shown path ("doc" in
    // "srv/docs"), which would mislead a script that searches the path for the name.
    const struct {
        const char* Name;
        std::string Shown;                  // the folder the file manager shows
        std::vector<std::string> Selected;  // the names chosen in it
        std::string Expected;
    } cases[] = {
        {"a folder whose name is in the shown one's", docs, {"doc"}, docs + "/doc"},
        {"a folder named as one above", rossi, {"Rossi"}, rossi + "/Rossi"},
        {"nothing chosen: the shown folder", verita, {}, verita},
        {"a document chosen: its folder", verita, {"lettera.odt"}, verita},
    };
    for (const auto& c : cases) {
        std::string paths, arguments;
        for (const std::string& name : c.Selected) {
            // The variable gets full paths, each closed by a line end, while the arguments are
            // bare names; with nothing chosen both are empty.
            paths += c.Shown + "/" + name + "\n";
            arguments += " " + ShellQuote(name);
        }
        std::string uri = "file://";  // escaped as the file manager escapes it
        for (const char ch : c.Shown) {
            // As a plain char, a byte of "à" may be negative, which isalnum does not allow and
            // %02X would print with too many digits. Unsigned, its two UTF-8 bytes become %C3%A0.
            const auto b = static_cast<unsigned char>(ch);
            if (std::isalnum(b) || std::string_view("/-._~").find(ch) != std::string_view::npos) {
                uri.push_back(ch);
            } else {
                // Room for the percent sign, two hex digits and the closing zero.
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", b);
                uri += escaped;
            }
        }
        const std::string command = "cd " + ShellQuote(c.Shown) +
                                    " && NAUTILUS_SCRIPT_SELECTED_FILE_PATHS=" + ShellQuote(paths) +
                                    " NAUTILUS_SCRIPT_CURRENT_URI=" + ShellQuote(uri) +
                                    " /bin/bash " + ShellQuote(script) + arguments;
        // Stops at a failed run, since the args file would still hold the answer of the row
        // before.
        ASSERT_EQ(std::system(command.c_str()), 0) << c.Name;
        EXPECT_EQ(Read(dir.Path("args")), c.Expected + "\n") << c.Name;
    }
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
    // Installing into a missing scripts folder fails and leaves the home untouched; removing then
    // has nothing to remove and gives false as well.
    EXPECT_FALSE(InstallNautilusScript());
    EXPECT_FALSE(RemoveNautilusScript());
    EXPECT_FALSE(std::filesystem::exists(home + "/.local"));

    // The order matters: the modern folder stays in place during the second round, so that round
    // shows the old one being preferred. With the old folder made first, the round for the modern
    // one would fail.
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
        // The mask 07777 takes in the set-id and sticky bits too, so the mode must be exactly
        // 0700.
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
    // A second guard on top of the first. A relative XDG_DATA_HOME is ignored and the default
    // below HOME used, as if it were not set.
    const HomeFor relative(dir.Path("home"), "relative/data");
    EXPECT_EQ(NautilusScriptsFolder(), dir.Path("home") + "/.local/share/nautilus/scripts/");
}

// Both places are passed in, so nothing installed on the machine matters. The files are added step
// by step, and the same calls are repeated after each step: neither place, the installed one, then
// both.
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
