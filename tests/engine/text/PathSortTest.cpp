// The radix sort of the run file list agrees with a plain stable sort on the
// same order, also for paths that differ only in case, share long prefixes,
// are prefixes of one another or repeat.
#include "PathSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "AsciiText.h"

namespace quelvano {
namespace {

std::vector<std::size_t> Reference(const std::vector<std::string_view>& paths) {
    std::vector<std::size_t> order(paths.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return PathLess(paths[a], paths[b]); });
    order.erase(std::unique(order.begin(), order.end(),
                            [&](std::size_t a, std::size_t b) { return paths[a] == paths[b]; }),
                order.end());
    return order;
}

TEST(PathSortOrder, AgreesWithAStableComparisonSort) {
    std::mt19937 rng(1234);
    const std::string alphabet = "aAbB_/.-z\xC3\xA9";
    for (const std::size_t count : {0, 1, 31, 32, 200, 5000}) {
        std::vector<std::string> storage;
        for (std::size_t i = 0; i < count; ++i) {
            std::string p = (rng() % 4 == 0) ? "/home/Utente/" : "/home/utente/";
            const std::size_t length = rng() % 12;
            for (std::size_t k = 0; k < length; ++k) {
                p.push_back(alphabet[rng() % alphabet.size()]);
            }
            storage.push_back(p);
            if (rng() % 8 == 0) {
                storage.push_back(p);  // a byte-equal repeat
            }
        }
        std::vector<std::string_view> paths(storage.begin(), storage.end());
        EXPECT_EQ(PathSortOrder(paths), Reference(paths)) << count << " paths";
    }
}

TEST(PathSortOrder, KeepsTheFirstOfRepeatedPaths) {
    std::vector<std::string> storage(100, "/d/same.odt");
    storage.push_back("/d/Same.odt");
    storage.push_back("/d/same.od");
    const std::vector<std::string_view> paths(storage.begin(), storage.end());
    EXPECT_EQ(PathSortOrder(paths), (std::vector<std::size_t>{101, 100, 0}));
}

}  // namespace
}  // namespace quelvano
