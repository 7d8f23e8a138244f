/*
 * Checks which external program a document, folder or PDF is handed to, and with what arguments. A
 * RecordingOpener sets up the desktop variables and the installed program names, the tested
 * function picks a program and starts it, and TakeStart gives that start back as text. The
 * functions read the process's environment, installed programs and installation settings, so these
 * must be in place before the call, and changed settings are put back afterwards.
 */
#include "DesktopOpener.h"
#include "PdfViewer.h"

#include <gtest/gtest.h>

#include "InstallationSettings.h"
#include "RecordingOpener.h"
#include "TestDir.h"

namespace quelvano {
namespace {

using test::RecordingOpener;
using Desktop = RecordingOpener::Desktop;

// Detected follows from the variables alone, Opener also from what is installed. The third string
// is compared exactly ("gnome" counts, "GNOME" does not); the fourth is cut at colons and needs a
// whole piece to match, so "ubuntu:GNOME" counts and "GNOMEX:KDEX" does not. The desktop's own
// program comes before xdg-open, and GNOME with just kfmclient installed gets an empty command.
TEST(DesktopOpener, DesktopVariablesAndInstalledOpenersDecideTheCommand) {
    using Names = std::vector<std::string>;
    const struct {
        Desktop Env;
        Names Installed;
        TipoDeskMang Detected;
        Names Opener;
    } cases[] = {
        {{"1", "", "", ""}, {"gnome-open", "xdg-open"}, TipoDeskMang::dmGnome, {"gnome-open"}},
        {{"", "", "gnome", ""}, {"xdg-open"}, TipoDeskMang::dmGnome, {"xdg-open"}},
        {{"", "", "GNOME", ""}, {"gnome-open", "xdg-open"}, TipoDeskMang::dmBoh, {"xdg-open"}},
        {{"", "true", "", ""},
         {"kfmclient", "xdg-open"},
         TipoDeskMang::dmKde,
         {"kfmclient", "exec"}},
        {{"", "", "kde", ""}, {"xdg-open"}, TipoDeskMang::dmKde, {"xdg-open"}},
        {{"", "", "", "ubuntu:GNOME"},
         {"gnome-open", "xdg-open"},
         TipoDeskMang::dmGnome,
         {"gnome-open"}},
        {{"", "", "", "GNOME-Classic:GNOME"}, {"xdg-open"}, TipoDeskMang::dmGnome, {"xdg-open"}},
        {{"", "", "", "KDE"}, {"kfmclient"}, TipoDeskMang::dmKde, {"kfmclient", "exec"}},
        {{"", "", "plasma", "KDE"}, {"xdg-open"}, TipoDeskMang::dmKde, {"xdg-open"}},
        {{"", "", "", "XFCE"},
         {"gnome-open", "kfmclient", "xdg-open"},
         TipoDeskMang::dmBoh,
         {"xdg-open"}},
        {{"", "", "", "X-Cinnamon"}, {"xdg-open"}, TipoDeskMang::dmBoh, {"xdg-open"}},
        {{"", "", "", "GNOMEX:KDEX"}, {"xdg-open"}, TipoDeskMang::dmBoh, {"xdg-open"}},
        {{"", "", "xfce", ""}, {}, TipoDeskMang::dmBoh, {}},
        {{"1", "", "", ""}, {"kfmclient"}, TipoDeskMang::dmGnome, {}},
    };
    for (const auto& c : cases) {
        RecordingOpener opener(c.Installed, c.Env);
        const std::string label = std::string(c.Env.DesktopSession) + "|" + c.Env.CurrentDesktop;
        EXPECT_EQ(DetectDesktopManager(), c.Detected) << label;
        EXPECT_EQ(DesktopOpener(), c.Opener) << label;
    }
    // Unlike DesktopOpener, the command as text does not ask what is installed: with no program at
    // all, KDE still gives kfmclient exec.
    RecordingOpener opener({}, {"", "", "kde", ""});
    EXPECT_EQ(DesktopOpenCommand(), "kfmclient exec");
    RecordingOpener::SetDesktop({"", "", "", "XFCE"});
    EXPECT_EQ(DesktopOpenCommand(), "");
}

TEST(DesktopOpener, HandsThePathOverAsOneAbsoluteArgument) {
    test::TestDir t;
    // Blanks, quotes, a leading "-" and shell characters: none of it may
    // split the path, make it an option or reach a shell.
    const std::string name = "-n \"nota\" $(touch X) 'a';b.odt";
    const std::string file = t.File("docs/" + name);
    RecordingOpener opener({"gnome-open", "xdg-open"}, {"1", "", "", ""});

    EXPECT_EQ(OpenWithDesktop(file), TOpenOutcome::ooStarted);
    // The program stands on the first line and its arguments follow, one bracketed line apiece, so
    // a path split at a blank would show as extra lines. An absolute path starts with a slash,
    // which keeps the "-" of the name from making it an option.
    EXPECT_EQ(opener.TakeStart(), "gnome-open\n[" + file + "]\n");

    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(t.Root());
    EXPECT_EQ(OpenWithDesktop("docs/" + name, "xdg-open", "--uno \"due tre\""),
              TOpenOutcome::ooStarted);
    // The working directory belongs to the whole process. The EXPECT above goes on after a
    // failure, so this line is reached either way.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(opener.TakeStart(), "xdg-open\n[--uno]\n[due tre]\n[" + file + "]\n");
    // A shell running $(touch X) would leave X in its working directory: the root, current during
    // the second call, or the document's folder.
    EXPECT_FALSE(std::filesystem::exists(t.Path("X")));
    EXPECT_FALSE(std::filesystem::exists(t.Path("docs/X")));

    EXPECT_EQ(OpenWithDesktop(t.Path("docs/manca.odt")), TOpenOutcome::ooMissingFile);
    opener.Install({});
    EXPECT_EQ(OpenWithDesktop(file), TOpenOutcome::ooNoOpener);
    EXPECT_FALSE(opener.Started());
}

TEST(DesktopOpener, FolderOpensInNautilusOnGnomeElseWithXdgOpen) {
    test::TestDir t;
    const std::string file = t.File("con spazi/a.odt");
    const std::string folder = t.Path("con spazi/");
    RecordingOpener opener({"nautilus", "xdg-open"}, {"", "", "", "GNOME"});
    EXPECT_EQ(OpenFolderInFileManager(file), TOpenOutcome::ooStarted);
    EXPECT_EQ(opener.TakeStart(), "nautilus\n[" + folder + "]\n");
    // A file that is gone still opens its folder; the folder itself too.
    EXPECT_EQ(OpenFolderInFileManager(t.Path("con spazi/gone.odt")), TOpenOutcome::ooStarted);
    EXPECT_EQ(opener.TakeStart(), "nautilus\n[" + folder + "]\n");

    // nautilus is still installed, yet XFCE gets xdg-open; further down, GNOME without nautilus
    // falls back to xdg-open as well.
    RecordingOpener::SetDesktop({"", "", "", "XFCE"});
    EXPECT_EQ(OpenFolderInFileManager(t.Path("con spazi")), TOpenOutcome::ooStarted);
    EXPECT_EQ(opener.TakeStart(), "xdg-open\n[" + folder + "]\n");
    opener.Install({"xdg-open"});
    RecordingOpener::SetDesktop({"1", "", "", ""});
    EXPECT_EQ(OpenFolderInFileManager(file), TOpenOutcome::ooStarted);
    EXPECT_EQ(opener.TakeStart(), "xdg-open\n[" + folder + "]\n");

    EXPECT_EQ(OpenFolderInFileManager(t.Path("manca/a.odt")), TOpenOutcome::ooMissingFile);
    opener.Install({});
    EXPECT_EQ(OpenFolderInFileManager(file), TOpenOutcome::ooNoOpener);
    EXPECT_FALSE(opener.Started());
}

TEST(DesktopOpener, DriveLettersMapToTheirMountPoints) {
    TInstallationSettings settings;
    settings.Parse("mount_point_g = /media/anna/BACKUP\n");
    SetInstallationSettings(settings);
    // The letter's case does not matter. "G:\Anno 2024\b.ods" has G: replaced by the mount point
    // parsed above and its backslashes turned into slashes; K has an empty mount point, so just
    // "/z" is left. A path with a forward slash after the colon, or with no drive letter, comes
    // back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Docs\\a.odt", "/media/DiscoC/Docs/a.odt"},
        {"c:\\Docs\\", "/media/DiscoC/Docs/"},
        {"P:\\x", "/media/DiscoP/x"},
        {"e:\\", "/dev/scd0/"},
        {"G:\\Anno 2024\\b.ods", "/media/anna/BACKUP/Anno 2024/b.ods"},
        {"K:\\z", "/z"},  // no mount point set
        {"Z:\\z", "/z"},
        {"D", "/dev/scd1/"},
        {"/home/anna/a.odt", "/home/anna/a.odt"},
        {"C:/Docs", "C:/Docs"},
        {"", ""},
    };
    for (const auto& [path, mapped] : cases) {
        EXPECT_EQ(MapDriveLetterPath(path), mapped) << path;
    }
    SetInstallationSettings(TInstallationSettings());
}

}  // namespace
}  // namespace quelvano

