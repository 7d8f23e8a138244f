/*
 * Checks how form fields are kept in a .cfg file of "[name]value" lines, and where that file lies.
 * Fields are registered with AddCfgComponent under their object names; CfgLines turns them into
 * lines, SalvaCfg writes these to a file and LeggiCfg puts them back into the fields. The
 * SettingsFile tests then cover the choice of the file's path from the program's folder, the login
 * and the kind of installation.
 */
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include <filesystem>

#include "FullDisk.h"
#include "InstalledPlaces.h"
#include "KetivoGestCfg.h"
#include "OdfBuilder.h"
#include "ScriptedDialogs.h"
#include "TCheckGroup.h"
#include "TestDir.h"

namespace quelvano {
namespace {

// One field of each supported kind, registered and ready to use. The parent is declared first
// because members are built in that order and the widgets need it; it also deletes them at the
// end.
struct Fields {
    QWidget parent;
    QComboBox* combo = new QComboBox(&parent);
    QLineEdit* edit = new QLineEdit(&parent);
    QCheckBox* check = new QCheckBox(&parent);
    QRadioButton* radio = new QRadioButton(&parent);
    TCheckGroup* group = new TCheckGroup("Estensioni valide:", &parent);
    TArrayComponenti components;

    Fields() {
        combo->setObjectName("ComboStrDaCerc");
        combo->setEditable(true);
        edit->setObjectName("EditFilesOoo");
        check->setObjectName("cbCaseSensitive");
        radio->setObjectName("rbRicercaStandard");
        group->setObjectName("cgExtValide");
        for (const char* e : {".odt", ".pdf", ".txt"}) {
            group->AddItem(e);
        }
        // The order of registration is the order of the lines in the file.
        for (QWidget* w : std::initializer_list<QWidget*>{combo, edit, check, radio, group}) {
            AddCfgComponent(components, w, TDatiDaSalvare::ddsTutto);
        }
    }
};

// A combo box gives one line per entry and a check group one per ticked item. Check boxes and
// radio buttons give one line each, with -1 for on and 0 for off.
TEST(SettingsStore, LinesPerKindAndBackAgain) {
    test::TestDir dir;
    const std::string file = dir.Path("quelvano_anna.cfg");
    {
        Fields f;
        f.combo->addItems({"abc", "x"});
        f.combo->setEditText("abc");
        f.edit->setText("*");
        f.radio->setChecked(true);
        f.group->SetChecked(0, true);
        f.group->SetChecked(1, true);
        EXPECT_EQ(
            CfgLines(f.components),
            (std::vector<std::string>{"[ComboStrDaCerc]abc", "[ComboStrDaCerc]x", "[EditFilesOoo]*",
                                      "[cbCaseSensitive]0", "[rbRicercaStandard]-1",
                                      "[cgExtValide].odt", "[cgExtValide].pdf"}));
        // "abc" was already in the list and added no line. "nuovo" is not, so it gets a line of
        // its own before the others: 8 instead of 7.
        f.combo->setEditText("nuovo");
        EXPECT_EQ(CfgLines(f.components).size(), 8u);
        SalvaCfg(f.components, file);
    }
    // 16 characters of name and brackets, 5 of "nuovo" and the line end make 22.
    EXPECT_EQ(test::ReadFileBytes(file).substr(0, 22), "[ComboStrDaCerc]nuovo\n");
    Fields g;
    // Ticked beforehand, to show that reading replaces the ticks and does not add to them.
    g.group->SetChecked(2, true);
    LeggiCfg(g.components, file);
    EXPECT_EQ(g.combo->currentText(), "nuovo");
    EXPECT_EQ(g.combo->count(), 3);
    EXPECT_EQ(g.edit->text(), "*");
    EXPECT_TRUE(g.radio->isChecked());
    EXPECT_TRUE(g.group->Checked(0));
    EXPECT_TRUE(g.group->Checked(1));
    EXPECT_FALSE(g.group->Checked(2));  // emptied before reading
}

TEST(SettingsStore, ReadingTrimsAndIgnoresUnknownLines) {
    test::TestDir dir;
    // Covers what a file may hold besides plain lines: spaces at the end, a carriage return, an
    // empty line, an unknown name and values in capitals. ".TXT" still ticks ".txt", and TRUE
    // counts as on.
    const std::string file = dir.File("s.cfg",
                                      "[ComboStrDaCerc]foo  \r\n\n[cgExtValide].ODS\n"
                                      "[cgExtValide].TXT\n[altro]x\n[cbCaseSensitive]TRUE\n"
                                      "[EditFilesOoo]rep\n");
    Fields f;
    LeggiCfg(f.components, file);
    EXPECT_EQ(f.combo->currentText(), "foo");
    EXPECT_TRUE(f.group->Checked(2));  // ".ods" is not offered: ignored
    EXPECT_EQ(f.group->CountTicked(), 1);
    EXPECT_TRUE(f.check->isChecked());
    EXPECT_EQ(f.edit->text(), "rep");

    EXPECT_TRUE(LeggiCfg(f.components, dir.Path("missing.cfg")).empty());  // a first start
}

// A value a field cannot take costs that field only: it keeps what it had, the
// lines after it are read, and the caller learns which field it was.
TEST(SettingsStore, ABadValueIsSkippedAndItsFieldNamed) {
    test::TestDir dir;
    // The check box has two bad values but is named once in the result, and the fields come in the
    // order of their first bad line.
    const std::string bad =
        dir.File("bad.cfg",
                 "[cbCaseSensitive]si\n[cgExtValide].pdf\n[rbRicercaStandard]?\n"
                 "[cbCaseSensitive]forse\n[EditFilesOoo]dopo\n");
    Fields g;
    // The ampersand only marks the shortcut key, so it must not appear in the name that is
    // reported.
    g.check->setText("Confronta &Maiuscole/Minuscole");
    g.radio->setText("Ricerca standard");
    // Ticked beforehand, because a box that was off could not show whether it kept its state or
    // was cleared.
    g.check->setChecked(true);
    const std::vector<QString> unrestored = LeggiCfg(g.components, bad);
    EXPECT_EQ(unrestored, (std::vector<QString>{"Confronta Maiuscole/Minuscole",
                                                "Ricerca standard"}));
    EXPECT_TRUE(g.check->isChecked());
    EXPECT_EQ(g.edit->text(), "dopo");
    EXPECT_EQ(g.group->CountTicked(), 1);
    EXPECT_TRUE(g.group->Checked(1));
}

// A history of many lines loads in linear time and only up to its limit, each
// text once whatever its letter case.
TEST(SettingsStore, AHistoryIsReadUpToItsLimit) {
    test::TestDir dir;
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        // The numbers start again after 150000, so the last 50000 lines repeat earlier texts.
        text += "[ComboStrDaCerc]testo " + std::to_string(i % 150000) + "\n";
    }
    text += "[EditFilesOoo]fine\n";
    const std::string file = dir.File("lunga.cfg", "[ComboStrDaCerc]Primo\n[ComboStrDaCerc]PRIMO\n" +
                                                       text);
    QWidget parent;
    auto* combo = new QComboBox(&parent);
    combo->setObjectName("ComboStrDaCerc");
    combo->setEditable(true);
    auto* edit = new QLineEdit(&parent);
    edit->setObjectName("EditFilesOoo");
    TArrayComponenti components;
    // The limit of 10 counts different texts. "PRIMO" repeats "Primo" and takes no place, so
    // "testo 0" to "testo 8" fill places 1 to 9. The line for the other field comes after the
    // whole history and must still be read.
    AddCfgComponent(components, combo, TDatiDaSalvare::ddsTutto, 10);
    AddCfgComponent(components, edit, TDatiDaSalvare::ddsTutto);
    LeggiCfg(components, file);
    ASSERT_EQ(combo->count(), 10);
    EXPECT_EQ(combo->currentText(), "Primo");
    EXPECT_EQ(combo->itemText(1), "testo 0");
    EXPECT_EQ(combo->itemText(9), "testo 8");
    EXPECT_EQ(edit->text(), "fine");
}

TEST(SettingsStore, SelectionOnlyKeepsTheItemsAndRemembersThePendingValue) {
    test::TestDir dir;
    QComboBox combo;
    combo.setObjectName("cbScelta");
    combo.addItems({"uno", "due"});
    combo.setCurrentIndex(1);
    TArrayComponenti components;
    // In this mode only the selected text is saved, and reading selects among the items that are
    // there without adding new ones.
    AddCfgComponent(components, &combo, TDatiDaSalvare::ddsSoloSelz);
    EXPECT_EQ(CfgLines(components), std::vector<std::string>{"[cbScelta]due"});

    // Moved away from "due", so that finding it selected later can only come from the file.
    combo.setCurrentIndex(0);
    LeggiCfg(components, dir.File("s.cfg", "[cbScelta]due\n[cbScelta]tre\n"));
    EXPECT_EQ(combo.count(), 2);  // the items are not the file's
    EXPECT_EQ(combo.currentText(), "due");
    EXPECT_EQ(components[0].PendingSelection, "tre");  // no such item: only remembered
}

TEST(SettingsStore, AFullDiskKeepsThePreviousSettings) {
    test::TestDir dir;
    test::FullDisk disk(dir.Path("disco"));
    if (!disk.Available()) {
        GTEST_SKIP() << "a small file system needs root to be mounted";
    }
    const std::string file = disk.Path("quelvano_anna.cfg");
    // Written while there is still room; after Fill even this small file might not fit.
    test::WriteFileBytes(file, "[ComboStrDaCerc]vecchio\n");
    disk.Fill();
    Fields f;
    // Makes the new settings far longer than the 24 bytes of the old file.
    f.combo->setEditText(QString(4000, QLatin1Char('n')));
    try {
        SalvaCfg(f.components, file);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Impossibile salvare i parametri di ricerca nel file:\n\"" + file + "\"");
    }
    // The old content must survive the failed save, and the next check shows that no half-written
    // file stays beside it.
    EXPECT_EQ(test::ReadFileBytes(file), "[ComboStrDaCerc]vecchio\n");
    EXPECT_EQ(disk.Names(), std::vector<std::string>{"quelvano_anna.cfg"});
}

