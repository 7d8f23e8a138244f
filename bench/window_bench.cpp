// How the window fares during a run over 100,000 tiny documents (or as many
// as the first argument says): the longest
// time its event loop went without a turn, and its run time against
// quelvano-search on the same tree (same number of concurrent searches).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BuildPaths.h"
#include "KetivoGestCfg.h"
#include "KetivoRicerche.h"
#include "KetivoThread.h"
#include "QtBridge.h"
#include "Quelvano_Unit.h"
#include "ScriptedDialogs.h"
#include "StartupValues.h"
#include "TCheckGroup.h"
#include "TestDir.h"

using namespace quelvano;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultDocuments = 100000;
constexpr int kRepetitions = 3;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int documents = argc > 1 ? std::max(10, std::atoi(argv[1])) : kDefaultDocuments;
    TQtBridge bridge;
    SetCurrentBridge(&bridge);
    // Answers every dialog without showing it; the bench counts on none.
    test::ScriptedDialogs dialogs;
    DecideStartupValues();
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    SetConcurrencyLimits(static_cast<int>(processors), false, false);
    test::TestDir dir;
    TSettingsLocation where{dir.Dir("prog"), "quelvano", "bench", false, dir.Path("cfg"), true};
    SetSettingsLocation(&where);

    const std::string tree = dir.Dir("docs");
    for (int i = 0; i < documents; ++i) {
        const std::string folder = tree + "/d" + std::to_string(i / 100);
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/n" + std::to_string(i) + ".txt")
            << "riga uno\nla fornitura " << (i % 10 == 0 ? "rossa" : "verde") << "\n";
    }
    const int jobs = DefaultConcurrentSearches();
    std::printf("%d text documents, %d concurrent searches\n", documents, jobs);

    const std::string command = std::string(quelvano::test::kSearchProgram) + " -q -e txt -j " +
                                std::to_string(jobs) + " rossa '" + tree + "' > /dev/null";
    double cli = 1e9;
    for (int r = 0; r < kRepetitions; ++r) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) == -1) {
            return 1;
        }
        cli = std::min(cli, Seconds(Clock::now() - start));
    }

    TForm1 form;
    form.FormCreate({});
    form.show();
    form.ComboDirOoo->setEditText(QString::fromStdString(tree));
    form.ComboStrDaCerc->setEditText(QStringLiteral("rossa"));
    form.cgExtValide->SetAllChecked(false);
    for (int i = 0; i < form.cgExtValide->Count(); ++i) {
        if (form.cgExtValide->Item(i)->text() == QStringLiteral(".txt")) {
            form.cgExtValide->SetChecked(i, true);
        }
    }

    // A fast timer ticks whenever the event loop turns; the longest gap
    // between ticks is how long the window was deaf.
    QTimer ticker;
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    bool running = false;
    // What the run was doing when the longest gap began.
    QString status, statusAtTick, longestWhere;
    QObject::connect(&form, &TForm1::StatusChanged, [&](const QString& text) { status = text; });
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (running && now - last > longest) {
            longest = now - last;
            longestWhere = statusAtTick;
        }
        last = now;
        statusAtTick = status;
    });
    ticker.start(5);
    clock.start();
    // The window's first painting (fonts, style) is not part of a run.
    while (clock.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    double window = 1e9;
    std::size_t found = 0;
    for (int r = 0; r < kRepetitions; ++r) {
        QCoreApplication::processEvents();
        last = clock.elapsed();
        running = true;
        const auto start = Clock::now();
        form.btnIniziaRicerca->click();
        window = std::min(window, Seconds(Clock::now() - start));
        running = false;
        found = static_cast<std::size_t>(form.TabellaEsiti->RowCount() - 1);
    }
    std::printf("found %zu; quelvano-search %.3f s, window %.3f s (best of %d)\n", found, cli,
                window, kRepetitions);
    if (found != static_cast<std::size_t>(documents / 10)) {
        std::fprintf(stderr, "the window found %zu documents of %d\n", found, documents / 10);
        return 1;
    }
    std::printf(
        "longest gap between event-loop turns during the runs: %lld ms (target <= 50), "
        "after the status \"%s\"\n",
        static_cast<long long>(longest), longestWhere.left(70).toUtf8().constData());
    std::printf("window / quelvano-search run time: %.2f (target <= 1.10)\n", window / cli);
    for (const test::ScriptedDialogs::Box& box : dialogs.Boxes) {
        std::fprintf(stderr, "message: %s\n", box.Text.toUtf8().constData());
    }
    SetSettingsLocation(nullptr);
    SetCurrentBridge(nullptr);
    return dialogs.Boxes.empty() ? 0 : 1;
}
