// Sorting the results grid by a title click, 100,000 rows, each column, against
// a plain std::stable_sort of the same rows on keys computed beforehand (the
// least any sort of those rows must cost). The grid's sort includes reading
// every cell once into a key, reordering the grid's rows and finding the
// selected row again. Ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "AsciiText.h"
#include "BenchRatios.h"
#include "CellComparison.h"
#include "KetivoStringGrid.h"
#include "ResultsTable.h"
#include "SearchRecords.h"

namespace {

using namespace quelvano;
using Rows = std::vector<std::vector<std::string>>;
constexpr int kRows = 100000;
constexpr int kColumns = 5;  // the visible ones; the hidden title sorts like text

// Found documents as a real search lists them: a few thousand folders, names
// with numbers, dates over ten years, sizes from bytes to megabytes.
const Rows& SampleRows() {
    static const Rows rows = [] {
        std::mt19937 random(42);
        const char* kinds[] = {"odt", "ods", "pdf", "txt", "ODT", "odp"};
        Rows out;
        out.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            TResultRow row;
            row.FileName = "/home/anna/Documenti/Pratiche " + std::to_string(random() % 3000) +
                           "/Allegati/documento_" + std::to_string(random() % 100000) + "." +
                           kinds[random() % 6];
            row.LastModified =
                FormatDateTimeText(1400000000 + static_cast<std::int64_t>(random() % 320000000));
            row.SizeText = FormatThousands(static_cast<std::int64_t>(random() % 5000000));
            const auto cells = ResultRowCells(row);
            out.emplace_back(cells.begin(), cells.end());
        }
        return out;
    }();
    return rows;
}

struct Grid {
    TStringGrid grid;
    TRodorColStringGrid helper;
    Grid() {
        grid.SetTitleImages(TitleArrowImages());
        helper.ResetColumns(grid, true);
        for (const TResultColumn& c : ResultColumns()) {
            helper.AddColumn(grid, c.WidthCode, c.Title, c.Alignment, c.SortKind, 0);
        }
        grid.resize(860, 520);
        grid.show();
    }
    void Fill() {
        grid.SetRowCount(1);
        for (const auto& row : SampleRows()) {
            grid.AppendRow(row);
        }
        grid.SelectRow(kRows / 3);
    }
};

void BM_GridSort(benchmark::State& state) {
    // Lives as long as the process: a widget must not outlive the application.
    static Grid& g = *new Grid;
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        g.Fill();
        g.helper.ColumnInfo[static_cast<std::size_t>(column)].SortState = 0;
        state.ResumeTiming();
        g.helper.ToggleSortState(column);
        g.helper.SortByColumn(g.grid, column);
    }
}
BENCHMARK(BM_GridSort)->DenseRange(0, kColumns - 1)->Unit(benchmark::kMillisecond);

template <typename Key>
void SortOnKeys(benchmark::State& state, Key (*key)(const std::string&), bool descending) {
    const int column = static_cast<int>(state.range(0));
    struct Row {
        Key SortKey;
        std::vector<std::string> Cells;
    };
    std::vector<Row> rows;
    rows.reserve(kRows);
    for (auto _ : state) {
        state.PauseTiming();
        rows.clear();  // freeing the rows is no part of sorting them
        for (const auto& cells : SampleRows()) {
            rows.push_back({key(cells[static_cast<std::size_t>(column)]), cells});
        }
        state.ResumeTiming();
        if (descending) {
            std::stable_sort(rows.begin(), rows.end(),
                             [](const Row& a, const Row& b) { return b.SortKey < a.SortKey; });
        } else {
            std::stable_sort(rows.begin(), rows.end(),
                             [](const Row& a, const Row& b) { return a.SortKey < b.SortKey; });
        }
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_FloorSort(benchmark::State& state) {
    switch (ResultColumns()[static_cast<std::size_t>(state.range(0))].SortKind) {
        case skNumber:
            SortOnKeys<double>(
                state, [](const std::string& t) { return *ReadCellNumber(t); }, false);
            break;
        case skDateTime:  // the first click on a date sorts newest first
            SortOnKeys<std::int64_t>(
                state, [](const std::string& t) { return *ReadCellDateTime(t); }, true);
            break;
        default:
            SortOnKeys<std::string>(
                state, [](const std::string& t) { return UpperAsciiCopy(t); }, false);
            break;
    }
}
BENCHMARK(BM_FloorSort)->DenseRange(0, kColumns - 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::InitializeWithRepetitions(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios measured in this run (100,000 rows):\n");
    for (int c = 0; c < kColumns; ++c) {
        char label[128];
        std::snprintf(label, sizeof label, "Grid sort by \"%s\" / std::stable_sort on ready keys",
                      ResultColumns()[static_cast<std::size_t>(c)].Title);
        char measured[32], floor[32];
        std::snprintf(measured, sizeof measured, "BM_GridSort/%d", c);
        std::snprintf(floor, sizeof floor, "BM_FloorSort/%d", c);
        bench::PrintRatio(reporter, label, measured, floor, 2.0);
    }
    benchmark::Shutdown();
    return 0;
}
