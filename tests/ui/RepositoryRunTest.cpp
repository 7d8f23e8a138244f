// A whole search of the analysis repository in the window: the exclusions,
// the version optimisation, the type filter read as each file's turn comes,
// and the old-documents archive.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <filesystem>

#include "InstallationSettings.h"
#include "KetivoEmettiErrori.h"
#include "MainWindowFixture.h"
#include "QtText.h"
#include "RepositoryTree.h"
#include "StartupValues.h"
#include "TCheckGroup.h"

namespace quelvano {
namespace {

class RepositoryRun : public test::MainWindowFixture {
protected:
    void BeforeWindow() override {
        saved_ = StartupValues();
        TStartupValues repository = saved_;
        repository.RepositoryMode = true;
        SetStartupValues(repository);
        TInstallationSettings settings;
        settings.Parse(test::kRepositorySettings);
        SetInstallationSettings(settings);
        cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(test::WriteRepositoryTree(dir_));
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        std::filesystem::current_path(cwd_);
        SetInstallationSettings(TInstallationSettings());
        SetStartupValues(saved_);
    }
    std::vector<std::string> Found() const {
        std::vector<std::string> paths;
        for (int r = 1; r < form_->TabellaEsiti->RowCount(); ++r) {
            paths.push_back(form_->TabellaEsiti->Cell(0, r) + "/" +
                            form_->TabellaEsiti->Cell(1, r));
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    TStartupValues saved_;
    std::string cwd_;
};

TEST_F(RepositoryRun, OnlyTheHighestReleaseOfTheWantedTypes) {
    ASSERT_TRUE(form_->cbOttmnAnal->isChecked());
    ASSERT_EQ(form_->cgFiltriAnal->CountTicked(), 9);
    form_->ComboDirOoo->setEditText("R:\\App\\PAY;V:\\Vecchi\\PAY");
    form_->ComboStrDaCerc->setEditText("fornitura");
    form_->seNumThreadComp->setValue(1);
    form_->cgFiltriAnal->SetChecked(3, false);  // "Tecniche/Programmi"
    std::vector<QString> statuses;
    QObject::connect(form_.get(), &TForm1::StatusChanged, form_.get(),
                     [&](const QString& text) { statuses.push_back(text); });
    form_->btnIniziaRicerca->click();

    // The older release, the folder that is no release, the type not ticked,
    // the two excluded folders and the archive: none searched, none counted
    // as an error.
    EXPECT_EQ(Found(), (std::vector<std::string>{
                           "R:\\App\\PAY/02.00.00/ANALISI/cust/SPEC.TXT",
                           "R:\\App\\PAY/02.00.00/analisi/CUST/note/n.txt",
                       }));
    EXPECT_TRUE(form_->ErrorList.empty());
    EXPECT_EQ(dialogs_.ModalCount, 0);
    // The total is taken after the optimisation: four files left of six listed.
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const QString& s) {
        return s.startsWith("1/4  -  R:\\App\\PAY/02.00.00/analisi/CUST/note/n.txt");
    }));
    EXPECT_TRUE(form_->StatusText().startsWith("Files trovati: 2 su 4  -  "))
        << U(form_->StatusText());

    // The run keeps the filter it started with: ticking the type while the
    // first file is dispatched lets nothing more through.
    form_->cgFiltriAnal->SetChecked(3, false);
    bool ticked = false;
    QObject::connect(form_.get(), &TForm1::StatusChanged, form_.get(), [&](const QString& text) {
        if (!ticked && text.startsWith("1/")) {
            ticked = true;
            form_->cgFiltriAnal->SetChecked(3, true);
        }
    });
    form_->btnIniziaRicerca->click();
    EXPECT_TRUE(ticked);
    EXPECT_EQ(Found().size(), 2u);

    // With the optimisation off every release is searched and types are not
    // filtered; the exclusions and the archive still apply.
    form_->cbOttmnAnal->setChecked(false);
    form_->btnIniziaRicerca->click();
    EXPECT_EQ(Found().size(), 5u);
    EXPECT_TRUE(form_->StatusText().startsWith("Files trovati: 5 su 6  -  "));
}

TEST_F(RepositoryRun, NoTypeTickedForTheRepositoryStopsBeforeTheRun) {
    form_->ComboDirOoo->setEditText("r:\\app\\PAY");
    form_->ComboStrDaCerc->setEditText("fornitura");
    form_->btnSelzFil->click();  // every type unticked
    ASSERT_EQ(form_->cgFiltriAnal->CountTicked(), 0);
    form_->btnIniziaRicerca->click();
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_EQ(dialogs_.Boxes[0].Text, "Compilare almeno un CheckBox\n\"Tipologia analisi\"");
    EXPECT_EQ(form_->TabellaEsiti->RowCount(), 1);
    // A start directory outside the repository needs no type.
    form_->ComboDirOoo->setEditText("V:\\Vecchi\\PAY;R");
    form_->btnIniziaRicerca->click();
    EXPECT_EQ(dialogs_.Boxes.size(), 1u);
}

}  // namespace
}  // namespace quelvano
