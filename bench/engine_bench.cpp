// Engine benchmarks. Each one is measured against a floor taken in the same
// run, and the ratios are printed at the end:
//   OdfScan      extraction + parse + matching  vs  libzip inflate + expat with empty handlers
//   Enumerate    TNewCercaFile over 100,000 files vs  find DIR -type f -iname '*.odt'
//   RunFileList  building from 1,000,000 paths  vs  from 100,000 paths (10 times fewer)
//   PoolRun      5,000 small texts, whole run, 4 workers  vs  the per-file searches
//                in a plain loop split over two threads
// Each is repeated five times and compared by its median (flags given on the
// command line come after these defaults and win).
#include <benchmark/benchmark.h>
#include <expat.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AnalysisFilters.h"
#include "BenchRatios.h"
#include "KetivoCercaFile.h"
#include "KetivoRicerche.h"
#include "KetivoThread.h"
#include "KetivoZip.h"
#include "MainThreadBridge.h"
#include "OdfBuilder.h"
#include "SearchRecords.h"
#include "SearchRunCore.h"

extern char** environ;

namespace {

using namespace quelvano;

const std::filesystem::path& WorkFolder() {
    static const std::filesystem::path folder = [] {
        const auto p = std::filesystem::temp_directory_path() / "quelvano-bench";
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

// A folder of WorkFolder() filled once: kept between runs, made again when an
// earlier run stopped before it was complete.
std::string FixtureFolder(const char* name, void (*fill)(const std::filesystem::path&)) {
    const auto dir = WorkFolder() / name;
    const auto marker = dir / ".complete";
    if (!std::filesystem::exists(marker)) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        fill(dir);
        std::ofstream{marker};
    }
    return dir.string();
}

// --- OpenDocument scan -------------------------------------------------------

const std::string& LargeOdt() {
    static const std::string path = [] {
        std::string body;
        std::mt19937 rng(7);
        const char* words[] = {"offerta",  "fornitura", "materiale", "consegna", "prezzo",
                               "quantità", "cliente",   "ordine",    "fattura",  "magazzino"};
        while (body.size() < 8'000'000) {
            body += "<text:p text:style-name=\"P1\">";
            for (int w = 0; w < 12; ++w) {
                if (w == 4) {
                    body += "<text:span text:style-name=\"T1\">";
                }
                body += words[rng() % 10];
                body += (w == 6) ? "<text:tab/>" : (w == 9 ? "<text:s text:c=\"2\"/>" : " ");
                if (w == 5) {
                    body += "</text:span>";
                }
            }
            body += "n&#xE8; &amp; fine.</text:p>\n";
        }
        const std::string p = (WorkFolder() / "large.odt").string();
        test::WriteOdt(p, body);
        return p;
    }();
    return path;
}

void XMLCALL IgnoreCharacters(void*, const XML_Char*, int) {}
void XMLCALL IgnoreEnd(void*, const XML_Char*) {}

void BM_OdfScanFloor(benchmark::State& state) {
    const std::string& path = LargeOdt();
    for (auto _ : state) {
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
        const zip_int64_t index = zip_name_locate(archive, "content.xml", 0);
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st);
        std::string data(st.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        zip_fread(file, data.data(), st.size);
        zip_fclose(file);
        zip_discard(archive);
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetCharacterDataHandler(parser, IgnoreCharacters);
        XML_SetEndElementHandler(parser, IgnoreEnd);
        XML_Parse(parser, data.data(), static_cast<int>(data.size()), 1);
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_OdfScanFloor)->Unit(benchmark::kMillisecond);

void BM_OdfScan(benchmark::State& state) {
    const std::string& path = LargeOdt();
    for (auto _ : state) {
        std::string content;
        ExtractZipEntry(path, "content.xml", content);
        TRicerche r;
        r.NormaliseSpaces = true;
        r.PrepareSearchText("testo che non compare");
        if (r.SearchOdfContent(content) != TSearchOutcome::soNotFound) {
            state.SkipWithError("unexpected outcome");
        }
    }
}
BENCHMARK(BM_OdfScan)->Unit(benchmark::kMillisecond);

// --- Enumeration ---------------------------------------------------------------

void FillLargeTree(const std::filesystem::path& dir) {
    const char* extensions[] = {".odt", ".ODT", ".txt", ".pdf", ".ods"};
    for (int top = 0; top < 50; ++top) {
        for (int sub = 0; sub < 100; ++sub) {
            const auto folder =
                dir / ("Area " + std::to_string(top)) / ("pratica-" + std::to_string(sub));
            std::filesystem::create_directories(folder);
            for (int f = 0; f < 20; ++f) {
                std::ofstream(folder / ("documento-" + std::to_string(f) + extensions[f % 5]));
            }
        }
    }
}

const std::string& LargeTree() {
    static const std::string root = FixtureFolder("tree", FillLargeTree);
    return root;
}

void BM_EnumerateFloorFind(benchmark::State& state) {
    const std::string& root = LargeTree();
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"find", root.c_str(), "-type", "f", "-iname", "*.odt", nullptr};
        pid_t pid;
        if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("find did not start");
        }
        int status = 0;
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
    }
}
BENCHMARK(BM_EnumerateFloorFind)->Unit(benchmark::kMillisecond);

