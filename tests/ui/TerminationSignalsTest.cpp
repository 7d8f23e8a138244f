// A termination signal closes the window as a closing would, after
// interrupting the search in progress.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <csignal>

#include "InstallationSettings.h"
#include "MainWindowFixture.h"
#include "PdfBuilder.h"
#include "QtText.h"
#include "TerminationSignals.h"

namespace quelvano {
namespace {

class TerminationSignals : public test::MainWindowFixture {};

TEST_F(TerminationSignals, SigtermInterruptsTheSearchAndClosesTheWindow) {
    // Two seconds per document.
    const std::string converter =
        dir_.File("bin/pdftotext", "#!/bin/bash\nsleep 2\necho 'testo comune' > \"$3\"\n");
    ::chmod(converter.c_str(), 0700);
    TInstallationSettings settings;
    settings.Parse("pdftotext_path = " + converter + "\n");
    SetInstallationSettings(settings);
    for (int i = 0; i < 6; ++i) {
        test::WriteTextPdf(dir_.Path("docs/d" + std::to_string(i) + ".pdf"), {"testo comune"});
    }
    int requests = 0;
    const TTerminationSignals signals([&] {
        ++requests;
        form_->CloseOnRequest();
    });
    form_->ComboDirOoo->setEditText(Q(dir_.Path("docs")));
    form_->ComboStrDaCerc->setEditText("comune");
    QTimer::singleShot(500, [] { std::raise(SIGTERM); });
    const auto start = std::chrono::steady_clock::now();
    form_->btnIniziaRicerca->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form_->isVisible(); }, 10000));
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(form_->SearchInterrupted);
    // Six documents one after the other would take twelve seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    SetInstallationSettings(TInstallationSettings());
}

}  // namespace
}  // namespace quelvano
