// The text cache with many entries: how long a lookup takes, and a store that
// trims the cache back under its limit, at 10,000, 100,000 and 1,000,000
// entries of 2 KB of text each (the figures the choice of the store rests on).
// Usage: cache_bench [ENTRIES...]   (default: 10000 100000 1000000)
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "TextCache.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A key of a document that exists (the trimming drops the entries of
// documents that are gone first, and asks): one document, with a maker each.
quelvano::TTextCacheKey Key(const std::string& document, int i) {
    quelvano::TTextCacheKey key;
    key.Path = document;
    key.Maker = "bench " + std::to_string(i);
    return key;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {10000, 100000, 1000000};
    }
    const std::string base = std::filesystem::temp_directory_path() / "quelvano-cache-bench";
    std::mt19937 random(7);
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text.push_back(static_cast<char>('a' + random() % 26));
        if (i % 60 == 59) {
            text.push_back('\n');
        }
    }
    std::printf("%10s %10s %12s %12s %12s %10s\n", "entries", "fill s", "lookup us", "miss us",
                "trim s", "db MB");
    for (const int count : counts) {
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        const std::string document = base + "/documento";
        std::FILE* f = std::fopen(document.c_str(), "w");
        std::fclose(f);
        double fill = 0;
        std::uint64_t bytes = 0;
        {
            quelvano::TTextCache cache(base + "/cache", std::uint64_t{1} << 40);
            const auto start = Clock::now();
            for (int i = 0; i < count; ++i) {
                cache.Store(Key(document, i), {true, "", text + std::to_string(i)});
            }
            cache.Flush();
            fill = Seconds(start);
            bytes = cache.SizeOnDisk();
        }
        // Looked up by a new process's cache, as the next search would.
        quelvano::TTextCache cache(base + "/cache", bytes - bytes / 20);
        constexpr int kLookups = 20000;
        auto start = Clock::now();
        int hits = 0;
        for (int i = 0; i < kLookups; ++i) {
            hits += cache.Find(Key(document, static_cast<int>(random() % count))) ? 1 : 0;
        }
        const double lookup = Seconds(start) / kLookups * 1e6;
        start = Clock::now();
        for (int i = 0; i < kLookups; ++i) {
            cache.Find(Key(document, count + i));
        }
        const double miss = Seconds(start) / kLookups * 1e6;
        // A limit a twentieth below what it holds: the next store trims.
        start = Clock::now();
        cache.Store(Key(document, count), {true, "", text});
        cache.Flush();
        const double trim = Seconds(start);
        std::printf("%10d %10.2f %12.1f %12.1f %12.2f %10.1f%s\n", count, fill, lookup, miss, trim,
                    static_cast<double>(bytes) / 1e6, hits == kLookups ? "" : "  (entries lost)");
    }
    std::filesystem::remove_all(base);
    return 0;
}