void BM_Enumerate(benchmark::State& state) {
    const std::string& root = LargeTree();
    for (auto _ : state) {
        TRunFileList list;
        TNewCercaFile finder;
        finder.SearchPath = {root};
        finder.Masks = "*.odt;";
        finder.FileList = &list;
        finder.Execute();
        if (list.Count() != 40000) {
            state.SkipWithError("unexpected file count");
        }
    }
}
BENCHMARK(BM_Enumerate)->Unit(benchmark::kMillisecond);

// --- Run file list -------------------------------------------------------------

std::vector<std::string> ShuffledPaths(std::size_t count) {
    std::vector<std::string> paths;
    paths.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer,
                      "/home/utente/Documenti/Cliente %03zu/pratica-%04zu/%s-%07zu.odt", i % 997,
                      (i / 7) % 3001, (i % 3 == 0) ? "Offerta" : "verbale", i);
        paths.emplace_back(buffer);
    }
    std::shuffle(paths.begin(), paths.end(), std::mt19937(42));
    // Copied again so that memory follows the shuffled order, as it follows the
    // order of the walk when the enumerator builds each path.
    return std::vector<std::string>(paths.begin(), paths.end());
}

void BM_RunFileList(benchmark::State& state) {
    const std::vector<std::string> paths = ShuffledPaths(static_cast<std::size_t>(state.range(0)));
    const auto build = [&] {
        TRunFileList list;
        for (const std::string& p : paths) {
            list.Add(p, TMyDirInfoClass{1, 2, 0});
        }
        benchmark::DoNotOptimize(list.Count());
    };
    // Both sizes are measured with memory the process already owns: the first
    // touch of fresh pages is the kernel's cost, not the list's.
    build();
    for (auto _ : state) {
        build();
    }
}
BENCHMARK(BM_RunFileList)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// --- Version optimisation of a repository -----------------------------------------

// 1,000,000 documents of an analysis repository: 20 applications, five version
// folders each (one of them no release), 500 analyses, 20 documents in type
// folders; listed in walk order, shuffled as for the run file list.
const std::vector<std::string>& RepositoryPaths() {
    static const std::vector<std::string> paths = [] {
        const char* versions[] = {"01.00.00", "01.02.00", "02.00.00", "20.20.00", "03.01.07"};
        const char* types[] = {"FUNZ", "TECH/PROG", "NOTE", "DEF_REQ"};
        std::vector<std::string> out;
        out.reserve(1'000'000);
        for (int i = 0; i < 1'000'000; ++i) {
            char buffer[160];
            std::snprintf(buffer, sizeof buffer,
                          "R:\\App\\APP%02d/%s/analisi/Analisi %04d/%s/documento %02d.odt", i % 20,
                          versions[(i / 20) % 5], (i / 100) % 500, types[i % 4], (i / 50000) % 20);
            out.emplace_back(buffer);
        }
        std::shuffle(out.begin(), out.end(), std::mt19937(7));
        return std::vector<std::string>(out.begin(), out.end());
    }();
    return paths;
}

std::unique_ptr<TRunFileList> RepositoryList() {
    auto list = std::make_unique<TRunFileList>();
    for (const std::string& p : RepositoryPaths()) {
        list->Add(p, TMyDirInfoClass{1, 2, 0});
    }
    benchmark::DoNotOptimize(list->Count());  // sorted into order here
    return list;
}

