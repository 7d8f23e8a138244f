// A search over PDF documents that take a while each: what the window shows
// during the run, and how a termination signal ends it.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <csignal>

#include "InstallationSettings.h"
#include "MainWindowFixture.h"
#include "OdfBuilder.h"
#include "PdfBuilder.h"
#include "QtText.h"
#include "TerminationSignals.h"

namespace quelvano {
namespace {

class SlowRun : public test::MainWindowFixture {
protected:
    // Six PDF documents and a converter that takes a second for each.
    void BeforeWindow() override {
        // Each conversion that ends writes a line to "converted".
        const std::string converter =
            dir_.File("bin/pdftotext", "#!/bin/bash\nsleep 1\necho fine >> '" +
                                           dir_.Path("converted") + "'\necho 'testo comune'\n");
        ::chmod(converter.c_str(), 0700);
        TInstallationSettings settings;
        settings.Parse("converter_confinement = off\npdftotext_path = " + converter + "\n");
        SetInstallationSettings(settings);
        for (int i = 0; i < 6; ++i) {
            test::WriteTextPdf(dir_.Path("docs/d" + std::to_string(i) + ".pdf"), {"testo comune"});
        }
    }
    void TearDown() override {
        test::MainWindowFixture::TearDown();
        SetInstallationSettings(TInstallationSettings());
    }
    // Two documents at a time: the run takes about three seconds.
    void TypeSearch() {
        form_->ComboDirOoo->setEditText(Q(dir_.Path("docs")));
        form_->ComboStrDaCerc->setEditText("comune");
        form_->seNumThreadComp->setValue(2);
    }
};

TEST_F(SlowRun, TheProgressBarCountsTheDocumentsHandedOut) {
    TypeSearch();
    QProgressBar* bar = form_->pbAvanzamento;
    EXPECT_FALSE(bar->isVisible());
    std::vector<std::pair<int, int>> seen;  // value, maximum
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (bar->isVisible()) {
            seen.emplace_back(bar->value(), bar->maximum());
        }
    });
    sampler.start(200);
    form_->btnIniziaRicerca->click();
    sampler.stop();
    EXPECT_FALSE(bar->isVisible());
    ASSERT_FALSE(seen.empty());
    for (const auto& [value, maximum] : seen) {
        EXPECT_EQ(maximum, 6);
        EXPECT_GE(value, 1);
        EXPECT_LE(value, 6);
    }
    EXPECT_LT(seen.front().first, seen.back().first);  // it moved
}

TEST_F(SlowRun, SigtermInterruptsTheSearchAndClosesTheWindow) {
    TypeSearch();
    int requests = 0;
    const TTerminationSignals signals([&] {
        ++requests;
        form_->CloseOnRequest();
    });
    QTimer::singleShot(500, [] { std::raise(SIGTERM); });
    form_->btnIniziaRicerca->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form_->isVisible(); }, 10000));
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(form_->SearchInterrupted);
    // The documents in progress were finished, the others never started.
    const std::string converted = test::ReadFileBytes(dir_.Path("converted"));
    EXPECT_LT(std::count(converted.begin(), converted.end(), '\n'), 6) << converted;
}

}  // namespace
}  // namespace quelvano
