/*
 * Keeps the values of registered controls as text lines such as "[Name]value" and brings them
 * back. On saving, CfgLines turns the entries into lines in the order of registration and SalvaCfg
 * writes them in one go. On loading, LeggiCfg first empties the controls that reading appends to,
 * then gives each line to the first entry whose key it starts with, and fills combo boxes last.
 * WriteValues and ReadValue branch on the same control kinds and must stay in step.
 * SettingsFileNameFor works out where the file lives from a TSettingsLocation.
 */
#include "KetivoGestCfg.h"

#include <unistd.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "AsciiText.h"
#include "Dialogs.h"
#include "Environment.h"
#include "FileWriting.h"
#include "InstalledPlaces.h"
#include "KetivoMessaggi.h"
#include "QtText.h"
#include "StartupValues.h"
#include "TCheckGroup.h"

namespace quelvano {

namespace {

constexpr const char* kUpdateMarker = "__KT_NewAgg";
const TSettingsLocation* locationOverride = nullptr;

// Never returns normally, and its callers rely on that: WriteValues and ReadValue have no return
// after it. The logic_error is not a TCfgConversionError, so LeggiCfg does not treat it as a field
// it could skip.
void UnsupportedControl(const char* direction, const char* routine, const QWidget* control) {
    ShowStandardMessage(
        0, QStringLiteral("Errore nella gestione \"%1\" del componente \"%2\"\n"
                          "(%3) Impossibile proseguire.\n\n"
                          "Comunicare l'errore a KETIVO")
               .arg(QLatin1String(direction), control->objectName(), QLatin1String(routine)));
    Dialogs().EndProgram(0);
    throw std::logic_error("settings: unsupported control");  // only when a test ends nothing
}

// "[" + the component name + "]", which starts every line of the control.
std::string CfgKey(const QWidget& control) {
    // The closing bracket is part of the key, so that "[Box]" does not match a line of "[Box1]"
    // when LeggiCfg compares the start of the line.
    std::string key(1, '[');
    key += U(control.objectName());
    key += ']';
    return key;
}

bool ContainsNoCase(const QComboBox& combo, const QString& text) {
    const std::string wanted = U(text);
    for (int i = 0; i < combo.count(); ++i) {
        if (EqualsAsciiNoCase(U(combo.itemText(i)), wanted)) {
            return true;
        }
    }
    return false;
}

// True is written as "-1". ReadBool takes any number but zero as true, so "1" in a file works as
// well.
QString BoolValue(bool value) {
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// Tries a number first, then the words true and false in any letter case. Everything else throws,
// including an empty value and a number too large for long long; LeggiCfg catches this and reports
// the field.
bool ReadBool(const QString& value, const QWidget* control) {
    bool isNumber = false;
    const long long number = value.toLongLong(&isNumber);
    if (isNumber) {
        return number != 0;
    }
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    throw TCfgConversionError("\"" + U(value) + "\" non è un valore valido per " +
                              U(control->objectName()));
}

void WriteValues(const TTipoSalvaComp& entry, std::vector<std::string>& lines) {
    QWidget* c = entry.Control;
    const std::string key = CfgKey(*c);
    const auto add = [&](const QString& value) { lines.push_back(key + U(value)); };
    // In this mode one line is written, the text now shown, even when it is empty; the list itself
    // is not saved.
    if (entry.Mode == TDatiDaSalvare::ddsSoloSelz) {
        if (auto* combo = qobject_cast<QComboBox*>(c)) {
            add(combo->currentText());
            return;
        }
        UnsupportedControl("in scrittura", "SalvaCfg", c);
    }
    if (auto* combo = qobject_cast<QComboBox*>(c)) {
        const QString text = combo->currentText();
        // Typed text that is not in the list yet goes first, because LeggiCfg selects the first
        // line it reads. With "new" typed over a list of "a" and "b" the lines are new, a, b. Text
        // already listed, whatever its letter case, is not written twice and keeps its place in
        // the list.
        if (!text.trimmed().isEmpty() && !ContainsNoCase(*combo, text)) {
            add(text);
        }
        for (int i = 0; i < combo->count(); ++i) {
            add(combo->itemText(i));
        }
    } else if (auto* check = qobject_cast<QCheckBox*>(c)) {
        add(BoolValue(check->isChecked()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
        add(edit->text());
    } else if (auto* group = qobject_cast<TCheckGroup*>(c)) {
        // Only ticked items leave a line, so a group with nothing ticked leaves none. LeggiCfg
        // therefore has to untick the whole group before reading.
        for (int i = 0; i < group->Count(); ++i) {
            if (group->Checked(i)) {
                add(group->ItemText(i));
            }
        }
    } else if (auto* radio = qobject_cast<QRadioButton*>(c)) {
        add(BoolValue(radio->isChecked()));
    } else {
        UnsupportedControl("in scrittura", "SalvaCfg", c);
    }
}

// Empties what reading appends to.
void EmptyControl(const TTipoSalvaComp& entry) {
    // A combo box saved by selection only keeps its list, since ReadValue looks the saved text up
    // in it. Check boxes, radio buttons and line fields are not emptied either: without a line in
    // the file they keep their present value.
    if (entry.Mode != TDatiDaSalvare::ddsTutto) {
        return;
    }
    QWidget* c = entry.Control;
    if (auto* combo = qobject_cast<QComboBox*>(c)) {
        combo->clear();
    } else if (auto* group = qobject_cast<TCheckGroup*>(c)) {
        group->SetAllChecked(false);
    }
}

// The history a combo box gets from the file: its lines in order, each once
// (letter case ignored), no more than its limit. Gathered first and given to
// the box at once, so that a file of many lines loads in linear time.
struct TPendingHistory {
    QStringList Items;
    std::unordered_set<std::string> Seen;  // upper-cased
};

void ReadValue(TTipoSalvaComp& entry, const QString& value, TPendingHistory& history) {
    QWidget* c = entry.Control;
    if (entry.Mode == TDatiDaSalvare::ddsSoloSelz) {
        // Stored before the lookup, so the saved text remains in the entry even when the list does
        // not hold it and the selection stays as it was.
        entry.PendingSelection = value;
        if (auto* combo = qobject_cast<QComboBox*>(c)) {
            // findText matches the whole text with its letter case, unlike the comparisons made
            // for histories and check groups.
            const int index = combo->findText(value);
            if (index >= 0) {
                combo->setCurrentIndex(index);
            }
            return;
        }
        UnsupportedControl("in lettura", "LeggiCfg", c);
    }
    if (qobject_cast<QComboBox*>(c) != nullptr) {
        // A limit of 0 means no limit. With a limit of 2, the values a, A, b, c give a and b: "A"
        // is already in Seen, and "c" finds the history full. Since the first values win, the
        // order in the file decides which entries survive.
        const bool full = entry.HistoryLimit > 0 && history.Items.size() >= entry.HistoryLimit;
        if (!full && history.Seen.insert(UpperAsciiCopy(U(value))).second) {
            history.Items.push_back(value);
        }
    } else if (auto* check = qobject_cast<QCheckBox*>(c)) {
        check->setChecked(ReadBool(value, c));
    } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
        edit->setText(value);
    } else if (auto* group = qobject_cast<TCheckGroup*>(c)) {
        const std::string wanted = U(value);
        // Ticks the first item with this text. A text that is no longer among the items is passed
        // over without an error, so the file may name items the group has lost.
        for (int i = 0; i < group->Count(); ++i) {
            if (EqualsAsciiNoCase(U(group->ItemText(i)), wanted)) {
                group->SetChecked(i, true);
                break;
            }
        }
    } else if (auto* radio = qobject_cast<QRadioButton*>(c)) {
        radio->setChecked(ReadBool(value, c));
    } else {
        UnsupportedControl("in lettura", "LeggiCfg", c);
    }
}

// How the user knows a field: its caption, else its accessible name, else its
// name.
QString FieldCaption(const QWidget& control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        // In a Qt button text "&" marks the shortcut letter, so "&Salva" is reported as "Salva".
        return QString(button->text()).remove(QLatin1Char('&'));
    }
    return control.accessibleName().isEmpty() ? control.objectName() : control.accessibleName();
}

}  // namespace

void AddCfgComponent(TArrayComponenti& components, QWidget* control, TDatiDaSalvare mode,
                     int historyLimit) {
    // A negative limit becomes 0, which reads the whole history. The entry holds a plain pointer,
    // so the control must outlive the list it is registered in.
    components.push_back(
        TTipoSalvaComp{control, mode, QString(), static_cast<qsizetype>(std::max(historyLimit, 0))});
}

std::vector<std::string> CfgLines(TArrayComponenti& components) {
    std::vector<std::string> lines;
    for (const TTipoSalvaComp& entry : components) {
        WriteValues(entry, lines);
    }
    return lines;
}

void SalvaCfg(TArrayComponenti& components, const std::string& path) {
    // The lines are gathered before the try block and before the disk is touched: an unsupported
    // control leaves the old file intact, and its logic_error is not turned into the message about
    // a failed save.
    const std::vector<std::string> lines = CfgLines(components);
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    // The new text replaces the file in one step, so a failure halfway never
    // leaves a half-written settings file.
    try {
        // A bare file name has no parent folder, and there is then nothing to create.
        if (const auto folder = std::filesystem::path(path).parent_path(); !folder.empty()) {
            std::filesystem::create_directories(folder);
        }
        ReplaceFileAtomically(path, text);
    } catch (const std::exception&) {
        throw std::runtime_error("Impossibile salvare i parametri di ricerca nel file:\n\"" + path +
                                 "\"");
    }
}

std::vector<QString> LeggiCfg(TArrayComponenti& components, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // This test comes before the controls are emptied, so a file that cannot be opened leaves them
    // all as they were.
    if (!in) {
        return {};
    }
    for (const TTipoSalvaComp& entry : components) {
        EmptyControl(entry);
    }
    std::vector<std::string> keys;
    for (const TTipoSalvaComp& entry : components) {
        keys.push_back(CfgKey(*entry.Control));
    }
    // Runs parallel to components and keys: the same index means the same control in all three.
    std::vector<TPendingHistory> histories(components.size());
    std::vector<QString> unrestored;
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view trimmed = TrimBlanksAndControls(line);
        if (trimmed.empty()) {
            continue;
        }
        for (std::size_t i = 0; i < components.size(); ++i) {
            // The first entry with a matching key takes the line, and the break below ends the
            // search. If two controls share a name, the second one gets nothing. Lines that match
            // no key are ignored.
            if (trimmed.substr(0, keys[i].size()) != keys[i]) {
                continue;
            }
            // A value the field cannot take leaves the field as it was; the
            // lines after it are read all the same.
            try {
                ReadValue(components[i], Q(trimmed.substr(keys[i].size())), histories[i]);
            } catch (const TCfgConversionError&) {
                const QString caption = FieldCaption(*components[i].Control);
                if (std::find(unrestored.begin(), unrestored.end(), caption) == unrestored.end()) {
                    unrestored.push_back(caption);
                }
            }
            break;
        }
    }
    // Each history goes into its box at once after the whole file is read, and its first entry
    // becomes the current one. A box without lines in the file stays empty.
    for (std::size_t i = 0; i < components.size(); ++i) {
        auto* combo = qobject_cast<QComboBox*>(components[i].Control);
        if (combo != nullptr && components[i].Mode == TDatiDaSalvare::ddsTutto &&
            !histories[i].Items.isEmpty()) {
            combo->addItems(histories[i].Items);
            combo->setCurrentIndex(0);
        }
    }
    return unrestored;
}

// Asking for the name can change the disk: beside the program, an older settings file is moved to
// the new name on the way.
std::string SettingsFileNameFor(const TSettingsLocation& where) {
    std::string name = where.ProgramName;
    // The marker is cut out of the program name, so "Prog__KT_NewAgg" and "Prog" share one
    // settings file, for login "user1" "Prog_user1.cfg".
    if (const std::size_t marker = name.find(kUpdateMarker); marker != std::string::npos) {
        name.erase(marker, std::char_traits<char>::length(kUpdateMarker));
    }
    const std::string fileName = name + "_" + where.LoginName + ".cfg";
    // An installed program's folder is the system's, even for root, who may
    // write it; one that cannot be written is nobody's place either: the file
    // then lives in the user's configuration folder.
    if (where.Installed || !where.ProgramFolderWritable) {
        return where.ConfigHome + "/quelvano/" + fileName;
    }
    const std::string target = where.ProgramFolder + "/" + fileName;
    const std::string older = where.ProgramFolder + "/" + name + ".Cfg";
    std::error_code error;
    if (std::filesystem::is_regular_file(older, error)) {
        if (!where.RepositoryMode) {
            std::filesystem::remove(target, error);
        }
        // The older file takes the place of an existing target and is deleted only after a
        // successful copy; if the copy fails, it stays for the next call. The error_code overloads
        // keep file errors from throwing here.
        if (std::filesystem::copy_file(older, target,
                                       std::filesystem::copy_options::overwrite_existing, error)) {
            std::filesystem::remove(older, error);
        }
    }
    return target;
}

void SetSettingsLocation(const TSettingsLocation* location) {
    // Only the pointer is kept, so the location must live until it is replaced or set back to
    // null.
    locationOverride = location;
}

TSettingsLocation CurrentSettingsLocation() {
    if (locationOverride != nullptr) {
        return *locationOverride;
    }
    TSettingsLocation where;
    where.ProgramFolder = ProgramFolder();
    // Stops at one character, so that the root folder "/" does not become an empty path.
    while (where.ProgramFolder.size() > 1 && where.ProgramFolder.back() == '/') {
        where.ProgramFolder.pop_back();
    }
    where.ProgramFolderWritable = ::access(where.ProgramFolder.c_str(), W_OK) == 0;
    where.Installed = IsInstalledProgramFolder(where.ProgramFolder);
    where.ProgramName = ProgramName();
    where.LoginName = LoginName();
    where.RepositoryMode = RepositoryMode();
    // Only a value that starts with "/" counts. An empty or relative one falls back to ".config"
    // under HOME.
    const std::string xdg = EnvironmentValue("XDG_CONFIG_HOME");
    where.ConfigHome = xdg.rfind('/', 0) == 0 ? xdg : EnvironmentValue("HOME") + "/.config";
    return where;
}

std::string SettingsFileName() {
    return SettingsFileNameFor(CurrentSettingsLocation());
}

}  // namespace quelvano
