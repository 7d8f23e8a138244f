// What every benchmark program prints: the median of each benchmark's
// repetitions, and the ratio of a measured one to its floor from the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quelvano::bench {

// Keeps the median of the repetitions of each benchmark (or its only run).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Iteration && times.count(name) == 0) {
                times[name] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> times;
};

inline void PrintRatio(const RatioReporter& r, const char* label, const std::string& measured,
                       const std::string& floor, double target) {
    const auto m = r.times.find(measured), f = r.times.find(floor);
    if (m == r.times.end() || f == r.times.end() || f->second <= 0) {
        return;
    }
    const double ratio = m->second / f->second;
    std::printf("%-72s %6.2f  (target <= %.2f) %s\n", label, ratio, target,
                ratio <= target ? "ok" : "ABOVE TARGET");
}

// Five repetitions unless the command line says otherwise (its flags come
// after these and win), compared by their medians.
inline void InitializeWithRepetitions(int argc, char** argv) {
    static std::string repetitions = "--benchmark_repetitions=5";
    static std::string aggregates = "--benchmark_display_aggregates_only=true";
    static std::vector<char*> args;
    args.assign(argv, argv + argc);
    args.insert(args.begin() + 1, {repetitions.data(), aggregates.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
}

}  // namespace quelvano::bench
