// The text cache for the readers in the program (OpenDocument, Office Open
// XML, RTF, web pages, books, mail): what a reader made of a document, kept in
// the shape its search reads (its chunks or lines, with their places), under
// the document's key and the reader's name, so that a later search reads it
// back instead of the document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TextCache.h"

namespace quelvano {

class TReadableFile;

// The maker's name of a reader's entries: the program's version and the
// reader's name with the version of what it makes, so that another program
// or another shape is never read as this one's.
std::string ReaderMakerName(std::string_view reader);

// One document's entry as a reader sees it.
class TReaderCache {
public:
    // readerName: ReaderMakerName's argument. Off when the process has no
    // cache, the document cannot be keyed, or it is not to be kept (allowed
    // false: a document inside another).
    TReaderCache(const TReadableFile& document, const std::string& path,
                 std::string_view readerName, bool allowed = true);
    bool On() const { return key_.has_value(); }
    // The most text an entry may keep (LongestKeptText): a document whose text
    // would be more is searched as it is read, and not kept.
    std::uint64_t Room() const { return room_; }
    // On, for a document whose made text is at most three times its bytes (a
    // page recoded from one byte a character to UTF-8): it fits when they do.
    bool KeepsTextOfItsSize() const;
    // What was kept for the document as it is, if anything.
    std::optional<TCachedText> Find() const;
    // Keeps what was made of the document, if the document is still as it
    // was when this entry was looked up (a document replaced meanwhile is
    // never kept under its former key). Only the reader's whole text or its
    // verdict on the document are to be kept, never a failure of the moment.
    void Store(TCachedText made) const;

private:
    const TReadableFile& document_;
    std::string path_;
    std::string maker_;
    std::optional<TTextCacheKey> key_;
    std::uint64_t room_ = 0;
};

// The bytes of an entry: numbers and strings one after the other.
class TEntryWriter {
public:
    void Number(std::uint64_t value);
    void Text(std::string_view text);
    void Flag(bool value) { Number(value ? 1 : 0); }
    std::string& Bytes() { return bytes_; }

private:
    std::string bytes_;
};

// Reads them back; once a read fails (the bytes are not what was written),
// every later one fails too and Sound says so.
class TEntryReader {
public:
    explicit TEntryReader(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t Number();
    std::string_view Text();
    bool Flag() { return Number() != 0; }
    bool Sound() const { return sound_; }
    bool AtEnd() const { return sound_ && bytes_.empty(); }

private:
    std::string_view bytes_;
    bool sound_ = true;
};

}  // namespace quelvano
