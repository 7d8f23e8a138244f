// The records that travel through one search run: the options of the search,
// the run's list of candidate files, one worker's work order, one found
// document and one document that could not be searched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "MatchOptions.h"
#include "MatchPlace.h"

namespace quelvano {

struct TSearchParams : TMatchOptions {
    std::string StartDirectories;              // directories separated by ";"
    std::string NamePattern;                   // file-name pattern without extension
    std::vector<std::string> ValidExtensions;  // ticked extensions, ".odt" and the like
    std::string SearchText;
    bool IncludeSubdirectories = true;
    bool OptimiseAnalyses = false;
    std::set<int> AnalysisTypes;  // positions of the ticked analysis types
    int ConcurrentSearches = 1;
    // Whether the words of scanned pages and pictures are read (OCR).
    bool ReadScans = false;
};

// The directory-entry data of one candidate file, as the listing reported it.
// The file's name is the last component of the path it is listed under.
struct TMyDirInfoClass {
    std::int64_t ModificationTime = 0;  // Unix time, whole seconds (UTC)
    std::int64_t Size = 0;              // bytes
    std::uint32_t Attributes = 0;       // st_mode of the entry (of the target for a link)
};

// The run's candidate files, kept in ascending order of their full path with
// ASCII letters compared in upper case (byte order breaks ties). A path that is
// byte for byte equal to one already present is not added again; paths that
// differ only in letter case name different files and are both kept.
//
// Adding is amortised O(log n) or better: new entries are gathered unsorted and
// sorted into the order the next time the list is read, so a walk that lists a
// million files pays for one sort, not a million ordered insertions. Entries
// stay where they were added; the order is a list of their positions.
class TRunFileList {
public:
    struct Entry {
        std::string Path;
        TMyDirInfoClass Info;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator() = default;
        reference operator*() const { return (*entries_)[*position_]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            ++position_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator previous = *this;
            ++position_;
            return previous;
        }
        bool operator==(const const_iterator& other) const { return position_ == other.position_; }

    private:
        friend class TRunFileList;
        const_iterator(const std::vector<Entry>* entries, const std::size_t* position)
            : entries_(entries), position_(position) {}
        const std::vector<Entry>* entries_ = nullptr;
        const std::size_t* position_ = nullptr;
    };

    void Add(std::string path, const TMyDirInfoClass& info);
    std::size_t Count() const;
    bool Empty() const { return Count() == 0; }
    const Entry& operator[](std::size_t index) const;
    const std::string& Path(std::size_t index) const { return (*this)[index].Path; }
    const TMyDirInfoClass& Info(std::size_t index) const { return (*this)[index].Info; }
    // Position of the byte-equal path, or -1.
    std::ptrdiff_t IndexOf(std::string_view path) const;
    void Remove(std::size_t index);
    // Visits every entry in the order it was added, with its position in the
    // list: the order of memory, so a pass over a million paths stays fast.
    void VisitInAddedOrder(
        const std::function<void(std::size_t position, const std::string& path)>& visit) const;
    // Removes, in one pass, every entry whose position is marked (drop has one
    // mark per entry, in list order); the others keep their order.
    void RemoveMarked(const std::vector<char>& drop);
    void Clear();

    const_iterator begin() const;
    const_iterator end() const;

private:
    void Settle() const;

    std::vector<Entry> entries_;              // in the order they were added
    mutable std::vector<std::size_t> order_;  // positions in entries_, sorted, unique
    mutable std::size_t settled_ = 0;         // entries_[0, settled_) have been sorted in
};

// One line of the list of what could not be searched, as the window shows
// it; for a document or folder, its path and what the line says of it apart
// (the path is never to be taken back out of the line, whose name may look
// like anything).
struct TErrorLine {
    std::string Line;
    std::string Path;    // empty for a line about no document
    std::string Reason;  // the line without the path ("Errore nell'apertura del file (...)")
    std::string Member{};  // of a member of the archive at Path, its name there
};

// One found document, appended as a row of the results grid.
struct TResultRow {
    std::string FileName{};  // the file on disk (the archive of a member)
    std::string LastModified{};
    std::string SizeText{};
    std::string Title{};  // the document's own (web pages, EPUB books); empty for the others
    TFoundPlace Found{};  // where the text was found
    // For the machine-readable output: the file's size and modification time.
    std::int64_t Size = 0;
    std::int64_t ModificationTime = 0;
    // A document inside FileName, an archive: its name there ("docs/a.pdf");
    // its size and time are then the member's. Empty for the file itself.
    std::string Member{};
};

// What stands between an archive's path and a member's name in the path that
// names a member ("/docs/tender.zip//offer/price.pdf"): no file on disk has
// a path with it, since the part before it is a file, not a folder.
inline constexpr std::string_view kMemberSeparator = "//";
// The path that names a member of the archive at archivePath.
std::string MemberPath(std::string_view archivePath, std::string_view member);
// The path a row is shown and listed under: the file's, or its member's.
std::string ShownPath(const TResultRow& row);

// The work order of one worker for one file.
struct TSearchJob : TMatchOptions {
    std::string SearchText;
    std::string FileName;
    std::string LastModified;
    std::string SizeText;
    std::int64_t Size = 0;
    std::int64_t ModificationTime = 0;
    // Whether a found document's place and words are wanted (the window shows
    // them; the command line only when asked to).
    bool WantsPlace = true;
    bool ReadScans = false;  // the words of scans are read (OCR)
    // The search's file masks ("*.pdf;*.zip;"), which an archive's members
    // must match too.
    std::string FileMasks;
};

// The options of every work order of a search: how its text is matched, the
// text, how its documents are read.
TSearchJob JobOptionsOf(const TSearchParams& params);

// One line of the run's error list; the line names the document in its text.
using TSearchError = std::string;

// The paths a line of the error list may name, most likely first: the line
// itself, the text between its first and last double quote, and the text
// after "file: " (or "File: ", "file ") up to a last " - Errore" or the end.
std::vector<std::string> PathsNamedInLine(std::string_view line);

// Digits grouped by "." in threes from the right: 1234567 -> "1.234.567".
std::string FormatThousands(std::int64_t value);

// dd/mm/yyyy hh:mm:ss in local time, with the date and time separators of the
// user's locale ("/" and ":" where the locale gives none).
std::string FormatDateTimeText(std::int64_t unixTime);
std::string FormatDateTimeText(std::int64_t unixTime, std::string_view dateSeparator,
                               std::string_view timeSeparator);

// The separators FormatDateTimeText uses, read from the LC_TIME locale once.
struct DateTimeSeparators {
    std::string Date = "/";
    std::string Time = ":";
};
const DateTimeSeparators& LocaleDateTimeSeparators();
// Derives the separators from strftime-style formats such as "%d.%m.%Y".
DateTimeSeparators SeparatorsFromFormats(std::string_view dateFormat, std::string_view timeFormat);

}  // namespace quelvano
