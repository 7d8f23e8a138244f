/*
 * Keeps a run's candidate files as a sorted list that is put in order lazily, and makes or takes
 * apart the texts shown for results and errors. Entries pile up in entries_ as they are added. The
 * first read after that goes through Settle, which merges the new ones into order_, a list of
 * positions. Lookups, iteration and removal all work on order_, so a removed entry leaves a gap in
 * entries_ but shifts no other entry. The remaining functions hold no state except the locale's
 * separators, read once.
 */
#include "SearchRecords.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "AsciiText.h"
#include "PathSort.h"

namespace quelvano {

// Leaves order_ alone: entries_ growing past settled_ is what tells the next read there is
// something to sort in. A duplicate path is therefore accepted here.
void TRunFileList::Add(std::string path, const TMyDirInfoClass& info) {
    entries_.push_back(Entry{std::move(path), info});
}

// Although const, this rewrites order_ and settled_, so the first read after an Add is not a
// read-only step for threads sharing the list.
void TRunFileList::Settle() const {
    if (settled_ == entries_.size()) {
        return;
    }
    // Sort what was added since the last read, then merge it after the sorted
    // part. Both steps are stable, so among byte-equal paths the one added
    // first comes first and is the one kept.
    std::vector<std::string_view> added;
    added.reserve(entries_.size() - settled_);
    for (std::size_t i = settled_; i < entries_.size(); ++i) {
        added.push_back(entries_[i].Path);
    }
    std::vector<std::size_t> addedOrder = PathSortOrder(added);
    // The sort numbered the new entries from 0; shifting by settled_ turns that into positions in
    // entries_. With 5 settled, new entry 2 is entry 7.
    for (std::size_t& position : addedOrder) {
        position += settled_;
    }
    settled_ = entries_.size();

    if (order_.empty()) {
        order_ = std::move(addedOrder);
        return;
    }
    // ComparePaths is 0 only for byte-equal paths: such a new entry is dropped.
    std::vector<std::size_t> merged;
    merged.reserve(order_.size() + addedOrder.size());
    auto oldIt = order_.begin();
    auto newIt = addedOrder.begin();
    while (oldIt != order_.end() && newIt != addedOrder.end()) {
        const int c = ComparePaths(entries_[*oldIt].Path, entries_[*newIt].Path);
        if (c <= 0) {
            merged.push_back(*oldIt++);
            // On a tie the settled entry was just taken, so the new one is stepped over: {a, c}
            // merged with {b, c} gives a, b and the older c.
            newIt += (c == 0);
        } else {
            merged.push_back(*newIt++);
        }
    }
    merged.insert(merged.end(), oldIt, order_.end());
    merged.insert(merged.end(), newIt, addedOrder.end());
    order_ = std::move(merged);
}

std::size_t TRunFileList::Count() const {
    Settle();
    return order_.size();
}

// An index past the end throws, through at(). The reference points into entries_, so a later Add
// may invalidate it.
const TRunFileList::Entry& TRunFileList::operator[](std::size_t index) const {
    Settle();
    return entries_[order_.at(index)];
}

std::ptrdiff_t TRunFileList::IndexOf(std::string_view path) const {
    Settle();
    const auto it = std::lower_bound(
        order_.begin(), order_.end(), path,
        [this](std::size_t e, std::string_view p) { return PathLess(entries_[e].Path, p); });
    // lower_bound gives the first entry not below the path, which may be another file; only byte
    // equality counts as found.
    if (it == order_.end() || entries_[*it].Path != path) {
        return -1;
    }
    return it - order_.begin();
}

void TRunFileList::Remove(std::size_t index) {
    Settle();
    const auto it = order_.begin() + static_cast<std::ptrdiff_t>(index);
    // The entry keeps its place among the added ones; only its text is freed.
    std::string().swap(entries_[*it].Path);
    // settled_ still counts the removed entry, so Settle never sorts it back in.
    order_.erase(it);
}

// Inverts order_ so that entries_ can be walked front to back. The callback must not change the
// list, since path refers into entries_ and positionOf is sized beforehand.
void TRunFileList::VisitInAddedOrder(
    const std::function<void(std::size_t position, const std::string& path)>& visit) const {
    Settle();
    // Marks entries absent from order_. Positions are held in 32 bits, so this value must stay
    // above every real one.
    constexpr std::uint32_t kRemoved = ~std::uint32_t{0};
    std::vector<std::uint32_t> positionOf(entries_.size(), kRemoved);
    for (std::size_t i = 0; i < order_.size(); ++i) {
        positionOf[order_[i]] = static_cast<std::uint32_t>(i);
    }
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        if (positionOf[e] != kRemoved) {
            visit(positionOf[e], entries_[e].Path);
        }
    }
}

void TRunFileList::RemoveMarked(const std::vector<char>& drop) {
    Settle();
    // The texts of the removed entries stay allocated until the list goes:
    // freeing hundreds of thousands of them one by one would cost more than
    // the whole pass.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        // A drop shorter than the list keeps the entries beyond it. Compacting in place works
        // because kept never passes i: order {2, 0, 1} with drop {0, 1, 0} becomes {2, 1}.
        if (i >= drop.size() || drop[i] == 0) {
            order_[kept++] = order_[i];
        }
    }
    order_.resize(kept);
}

void TRunFileList::Clear() {
    entries_.clear();
    order_.clear();
    // Without this reset, adding as many files as were settled before would look like nothing new,
    // and the list would read as empty.
    settled_ = 0;
}

