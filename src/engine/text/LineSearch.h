// The plain-text reader: text read line by line (ended by LF, CR or CRLF),
// each line tested followed by a line end so that words of two lines never
// join. Plain-text files and the text of converters are read this way.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "MatchPlace.h"
#include "SearchOutcome.h"
#include "TextMatcher.h"

namespace quelvano {

class TReadableFile;

// Reads up to size bytes into into: their count, 0 at the end, -1 (errno set)
// on an error.
using TByteSource = std::function<ssize_t(char*, std::size_t)>;

// Where the text was found: the line on which the occurrence begins (from 1),
// its page (from 1: one more than the form feeds before it, which is how a
// converter ends each page) and the text around it.
struct TTextPlace {
    std::uint64_t Line = 0;
    std::uint64_t Page = 0;
    TSnippet Snippet;
};

// The lines of any source of bytes; expected is the size to read (0: until
// the source ends). stop (the run's interrupt, may be null) is looked at
// between reads. place, when given, is set when the text is found; its page
// only when countPages (the text of a converter). alreadyRead: bytes of the
// source read before (they count in expected), tested where they lie.
// linesApart: with blanks folded a line end stays one (the lines are
// paragraphs or cells), where it is otherwise a blank.
TSearchOutcome SearchLines(TTextMatcher& matcher, const TByteSource& read, std::uint64_t expected,
                           const std::atomic<bool>* stop, TTextPlace* place = nullptr,
                           bool countPages = true, std::string_view alreadyRead = {},
                           bool linesApart = false);
// Plain text, from any source of bytes: a UTF-16 byte order mark at its start
// makes it read as UTF-16, a UTF-8 one is dropped; other text goes to
// SearchLines as it is (where a line that is not UTF-8 is read as
// Windows-1252). Its place has no page.
TSearchOutcome SearchPlainText(TTextMatcher& matcher, const TByteSource& read,
                               std::uint64_t expected, const std::atomic<bool>* stop,
                               TTextPlace* place = nullptr);
// The bytes of a file from offset on, read at offsets (pread): the file's
// own offset is left alone.
TByteSource FileSource(const TReadableFile& file, off_t offset = 0);
// Bytes held in memory, read from the start.
TByteSource MemorySource(std::string_view text);

// Makes text from a file's bytes as they are read (a reader that parses a
// piece at a time): gets each piece of the file from offset on, 64 KiB at a
// time, with last true for the final (empty) one, and appends the text it
// makes to text; returns false to end the text there.
using TPieceReader = std::function<bool(std::string_view piece, bool last, std::string& text)>;
// The text of the file through reader, as a source of bytes. The file must
// outlive the source; readError gets the errno of a read that failed.
TByteSource MadeTextSource(const TReadableFile& file, off_t offset, TPieceReader reader,
                           int& readError);
// The most folded form of a text that SearchLines reads (letter case, accents
// and compatibility forms, apostrophes, blanks and line ends one blank; each
// line read as SearchLines reads it): what TTextMatcher::MayOccurIn looks at. Empty when it cannot stand for
// the text (a line too long to be read whole).
std::string MostFoldedText(std::string_view text);

// Plain text held in memory: the same bytes give the same outcome as from a file.
TSearchOutcome SearchTextBytes(TTextMatcher& matcher, std::string_view text,
                               const std::atomic<bool>* stop, TTextPlace* place = nullptr);

}  // namespace quelvano
