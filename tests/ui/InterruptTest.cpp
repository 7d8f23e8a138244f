// "Interrompi" pressed at random moments of a search (while the folders are
// listed, while documents are read and converted, as the run ends): the
// window always comes back ready, with nothing of the run left behind.
// QUELVANO_STRESS_ROUNDS sets how many times (3 unless told; scripts/stress
// asks for 100).
#include <gtest/gtest.h>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>

#include "BuildPaths.h"
#include "InstallationSettings.h"
#include "KetivoRicerche.h"
#include "KetivoStringGrid.h"
#include "MainWindowFixture.h"
#include "OdfBuilder.h"
#include "PdfBuilder.h"
#include "QtText.h"
#include "StartupValues.h"

namespace quelvano {
namespace {

class WindowInterrupts : public test::MainWindowFixture {
protected:
    void BeforeWindow() override {
        // PDF documents go to the extractor as built, as in the installed program.
        TInstallationSettings settings;
        settings.Parse(std::string("pdf_extractor_path = ") + test::kPdfExtractorProgram + "\n");
        SetInstallationSettings(settings);
        savedValues_ = StartupValues();
        TStartupValues values = savedValues_;
        values.TempDirectory = dir_.Dir("lavoro") + "/";
        SetStartupValues(values);
        for (int i = 0; i < 30; ++i) {
            const std::string n = std::to_string(i);
            test::WriteTextPdf(dir_.Path("docs/pdf/d" + n + ".pdf"), {"la fornitura " + n});
            test::WriteOdt(dir_.Path("docs/odt/o" + n + ".odt"), "<text:p>la fornitura</text:p>");
        }
        const std::string text = std::string(20000, 'x').append("\nla fornitura\n");
        for (int i = 0; i < 300; ++i) {
            dir_.File("docs/txt/t" + std::to_string(i) + ".txt", text);
        }
    }
    void TearDown() override {
        test::MainWindowFixture::TearDown();
        SetStartupValues(savedValues_);
        SetInstallationSettings(TInstallationSettings());
    }
    // The rows found, or -1 when the window is not ready for the next search.
    int Search() {
        form_->btnIniziaRicerca->click();
        const bool ready = !form_->SearchRunning && form_->btnIniziaRicerca->isVisible() &&
                           !form_->btnInterrompi->isVisible() && form_->ComboStrDaCerc->isEnabled();
        return ready ? form_->TabellaEsiti->RowCount() - 1 : -1;
    }
    std::vector<std::string> LeftBehind() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path("lavoro"))) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TStartupValues savedValues_;
};

TEST_F(WindowInterrupts, InterruptedAtRandomMomentsTheWindowComesBackReady) {
    const char* asked = std::getenv("QUELVANO_STRESS_ROUNDS");
    const int rounds = asked != nullptr ? std::max(1, std::atoi(asked)) : 3;
    form_->ComboDirOoo->setEditText(Q(dir_.Path("docs")));
    form_->ComboStrDaCerc->setEditText("fornitura");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Search(), 360);
    const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    std::mt19937 random(20261215);
    int interrupted = 0;
    for (int round = 0; round < rounds; ++round) {
        const int moment = std::uniform_int_distribution<int>(0, static_cast<int>(whole))(random);
        QTimer::singleShot(moment, form_.get(), [this] {
            if (form_->btnInterrompi->isVisible()) {
                form_->btnInterrompi->click();
            }
        });
        const int found = Search();
        ASSERT_GE(found, 0) << "round " << round << ", " << moment << " ms";
        ASSERT_LE(found, 360);
        interrupted += form_->SearchInterrupted ? 1 : 0;
        ASSERT_EQ(LeftBehind(), std::vector<std::string>()) << "round " << round;
    }
    // Ready for a whole search, which finds everything again (once the last
    // timer, when the run ended before it, has gone by).
    QTest::qWait(static_cast<int>(whole) + 10);
    EXPECT_EQ(Search(), 360);
    std::cout << "stress: " << rounds << " interrupts of " << whole << " ms searches, "
              << interrupted << " during the run, " << rounds - interrupted
              << " after it had ended; the window ready after each, nothing left behind"
              << std::endl;
}

}  // namespace
}  // namespace quelvano
