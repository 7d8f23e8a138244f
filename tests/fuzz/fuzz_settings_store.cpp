// The settings store reader (the fields of the last search) on any file,
// into the kinds of controls the main window registers.
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzInput.h"
#include "KetivoGestCfg.h"
#include "TCheckGroup.h"

namespace {

// Writes each input to a temporary file and has LeggiCfg load it into five registered controls.
// Application, window and path are static, made at the first input and kept, so a control may
// still hold what an earlier input left.
struct TWindow {
    TWindow() {
        combo.setObjectName("ComboDirOoo");
        combo.setEditable(true);
        line.setObjectName("EditFilesOoo");
        check.setObjectName("cbCaseSensitive");
        radio.setObjectName("rbTutteLeParole");
        group.setObjectName("cgExtValide");
        for (const char* item : {".odt", ".pdf", ".txt"}) {
            group.AddItem(item);
        }
        for (QWidget* control :
             std::initializer_list<QWidget*>{&combo, &line, &check, &radio, &group}) {
            quelvano::AddCfgComponent(components, control, quelvano::TDatiDaSalvare::ddsTutto);
        }
    }
    QComboBox combo;
    QLineEdit line;
    QCheckBox check;
    QRadioButton radio;
    quelvano::TCheckGroup group{"Estensioni valide:"};
    quelvano::TArrayComponenti components;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "fuzz_settings_store";
    static char* argv[] = {name, nullptr};
    // Statics initialise in the order written: Qt chooses its platform when the application is
    // built, so this must come first.
    static const bool offscreen = ::setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;
    static QApplication application(argc, argv);
    static TWindow window;
    static const std::string path = [] {
        // A writable array, since mkstemp puts the chosen name over the X's.
        char file[] = "/tmp/quelvano-fuzz-cfg-XXXXXX";
        const int fd = ::mkstemp(file);
        ::close(fd);
        return std::string(file);
    }();
    (void)offscreen;
    const quelvano::fuzz::TInput input(data, size);
    // "wb" empties the file first, so no tail of a longer earlier input remains.
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(input.Rest.data(), 1, input.Rest.size(), out);
        std::fclose(out);
    }
    quelvano::LeggiCfg(window.components, path);
    return 0;
}
