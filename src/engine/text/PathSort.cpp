#include "PathSort.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "AsciiText.h"

namespace quelvano {

namespace {

// One path being sorted, with eight of its upper-cased bytes kept at hand so
// that most steps read them here instead of in the path's own memory, which
// for a million paths lies far outside the processor's caches.
struct Item {
    const char* Data;
    std::uint32_t Size;
    std::uint32_t CacheDepth;  // position of the first cached byte
    std::uint64_t Cache;       // bytes CacheDepth.. upper-cased, lowest byte first
    std::size_t Index : 63;
    bool Duplicate : 1;
};

constexpr std::uint32_t kCached = 8;
constexpr std::size_t kAhead = 16;

void Reload(Item& item, std::uint32_t depth) {
    unsigned char bytes[kCached] = {};
    if (depth < item.Size) {
        const std::uint32_t n = std::min(kCached, item.Size - depth);
        for (std::uint32_t k = 0; k < n; ++k) {
            bytes[k] = static_cast<unsigned char>(UpperAscii(item.Data[depth + k]));
        }
    }
    std::memcpy(&item.Cache, bytes, kCached);
    item.CacheDepth = depth;
}

// 0 marks the end of the path, so that a path sorts before its extensions.
inline unsigned KeyAt(Item& item, std::uint32_t depth) {
    if (depth >= item.Size) {
        return 0;
    }
    if (depth < item.CacheDepth || depth >= item.CacheDepth + kCached) {
        Reload(item, depth);
    }
    return 1u + static_cast<unsigned>((item.Cache >> (8 * (depth - item.CacheDepth))) & 0xFF);
}

bool Less(const Item& a, const Item& b) {
    return ComparePaths({a.Data, a.Size}, {b.Data, b.Size}) < 0;
}

// For items whose first `depth` upper-cased bytes are known to be equal.
bool LessFrom(const Item& a, const Item& b, std::uint32_t depth) {
    const int folded =
        CompareAsciiNoCase({a.Data + depth, a.Size - depth}, {b.Data + depth, b.Size - depth});
    if (folded != 0) {
        return folded < 0;
    }
    return std::string_view(a.Data, a.Size) < std::string_view(b.Data, b.Size);
}

class RadixSorter {
public:
    explicit RadixSorter(std::size_t n) : scratch_(n), keys_(n) {}

    void Sort(Item* items, std::size_t n, std::uint32_t depth) {
        while (n > 1) {
            if (n < 32) {
                // Ask for all the paths at once, so that their cache misses
                // overlap, then a stable insertion sort.
                for (std::size_t i = 0; i < n; ++i) {
                    __builtin_prefetch(items[i].Data + depth);
                }
                for (std::size_t i = 1; i < n; ++i) {
                    Item x = items[i];
                    std::size_t j = i;
                    while (j > 0 && LessFrom(x, items[j - 1], depth)) {
                        items[j] = items[j - 1];
                        --j;
                    }
                    items[j] = x;
                }
                MarkDuplicates(items, n);
                return;
            }
            depth += SharedPrefix(items, n, depth);

            std::array<std::size_t, 258> start{};
            for (std::size_t i = 0; i < n; ++i) {
                // Paths lie all over memory: ask for the ones a few steps ahead.
                if (i + kAhead < n) {
                    __builtin_prefetch(items[i + kAhead].Data + depth);
                }
                keys_[i] = static_cast<std::uint16_t>(KeyAt(items[i], depth));
                ++start[keys_[i] + 1];
            }
            for (std::size_t k = 1; k < start.size(); ++k) {
                start[k] += start[k - 1];
            }
            std::array<std::size_t, 257> next;
            std::copy(start.begin(), start.begin() + 257, next.begin());
            for (std::size_t i = 0; i < n; ++i) {
                scratch_[next[keys_[i]]++] = items[i];
            }
            std::copy(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(n), items);

            // Paths ending here are equal but for letter case: byte order decides.
            std::stable_sort(items, items + start[1], Less);
            MarkDuplicates(items, start[1]);
            // Recurse into every bucket but the largest, then loop on that one,
            // so that the recursion stays shallow.
            std::size_t largest = 1;
            for (unsigned k = 2; k < 257; ++k) {
                if (start[k + 1] - start[k] > start[largest + 1] - start[largest]) {
                    largest = k;
                }
            }
            for (unsigned k = 1; k < 257; ++k) {
                if (k != largest && start[k + 1] - start[k] > 1) {
                    Sort(items + start[k], start[k + 1] - start[k], depth + 1);
                }
            }
            items += start[largest];
            n = start[largest + 1] - start[largest];
            ++depth;
        }
    }

private:
    // Byte-equal neighbours of a sorted run: all but the first (added first,
    // the sort being stable) are marked, while their text is still in cache.
    static void MarkDuplicates(Item* items, std::size_t n) {
        for (std::size_t i = 1; i < n; ++i) {
            if (items[i].Size == items[i - 1].Size &&
                std::memcmp(items[i].Data, items[i - 1].Data, items[i].Size) == 0) {
                items[i].Duplicate = true;
            }
        }
    }

    // How many upper-cased bytes from depth on all items share. Read from the
    // paths themselves: in most buckets the second or third item already
    // differs from the first, and a long shared prefix is read once.
    static std::uint32_t SharedPrefix(const Item* items, std::size_t n, std::uint32_t depth) {
        const Item& first = items[0];
        std::uint32_t shared = first.Size > depth ? first.Size - depth : 0;
        for (std::size_t i = 1; i < n && shared > 0; ++i) {
            if (i + kAhead < n) {
                __builtin_prefetch(items[i + kAhead].Data + depth);
            }
            const Item& other = items[i];
            const std::uint32_t limit =
                std::min(shared, other.Size > depth ? other.Size - depth : 0u);
            const std::string_view a(first.Data + depth, limit), b(other.Data + depth, limit);
            shared = static_cast<std::uint32_t>(MismatchAsciiNoCase(a, b));
        }
        return shared;
    }

    std::vector<Item> scratch_;
    std::vector<std::uint16_t> keys_;
};

}  // namespace

std::vector<std::size_t> PathSortOrder(const std::vector<std::string_view>& paths) {
    std::vector<Item> items(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Longer paths than 4 GiB do not exist; the size is clamped all the same.
        const auto size =
            static_cast<std::uint32_t>(std::min<std::size_t>(paths[i].size(), UINT32_MAX));
        items[i] = Item{paths[i].data(), size, UINT32_MAX, 0, i, false};
    }
    RadixSorter(items.size()).Sort(items.data(), items.size(), 0);
    std::vector<std::size_t> order;
    order.reserve(items.size());
    for (const Item& item : items) {
        if (!item.Duplicate) {
            order.push_back(item.Index);
        }
    }
    return order;
}

}  // namespace quelvano
