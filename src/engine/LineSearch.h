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

#include "SearchOutcome.h"
#include "TextMatcher.h"

namespace quelvano {

// Reads up to size bytes into into: their count, 0 at the end, -1 (errno set)
// on an error.
using TByteSource = std::function<ssize_t(char*, std::size_t)>;

// The lines of any source of bytes; expected is the size to read (0: until
// the source ends). stop (the run's interrupt, may be null) is looked at
// between reads.
TSearchOutcome SearchLines(TTextMatcher& matcher, const TByteSource& read, std::uint64_t expected,
                           const std::atomic<bool>* stop);
// A plain-text file: soFailed when it is not a regular file that can be read.
TSearchOutcome SearchTextFile(TTextMatcher& matcher, const std::string& fileName,
                              const std::atomic<bool>* stop);
// Text held in memory: the same bytes give the same outcome as from a file.
TSearchOutcome SearchTextBytes(TTextMatcher& matcher, std::string_view text,
                               const std::atomic<bool>* stop);

}  // namespace quelvano
