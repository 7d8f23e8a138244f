// What the main window's fields say: read into the parameters of a search
// and into the head of its report, and checked before a search starts; the
// handlers that use them are in Quelvano_Unit.cpp.
#include "Quelvano_Unit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "AnalysisTypes.h"
#include "KetivoMessaggi.h"
#include "QtText.h"
#include "ScanReading.h"
#include "SearchRunHelpers.h"
#include "TCheckGroup.h"

namespace quelvano {

// Takes the captions from the labels as well as the values, so the report speaks the words of the
// window. It is called when the report is asked for: it tells what the fields say then, even if
// they were changed after the search.
TSearchReportFields TForm1::ReadReportFields() const {
    TSearchReportFields f;
    f.DirectoriesCaption = U(Label1->text());
    f.Directories = U(ComboDirOoo->currentText());
    f.PatternCaption = U(Label2->text());
    f.Pattern = U(EditFilesOoo->text());
    f.TextCaption = U(Label3->text());
    f.Text = U(ComboStrDaCerc->currentText());
    // Check boxes and radio buttons share the base QAbstractButton, so one loop covers both. The
    // report lists the ticked ones in the order written here.
    for (const QAbstractButton* option : std::initializer_list<const QAbstractButton*>{
             cbCercaNelleSottoDir, cbCaseSensitive, cbIgnoraAccenti, cbLeggiScansioni,
             rbRicercaStandard, rbTutteLeParole, rbAlmenoUnaParola, cbOttmnAnal}) {
        if (option->isChecked()) {
            f.TickedOptions.push_back(U(option->text()));
        }
    }
    // Outside repository mode the list of types is hidden and empty, so neither its caption nor
    // its items go into the report.
    if (RepositoryModeOn) {
        f.AnalysisCaption = U(cgFiltriAnal->title());
        for (int i = 0; i < cgFiltriAnal->Count(); ++i) {
            if (cgFiltriAnal->Checked(i)) {
                f.TickedAnalysisTypes.push_back(U(cgFiltriAnal->ItemText(i)));
            }
        }
    }
    for (int i = 0; i < cgExtValide->Count(); ++i) {
        if (cgExtValide->Checked(i)) {
            f.TickedExtensions.push_back(U(cgExtValide->ItemText(i)));
        }
    }
    f.StatusText = U(StatusText());
    return f;
}


void TForm1::ShowScanReadingAvailable() {
    // A text in Missing is the reason why scans cannot be read: it greys the box and becomes its
    // tooltip. The tick itself is left as it is, which is why ReadSearchFields looks at the greyed
    // state too.
    const std::string& missing = ScanReadingNow().Missing;
    cbLeggiScansioni->setEnabled(missing.empty());
    cbLeggiScansioni->setToolTip(
        missing.empty() ? QStringLiteral("Riconosce le parole delle pagine dei PDF che sono "
                                         "immagini senza testo e delle immagini (Tesseract): "
                                         "qualche secondo per pagina")
                        : Q(missing));
}

// The three search modes are radio buttons of one group, so one of them is true at a time.
TMatchOptions TForm1::ReadMatchOptions() const {
    TMatchOptions options;
    options.CaseSensitive = cbCaseSensitive->isChecked();
    options.StandardSearch = rbRicercaStandard->isChecked();
    options.AnyWord = rbAlmenoUnaParola->isChecked();
    options.AllWords = rbTutteLeParole->isChecked();
    options.WholeWordsOnly = cbSoloParInt->isChecked();
    options.NormaliseSpaces = cbSistTab->isChecked();
    options.IgnoreAccents = cbIgnoraAccenti->isChecked();
    return options;
}

// Called for the check and again for the run itself, and changes no field. For the scans it looks
// at WA_ForceDisabled, which Qt sets on the widget disabled directly and not on the children of a
// disabled panel.
TSearchParams TForm1::ReadSearchFields() const {
    TSearchParams params;
    // Assigns only the TMatchOptions part of the parameters; the remaining members are filled
    // below.
    static_cast<TMatchOptions&>(params) = ReadMatchOptions();
    params.StartDirectories = U(ComboDirOoo->currentText());
    params.NamePattern = U(EditFilesOoo->text());
    params.SearchText = U(ComboStrDaCerc->currentText());
    for (int i = 0; i < cgExtValide->Count(); ++i) {
        if (cgExtValide->Checked(i)) {
            params.ValidExtensions.push_back(U(cgExtValide->ItemText(i)));
        }
    }
    params.IncludeSubdirectories = cbCercaNelleSottoDir->isChecked();
    // Not read when greyed out (its panel is greyed during a run too).
    params.ReadScans = cbLeggiScansioni->isChecked() &&
                       !cbLeggiScansioni->testAttribute(Qt::WA_ForceDisabled);
    params.ConcurrentSearches = CurrentConcurrentSearches();
    return params;
}

// Stops at the first problem, so a click gives one message at most, and the focus goes to the
// field concerned. Returns true only when no check objects.
bool TForm1::ValidateFields() {
    // Returns false in each case, so that a check can return its result directly.
    const auto fail = [](QWidget* focus, int number, const QString& text) {
        focus->setFocus();
        ShowStandardMessage(number, text);
        return false;
    };
    const TSearchParams typed = ReadSearchFields();
    switch (FirstInvalidField(typed)) {
        case TSearchField::sfStartDirectories:
            return fail(ComboDirOoo, 1, {});
        case TSearchField::sfSearchText:
            return fail(ComboStrDaCerc, 1, {});
        case TSearchField::sfNamePattern:
            return fail(EditFilesOoo, 0, QString::fromUtf8(kExtensionInPatternText));
        case TSearchField::sfExtensions:
            return fail(cgExtValide, 4, QStringLiteral("Estensioni valide"));
        case TSearchField::sfNone:
            break;
    }
    // The types matter only when the typed directories name the repository; a search elsewhere may
    // start with none ticked.
    if (RepositoryModeOn && NamesRepository(typed.StartDirectories) &&
        cgFiltriAnal->CountTicked() == 0) {
        return fail(cgFiltriAnal, 4, QStringLiteral("Tipologia analisi"));
    }
    // Comes last, when the pattern and the extensions have each passed alone: this check is about
    // how they fit together.
    if (const std::string problem = NamePatternProblem(typed.ValidExtensions, typed.NamePattern);
        !problem.empty()) {
        return fail(EditFilesOoo, 0, Q(problem));
    }
    return true;
}

}  // namespace quelvano