TEST(SettingsStore, UnsupportedControlShowsItsMessageAndEndsTheProgram) {
    test::ScriptedDialogs dialogs;
    // A group box is not one of the kinds that can be saved.
    QGroupBox box;
    box.setObjectName("gbAltro");
    TArrayComponenti components;
    AddCfgComponent(components, &box, TDatiDaSalvare::ddsTutto);
    try {
        CfgLines(components);
        FAIL() << "the program should have ended";
    } catch (const test::ProgramEnded& ended) {
        EXPECT_EQ(ended.ExitCode, 0);
    }
    ASSERT_EQ(dialogs.Boxes.size(), 1u);
    EXPECT_EQ(dialogs.Boxes[0].Text,
              "Errore nella gestione \"in scrittura\" del componente \"gbAltro\"\n(SalvaCfg) "
              "Impossibile proseguire.\n\nComunicare l'errore a KETIVO");
}

TEST(SettingsFile, BesideTheProgramPerLoginElseInTheConfigFolder) {
    test::TestDir dir;
    // The program's name carries a suffix, "__KT_NewAgg", that must not get into the file's name:
    // "prog__KT_NewAgg" with login "anna" gives "prog_anna.cfg".
    TSettingsLocation where{dir.Dir("opt"), "prog__KT_NewAgg", "anna",
                            false,          dir.Path("cfg"),   true};
    EXPECT_EQ(SettingsFileNameFor(where), dir.Path("opt/prog_anna.cfg"));
    where.LoginName = "bruno";
    EXPECT_EQ(SettingsFileNameFor(where), dir.Path("opt/prog_bruno.cfg"));

    // The older file of the whole installation becomes this login's file.
    const std::string older = dir.File("opt/prog.Cfg", "[EditFilesOoo]vecchio\n");
    // Asking for the name also does the move: the older file is gone afterwards and its content is
    // under the new name.
    EXPECT_EQ(SettingsFileNameFor(where), dir.Path("opt/prog_bruno.cfg"));
    EXPECT_FALSE(std::filesystem::exists(older));
    EXPECT_EQ(test::ReadFileBytes(dir.Path("opt/prog_bruno.cfg")), "[EditFilesOoo]vecchio\n");

    where.ProgramFolderWritable = false;
    EXPECT_EQ(SettingsFileNameFor(where), dir.Path("cfg/quelvano/prog_bruno.cfg"));

    // Installed (root may write /usr/bin): the user's configuration folder all the same.
    where.ProgramFolderWritable = true;
    where.Installed = true;
    EXPECT_EQ(SettingsFileNameFor(where), dir.Path("cfg/quelvano/prog_bruno.cfg"));
}

TEST(SettingsFile, InstalledMeansBelowTheInstallationPrefix) {
    // The prefix has to match whole folder names: "/usrx/bin" starts with the same letters as
    // "/usr" but is not below it. A slash at the end makes no difference, the prefix folder itself
    // does not count, and "/" or an empty prefix matches nothing.
    const struct {
        const char *Folder, *Prefix;
        bool Installed;
    } cases[] = {
        {"/usr/bin", "/usr", true},           {"/usr/local/bin", "/usr/local/", true},
        {"/usr/local/bin", "/usr", true},     {"/opt/quelvano", "/usr", false},
        {"/usrx/bin", "/usr", false},         {"/usr", "/usr", false},
        {"/home/anna/quelvano", "/", false},  {"/home/anna/quelvano", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsInstalledProgramFolderFor(c.Folder, c.Prefix), c.Installed)
            << c.Folder << " below " << c.Prefix;
    }
}

}  // namespace
}  // namespace quelvano