namespace quelvano {
namespace {

TEST(PdfViewer, TheViewersThatTakeAPageAndTheProgramOfAnEntry) {
    // A viewer without a known way to open at a page (xreader, or no name) gives an empty command.
    // qpdfview takes the page as a suffix of the path, so it shares one argument with it.
    const struct {
        const char* Program;
        std::vector<std::string> Command;
    } cases[] = {
        {"evince", {"evince", "--page-index=7", "--find=la parola", "/d/a b.pdf"}},
        {"/usr/bin/okular",
         {"/usr/bin/okular", "--page", "7", "--find", "la parola", "--", "/d/a b.pdf"}},
        {"qpdfview", {"qpdfview", "--search", "la parola", "/d/a b.pdf#7"}},
        {"mupdf-gl", {"mupdf-gl", "/d/a b.pdf", "7"}},
        {"xreader", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PageOpeningCommand(c.Program, "/d/a b.pdf", 7, "la parola"), c.Command)
            << c.Program;
    }
    EXPECT_EQ(PageOpeningCommand("evince", "/d/a.pdf", 2, ""),
              (std::vector<std::string>{"evince", "--page-index=2", "/d/a.pdf"}));

    EXPECT_EQ(DesktopEntryProgram("[Desktop Entry]\nName=Evince\nExec=evince %U\n"), "evince");
    // Exec counts in the [Desktop Entry] group and not in an action's group before it. env and its
    // assignment are skipped, the quotes removed and %f dropped.
    EXPECT_EQ(DesktopEntryProgram("[Desktop Action new]\nExec=altro\n[Desktop Entry]\n"
                                  "Exec = env GTK_THEME=x \"/opt/my viewer/okular\" %f\n"),
              "/opt/my viewer/okular");
    EXPECT_EQ(DesktopEntryProgram("[Desktop Entry]\nExecutable=no\n"), "");
}

}  // namespace
}  // namespace quelvano

namespace quelvano {
namespace {

TEST(PdfViewer, OnlyADesktopEntryNameIsTakenFromXdgMime) {
    test::RecordingOpener opener({"xdg-open"});
    const struct {
        const char* Answer;
        const char* Entry;
    } cases[] = {
        {"org.gnome.Evince.desktop", "org.gnome.Evince.desktop"},
        {"abc.xyz", ""},  // seven characters, as long as the suffix is past the end
        {"../../bin/x.desktop", ""},
        {".desktop", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // xdg-mime becomes a script that prints this row's answer. An answer holding a path, or
        // nothing before the suffix, must come back as an empty entry.
        opener.AddProgram("xdg-mime", std::string("echo '") + c.Answer + "'");
        EXPECT_EQ(DefaultApplicationEntry("application/pdf"), c.Entry) << c.Answer;
    }
}

}  // namespace
}  // namespace quelvano