void BM_RepositoryListBuild(benchmark::State& state) {
    RepositoryList();  // memory the process owns, as below
    for (auto _ : state) {
        auto list = RepositoryList();
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RepositoryListBuild)->Unit(benchmark::kMillisecond);

void BM_OptimiseAnalyses(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto list = RepositoryList();
        state.ResumeTiming();
        OptimiseAnalysisVersions(*list);
        benchmark::DoNotOptimize(list->Count());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OptimiseAnalyses)->Unit(benchmark::kMillisecond);

// --- Worker pool ---------------------------------------------------------------

void FillTinyTextTree(const std::filesystem::path& dir) {
    for (int folder = 0; folder < 50; ++folder) {
        const auto d = dir / ("cartella-" + std::to_string(folder));
        std::filesystem::create_directories(d);
        for (int f = 0; f < 100; ++f) {
            std::ofstream(d / ("nota-" + std::to_string(f) + ".txt"))
                << "Riga uno della nota " << f << "\nseconda riga con qualche parola\n";
        }
    }
}

const std::string& TinyTextTree() {
    static const std::string root = FixtureFolder("tiny", FillTinyTextTree);
    return root;
}

TSearchJob TinyJob() {
    TSearchJob job;
    job.SearchText = "testo che non compare";
    return job;
}

// The floor: the same per-file searches over the same list, in a plain loop
// split over two threads.
void BM_PoolFloor(benchmark::State& state) {
    TRunFileList list;
    TNewCercaFile finder;
    finder.SearchPath = {TinyTextTree()};
    finder.Masks = "*.txt";
    finder.FileList = &list;
    finder.Execute();
    std::vector<std::string> files;
    for (const auto& e : list) {
        files.push_back(e.Path);
    }
    const TSearchJob job = TinyJob();
    for (auto _ : state) {
        const auto work = [&](std::size_t first) {
            for (std::size_t i = first; i < files.size(); i += 2) {
                TRicerche r;
                static_cast<TMatchOptions&>(r) = job;
                r.PrepareSearchText(job.SearchText);
                r.RicercaPerEstensione(files[i]);
                benchmark::DoNotOptimize(r.Outcome);
            }
        };
        std::thread other(work, 1);
        work(0);
        other.join();
    }
}
BENCHMARK(BM_PoolFloor)->Unit(benchmark::kMillisecond);

// The whole run: listing, one worker per file with four slots, hand-offs.
void BM_PoolRun(benchmark::State& state) {
    TQueueBridge bridge;
    SetCurrentBridge(&bridge);
    SetConcurrencyLimits(static_cast<int>(std::thread::hardware_concurrency()), false, false);
    for (auto _ : state) {
        TSearchRunCore run;
        run.Directories = {TinyTextTree() + "/"};
        run.FileMasks = "*.txt;";
        run.ConcurrentSearches = 4;
        run.ReadJobOptions = TinyJob;
        run.Run();
        if (run.FileCount() != 5000) {
            state.SkipWithError("unexpected file count");
        }
    }
    SetCurrentBridge(nullptr);
}
BENCHMARK(BM_PoolRun)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Keep freed memory in the process between iterations (see BM_RunFileList).
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    // Five repetitions by default: this machine is shared, medians are steadier.
    quelvano::bench::InitializeWithRepetitions(argc, argv);
    quelvano::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios measured in this run:\n");
    quelvano::bench::PrintRatio(reporter, "OpenDocument scan / (inflate + empty expat parse)",
                                "BM_OdfScan", "BM_OdfScanFloor", 1.3);
    quelvano::bench::PrintRatio(reporter, "Enumeration / find -type f -iname", "BM_Enumerate",
                                "BM_EnumerateFloorFind", 1.5);
    quelvano::bench::PrintRatio(reporter,
                                "5,000 small texts, run with 4 workers / plain loop on 2 threads",
                                "BM_PoolRun", "BM_PoolFloor", 1.25);
    quelvano::bench::PrintRatio(reporter,
                                "Version optimisation / building the list, 1,000,000 paths",
                                "BM_OptimiseAnalyses", "BM_RepositoryListBuild", 0.5);
    quelvano::bench::PrintRatio(reporter, "Run file list 1,000,000 / 100,000 paths",
                                "BM_RunFileList/1000000", "BM_RunFileList/100000", 12.0);
    benchmark::Shutdown();
    return 0;
}