TRunFileList::const_iterator TRunFileList::begin() const {
    Settle();
    return const_iterator(&entries_, order_.data());
}

TRunFileList::const_iterator TRunFileList::end() const {
    Settle();
    return const_iterator(&entries_, order_.data() + order_.size());
}

std::string FormatThousands(std::int64_t value) {
    const bool negative = value < 0;
    // Work on the unsigned magnitude so that the smallest value has one too.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) {
        out.push_back('-');
    }
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A dot goes where the digits left are a multiple of three: in 1234567 at i = 1 (6 left)
        // and i = 4 (3 left). The i > 0 test keeps 123 from becoming ".123".
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out.push_back('.');
        }
        out.push_back(digits[i]);
    }
    return out;
}

namespace {

// The text between the first and the second conversion of a strftime format,
// when it is one ASCII punctuation character or blank.
std::string SeparatorOf(std::string_view format, const char* fallback) {
    std::size_t i = format.find('%');
    if (i == std::string_view::npos) {
        return fallback;
    }
    ++i;
    // Skips flags and width, so "%-d/%m" is read like "%d/%m".
    while (i < format.size() && std::strchr("_-0^#EO123456789", format[i]) != nullptr) {
        ++i;
    }
    ++i;  // the conversion character
    const std::size_t next = format.find('%', i);
    // "%d.%m.%Y" gives "."; a lone "%T", or two characters between conversions as in "%d. %m",
    // gives the fallback.
    if (i >= format.size() || next == std::string_view::npos || next - i != 1) {
        return fallback;
    }
    const auto c = static_cast<unsigned char>(format[i]);
    if (c >= 0x80 || std::isalnum(c) != 0 || c < 0x20) {
        return fallback;
    }
    return std::string(1, static_cast<char>(c));
}

}  // namespace

DateTimeSeparators SeparatorsFromFormats(std::string_view dateFormat, std::string_view timeFormat) {
    return DateTimeSeparators{SeparatorOf(dateFormat, "/"), SeparatorOf(timeFormat, ":")};
}

const DateTimeSeparators& LocaleDateTimeSeparators() {
    // Set on the first call and kept, so the program's locale must be chosen before then.
    static const DateTimeSeparators separators =
        SeparatorsFromFormats(nl_langinfo(D_FMT), nl_langinfo(T_FMT));
    return separators;
}

std::string FormatDateTimeText(std::int64_t unixTime) {
    const DateTimeSeparators& s = LocaleDateTimeSeparators();
    return FormatDateTimeText(unixTime, s.Date, s.Time);
}

std::string FormatDateTimeText(std::int64_t unixTime, std::string_view dateSeparator,
                               std::string_view timeSeparator) {
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm local{};
    // A time whose year does not fit in std::tm gives an empty text.
    if (localtime_r(&t, &local) == nullptr) {
        return {};
    }
    char day[16], month[16], year[16], hour[16], minute[16], second[16];
    std::snprintf(day, sizeof day, "%02d", local.tm_mday);
    std::snprintf(month, sizeof month, "%02d", local.tm_mon + 1);
    std::snprintf(year, sizeof year, "%04d", local.tm_year + 1900);
    std::snprintf(hour, sizeof hour, "%02d", local.tm_hour);
    std::snprintf(minute, sizeof minute, "%02d", local.tm_min);
    std::snprintf(second, sizeof second, "%02d", local.tm_sec);
    std::string out;
    out.append(day).append(dateSeparator).append(month).append(dateSeparator).append(year);
    out.push_back(' ');
    out.append(hour).append(timeSeparator).append(minute).append(timeSeparator).append(second);
    return out;
}

std::vector<std::string> PathsNamedInLine(std::string_view line) {
    std::vector<std::string> paths;
    const auto add = [&paths](std::string_view path) {
        if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.emplace_back(path);
        }
    };
    add(line);
    // With a single quote, find and rfind meet at the same position and nothing is added.
    if (const std::size_t open = line.find('"'), close = line.rfind('"');
        open != std::string_view::npos && close > open) {
        add(line.substr(open + 1, close - open - 1));
    }
    for (const std::string_view marker : {"file: ", "File: ", "file "}) {
        const std::size_t at = line.find(marker);
        if (at == std::string_view::npos) {
            continue;
        }
        std::string_view rest = line.substr(at + marker.size());
        while (!rest.empty() && rest.front() == ' ') {
            rest.remove_prefix(1);
        }
        if (const std::size_t end = rest.rfind(" - Errore"); end != std::string_view::npos) {
            add(rest.substr(0, end));
        }
        // Added uncut as well, since a file's own name may contain " - Errore".
        add(rest);
    }
    return paths;
}

std::string MemberPath(std::string_view archivePath, std::string_view member) {
    std::string path(archivePath);
    path.append(kMemberSeparator).append(member);
    return path;
}

std::string ShownPath(const TResultRow& row) {
    return row.Member.empty() ? row.FileName : MemberPath(row.FileName, row.Member);
}

TSearchJob JobOptionsOf(const TSearchParams& params) {
    TSearchJob job;
    // Copies just the shared base part. The per-file fields, WantsPlace and FileMasks keep their
    // defaults; a new option outside TMatchOptions must be copied here to reach the workers.
    static_cast<TMatchOptions&>(job) = params;
    job.SearchText = params.SearchText;
    job.ReadScans = params.ReadScans;
    return job;
}

}  // namespace quelvano
