// Remembers the values of window controls in a plain text file: one line per
// value, the bracketed component name followed by the value. The kinds it
// knows are those the main window registers: combo boxes, check boxes,
// single-line fields, check groups and radio buttons.
#pragma once

#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

namespace quelvano {

enum class TDatiDaSalvare { ddsTutto, ddsSoloSelz };
enum class TTipoOperCfg { toSalva, toLeggi };

struct TTipoSalvaComp {
    QWidget* Control = nullptr;
    TDatiDaSalvare Mode = TDatiDaSalvare::ddsTutto;
    QString PendingSelection;
    // Of a combo box: how many lines of its history are read back (0: all).
    qsizetype HistoryLimit = 0;
};
using TArrayComponenti = std::vector<TTipoSalvaComp>;

// A value the control cannot take (a check box value that is neither a number
// nor true or false, say).
class TCfgConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void AddCfgComponent(TArrayComponenti& components, QWidget* control, TDatiDaSalvare mode,
                     int historyLimit = 0);

// Writes the file, replacing it. A control of a kind the store does not know
// shows its message and ends the program; a file that cannot be written
// throws std::runtime_error with an Italian text.
void SalvaCfg(TArrayComponenti& components, const std::string& path);
// The lines SalvaCfg writes, without writing them.
std::vector<std::string> CfgLines(TArrayComponenti& components);
// Reads the file into the controls; nothing happens when it does not exist.
// A value that a control cannot take (a check box's "si") is skipped, the
// control keeping what it had, and the rest of the file is read: the captions
// of the fields so left are returned, each once, in the file's order.
std::vector<QString> LeggiCfg(TArrayComponenti& components, const std::string& path);

// The settings file of this login: beside the program (a copy unpacked into
// a folder of its own), or in $XDG_CONFIG_HOME/quelvano/ (~/.config/quelvano/)
// for an installed program and when the program's folder cannot be written. An older file "<program>.Cfg" beside the program is
// moved to the new name.
std::string SettingsFileName();

struct TSettingsLocation {
    std::string ProgramFolder;  // without the final "/"
    std::string ProgramName;    // executable name without extension
    std::string LoginName;
    bool RepositoryMode = false;
    std::string ConfigHome;  // $XDG_CONFIG_HOME, or ~/.config
    bool ProgramFolderWritable = true;
    bool Installed = false;  // below the installation prefix
};
std::string SettingsFileNameFor(const TSettingsLocation& location);
TSettingsLocation CurrentSettingsLocation();
// Replaces the location of this process (tests); null goes back to the real one.
void SetSettingsLocation(const TSettingsLocation* location);

}  // namespace quelvano
