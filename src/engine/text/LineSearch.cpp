#include "LineSearch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "AsciiText.h"
#include "ReadableFile.h"

namespace quelvano {

namespace {

// UTF-16 bytes (after the byte order mark) read as UTF-8: a pair of
// surrogates is one character, a surrogate without its other half and a last
// odd byte are "?".
class TUtf16Source {
public:
    // first: what was read of the source already.
    TUtf16Source(const TByteSource& raw, bool bigEndian, std::string_view first)
        : raw_(raw), bigEndian_(bigEndian) {
        Decode(first);
    }
    ssize_t operator()(char* into, std::size_t size) {
        while (at_ == out_.size()) {
            if (ended_) {
                return 0;
            }
            out_.clear();
            at_ = 0;
            in_.resize(std::size_t{1} << 16);
            const ssize_t n = raw_(in_.data(), in_.size());
            if (n < 0) {
                return -1;
            }
            if (n == 0) {
                ended_ = true;
                if (oddByte_ >= 0 || highSurrogate_ != 0) {
                    out_.push_back('?');
                }
                continue;
            }
            Decode(std::string_view(in_.data(), static_cast<std::size_t>(n)));
        }
        const std::size_t count = std::min(size, out_.size() - at_);
        std::memcpy(into, out_.data() + at_, count);
        at_ += count;
        return static_cast<ssize_t>(count);
    }

private:
    void Decode(std::string_view bytes) {
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            if (oddByte_ < 0) {
                oddByte_ = b;
                continue;
            }
            const auto unit =
                static_cast<char32_t>(bigEndian_ ? (oddByte_ << 8) | b : (b << 8) | oddByte_);
            oddByte_ = -1;
            const bool high = unit >= 0xD800 && unit <= 0xDBFF;
            const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
            if (highSurrogate_ != 0) {
                if (low) {
                    AppendUtf8(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00), out_);
                    highSurrogate_ = 0;
                    continue;
                }
                out_.push_back('?');
                highSurrogate_ = 0;
            }
            if (high) {
                highSurrogate_ = unit;
            } else if (low) {
                out_.push_back('?');
            } else {
                AppendUtf8(unit, out_);
            }
        }
    }

    const TByteSource& raw_;
    bool bigEndian_;
    std::string in_, out_;
    std::size_t at_ = 0;
    int oddByte_ = -1;
    char32_t highSurrogate_ = 0;
    bool ended_ = false;
};

}  // namespace

TSearchOutcome SearchPlainText(TTextMatcher& matcher, const TByteSource& read,
                               std::uint64_t expected, const std::atomic<bool>* stop,
                               TTextPlace* place) {
    if (stop != nullptr && stop->load()) {
        return TSearchOutcome::soInterrupted;
    }
    // The first read tells the encoding by the byte order mark.
    constexpr std::size_t kFirstRead = std::size_t{1} << 16;
    const std::unique_ptr<char[]> first(new char[kFirstRead]);  // no need to clear it
    ssize_t n = 0;
    do {
        n = read(first.get(), kFirstRead);
    } while (n < 0 && errno == EINTR && !(stop != nullptr && stop->load()));
    if (n < 0) {
        return stop != nullptr && stop->load() ? TSearchOutcome::soInterrupted
                                               : TSearchOutcome::soFailed;
    }
    std::string_view head(first.get(), static_cast<std::size_t>(n));
    const auto starts = [&head](std::string_view mark) { return head.rfind(mark, 0) == 0; };
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        return SearchLines(matcher, TUtf16Source(read, head[0] == '\xFE', head.substr(2)), 0, stop,
                           place, false);
    }
    // The first read is tested where it lies, after the UTF-8 mark if any.
    const std::size_t mark = starts("\xEF\xBB\xBF") ? 3 : 0;
    return SearchLines(matcher, read, expected - std::min<std::uint64_t>(expected, mark), stop,
                       place, false, head.substr(mark));
}

TByteSource FileSource(const TReadableFile& file, off_t offset) {
    return [&file, offset](char* into, std::size_t size) mutable {
        const ssize_t n = file.ReadAt(into, size, offset);
        if (n > 0) {
            offset += n;
        }
        return n;
    };
}

TByteSource MemorySource(std::string_view text) {
    return [text, done = std::size_t{0}](char* into, std::size_t size) mutable {
        const std::size_t count = std::min(size, text.size() - done);
        std::memcpy(into, text.data() + done, count);
        done += count;
        return static_cast<ssize_t>(count);
    };
}

TByteSource MadeTextSource(const TReadableFile& file, off_t offset, TPieceReader reader,
                           int& readError) {
    struct TState {
        std::string Buffer = std::string(std::size_t{1} << 16, '\0');
        std::string Text;
        std::size_t At = 0;
        bool Ended = false;
    };
    auto state = std::make_shared<TState>();
    return [&file, offset, reader = std::move(reader), &readError,
            state](char* into, std::size_t size) mutable -> ssize_t {
        while (state->At == state->Text.size()) {
            if (state->Ended) {
                return 0;
            }
            state->Text.clear();
            state->At = 0;
            const ssize_t n = file.ReadAt(state->Buffer.data(), state->Buffer.size(), offset);
            if (n < 0) {
                readError = errno;
                return -1;
            }
            offset += n;
            state->Ended = n == 0;
            if (!reader(std::string_view(state->Buffer.data(), static_cast<std::size_t>(n)),
                        state->Ended, state->Text)) {
                state->Ended = true;
            }
        }
        const std::size_t count = std::min(size, state->Text.size() - state->At);
        std::memcpy(into, state->Text.data() + state->At, count);
        state->At += count;
        return static_cast<ssize_t>(count);
    };
}

TSearchOutcome SearchTextBytes(TTextMatcher& matcher, std::string_view text,
                               const std::atomic<bool>* stop, TTextPlace* place) {
    return SearchPlainText(matcher, MemorySource(text), text.size(), stop, place);
}

namespace {

// Appends a line as it is tested: as UTF-8 (AppendLineAsUtf8), then its line end, then (folding
// blanks) tabulations as blanks, runs of blanks one blank and the line end a
// blank too, so that a phrase the page layout wrapped is found (words still
// never join across it).
void AppendTestedLine(std::string& text, std::string_view line, bool lineEnded, bool normalise,
                      bool linesApart = false) {
    const std::size_t joint = text.empty() ? 0 : text.size() - 1;
    AppendLineAsUtf8(line, text);
    if (normalise) {
        if (lineEnded) {
            text.push_back(linesApart ? '\n' : ' ');
        }
        FoldBlanksAndTabs(text, joint);
    } else if (lineEnded) {
        text.push_back('\n');
    }
}

// The bytes of text from a character boundary at most count bytes before its end.
std::string_view LastBytes(std::string_view text, std::size_t count) {
    if (text.size() <= count) {
        return text;
    }
    std::size_t from = text.size() - count;
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) {
        ++from;
    }
    return text.substr(from);
}

// Appends lines as they are tested, for the text before a match; lineEnds
// receives where each line that ended ends in text.
void AppendTestedLines(std::string& text, std::string_view lines, bool normalise,
                       std::vector<std::size_t>& lineEnds, bool linesApart) {
    while (!lines.empty()) {
        const std::size_t end = lines.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            AppendTestedLine(text, lines, false, normalise, linesApart);
            return;
        }
        AppendTestedLine(text, lines.substr(0, end), true, normalise, linesApart);
        lineEnds.push_back(text.size());
        const std::size_t next =
            end + (lines[end] == '\r' && end + 1 < lines.size() && lines[end + 1] == '\n' ? 2 : 1);
        lines.remove_prefix(next);
    }
}

// The first line end (LF or CR) in [from, end), or end; nextFeed and
// nextReturn keep where the last searches found each (end: none; null: not
// searched yet).
const char* NextLineEnd(const char* from, const char* end, const char*& nextFeed,
                        const char*& nextReturn) {
    if (nextFeed == nullptr || nextFeed < from) {
        const void* at = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
        nextFeed = at != nullptr ? static_cast<const char*>(at) : end;
    }
    if (nextReturn == nullptr || nextReturn < from) {
        const void* at = std::memchr(from, '\r', static_cast<std::size_t>(end - from));
        nextReturn = at != nullptr ? static_cast<const char*>(at) : end;
    }
    return std::min(nextFeed, nextReturn);
}

}  // namespace

// A line longer than this is tested in pieces, so that a file without line
// ends is never held in memory whole.
constexpr std::size_t kLongestLinePiece = std::size_t{1} << 20;

std::string MostFoldedText(std::string_view text) {
    static const TTextFolding folding(TFoldRules{true, true, true, true});
    std::string folded;
    folded.reserve(text.size() + text.size() / 8);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        if (end >= kLongestLinePiece) {
            return {};  // read in pieces, each as it is
        }
        AppendLineAsUtf8(text.substr(0, end), folded);
        folded.push_back(' ');
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    // Runs of blanks are one (what is looked at is runs of letters and digits).
    FoldBlanksAndTabs(folded);
    folding.Fold(folded);
    return folded;
}

TSearchOutcome SearchLines(TTextMatcher& matcher, const TByteSource& read, std::uint64_t expected,
                           const std::atomic<bool>* stop, TTextPlace* place, bool countPages,
                           std::string_view alreadyRead, bool linesApart) {
    const auto stopped = [stop] { return stop != nullptr && stop->load(); };
    constexpr std::size_t kLongestPiece = kLongestLinePiece;
    // What a snippet may take from either side of an occurrence.
    constexpr std::size_t kContext = kSnippetCharacters * 4;
    std::string text;  // what is tested: case folded, with the tail of what came before
    std::string line;  // a line (or piece) that began in an earlier read, as read
    // The text before the line being tested, as read, for a snippet: the end
    // of the previous read (carry), then the read block up to the line.
    std::string carry;
    std::string_view blockBefore;
    std::size_t carriedLength = 0;  // of line, when it came from earlier reads
    bool afterCarriageReturn = false;
    bool cut = false;               // something was cut from the start of text
    bool pending = false;           // the last piece of a long line is not decided yet
    std::uint64_t bytesBefore = 0;  // of the reads before this one
    std::uint64_t total = 0;        // read in all
    TTextPlace here{1, 1, {}};

    // Where the occurrence that decided lies, in the text as read (which
    // ends with the current line where the tested text does), and the
    // snippet around it; following is what the read block holds after the line.
    const auto locate = [&](std::string_view current, bool lineEnded, std::string_view following) {
        const TTextMatcher::Occurrence found = matcher.DecidingOccurrence();
        // Before the line: the previous read's end (unless the line began
        // there), then this read up to the line.
        const std::size_t wanted = kContext + found.Length;
        std::string before;
        if (carriedLength == 0) {
            if (blockBefore.size() < wanted) {
                before = LastBytes(carry, wanted - blockBefore.size());
            }
            before += LastBytes(blockBefore, wanted);
        } else if (carriedLength < carry.size()) {
            before = carry.substr(0, carry.size() - carriedLength);
        }
        const std::string_view kept = LastBytes(before, wanted);
        std::string shown;
        std::vector<std::size_t> lineEnds;
        AppendTestedLines(shown, kept, matcher.NormaliseSpaces, lineEnds, linesApart);
        AppendTestedLine(shown, current, lineEnded, matcher.NormaliseSpaces, linesApart);
        TShownOccurrence at =
            OccurrenceInShown(shown, text, found.Offset, found.Length, matcher.Folding());
        // The words before reach the start of the text when before holds
        // all that was read before the line.
        const bool allBefore = carriedLength == 0
                                   ? before.size() == bytesBefore + blockBefore.size()
                                   : carriedLength <= bytesBefore &&
                                         before.size() == bytesBefore - carriedLength;
        bool shownStarts = at.Whole && kept.size() == before.size() && allBefore;
        if (at.Found) {
            // Begun on an earlier line: its line ends come after the start.
            here.Line -= static_cast<std::uint64_t>(
                std::count_if(lineEnds.begin(), lineEnds.end(),
                              [&at](std::size_t end) { return end > at.Start; }));
            // The words before the occurrence are its line's own, so that
            // "Riga 40" is not put on words of lines 36 to 39. (A page holds
            // many lines: its words are taken from all of them.)
            std::size_t lineStart = 0;
            for (const std::size_t end : lineEnds) {
                if (end <= at.Start) {
                    lineStart = end;
                }
            }
            if (!countPages && lineStart > 0) {
                shown.erase(0, lineStart);
                at.Start -= lineStart;
                shownStarts = true;
            }
        } else {
            shown = text;
            at = {true, std::min(found.Offset, text.size()), found.Length, true};
            shownStarts = !cut;
        }
        const std::size_t start = at.Start;
        const std::size_t length = std::min(at.Length, shown.size() - start);
        if (countPages) {
            here.Page -= static_cast<std::uint64_t>(
                std::count(shown.begin() + static_cast<std::ptrdiff_t>(start), shown.end(), '\f'));
        }
        // The words after the occurrence do not depend on where a read of the
        // source ended: what is missing of them is read now.
        std::string more;
        const auto pageEnded = [&] {
            return countPages && (following.find('\f') != std::string_view::npos ||
                                  more.find('\f') != std::string::npos);
        };
        if (following.size() < kContext && !pageEnded()) {
            more.assign(following);
            char piece[1024];
            while (more.size() < kContext && !pageEnded() && !stopped() &&
                   (expected == 0 || total < expected)) {
                const ssize_t n = read(piece, sizeof piece);
                if (n <= 0) {
                    break;
                }
                total += static_cast<std::uint64_t>(n);
                more.append(piece, static_cast<std::size_t>(n));
            }
            following = more;
        }
        following = following.substr(0, std::min(following.size(), kContext));
        if (countPages) {
            // Not past the end of the page: the words after the occurrence
            // are the same whether the next page was read yet or not (the
            // extractor stops at the page that holds the text; its text from
            // the cache goes on).
            following = following.substr(0, following.find('\f'));
        }
        std::vector<std::size_t> ignored;
        AppendTestedLines(shown,
                          following.substr(0, following.size() - IncompleteUtf8Tail(following)),
                          false, ignored, false);
        here.Snippet = MakeSnippet(shown, start, length, shownStarts);
        *place = here;
    };
    // Tests a line (or a piece of one: lineEnded false), as read.
    const auto test = [&](std::string_view current, bool lineEnded,
                          std::string_view following = {}) {
        if (place != nullptr && countPages) {
            here.Page +=
                static_cast<std::uint64_t>(std::count(current.begin(), current.end(), '\f'));
        }
        // A character cut by the end of a piece waits for the rest of it.
        const std::size_t partial = lineEnded ? 0 : IncompleteUtf8Tail(current);
        current.remove_suffix(partial);
        const std::size_t from = text.size();
        AppendTestedLine(text, current, lineEnded, matcher.NormaliseSpaces, linesApart);
        // Folding blanks moves the new bytes back by one at most.
        matcher.Fold(text, from > 0 ? from - 1 : 0);
        pending = !lineEnded;
        if (matcher.MatchText(text, true, !cut, lineEnded)) {
            if (place != nullptr) {
                locate(current, lineEnded, following);
            }
            return true;
        }
        here.Line += lineEnded ? 1 : 0;
        cut = matcher.KeepTail(text) || cut;
        return false;
    };

    constexpr std::size_t kBlock = std::size_t{1} << 16;
    const std::unique_ptr<char[]> buffer(new char[kBlock]);  // no need to clear it
    bool firstRead = !alreadyRead.empty();
    while (expected == 0 || total < expected) {
        const char* data = firstRead ? alreadyRead.data() : buffer.get();
        const ssize_t n = firstRead   ? static_cast<ssize_t>(alreadyRead.size())
                          : stopped() ? -1
                                      : read(buffer.get(), kBlock);
        firstRead = false;
        if (n < 0) {
            if (stopped()) {
                return TSearchOutcome::soInterrupted;
            }
            if (errno == EINTR) {
                continue;
            }
            return TSearchOutcome::soFailed;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::uint64_t>(n);
        const char* const end = data + n;
        const char* start = data;
        if (afterCarriageReturn && data[0] == '\n') {
            start = data + 1;  // the LF of a CRLF split between two reads
        }
        afterCarriageReturn = false;
        const char* nextFeed = nullptr;
        const char* nextReturn = nullptr;
        for (const char* at = NextLineEnd(start, end, nextFeed, nextReturn); at < end;
             at = NextLineEnd(start, end, nextFeed, nextReturn)) {
            // A line within this read is tested where it lies; one begun
            // in an earlier read was kept whole.
            bool found = false;
            if (line.empty()) {
                blockBefore = std::string_view(data, static_cast<std::size_t>(start - data));
                found = test(std::string_view(start, static_cast<std::size_t>(at - start)), true,
                             std::string_view(at, static_cast<std::size_t>(end - at)));
            } else {
                line.append(start, static_cast<std::size_t>(at - start));
                blockBefore = {};
                found = test(line, true, std::string_view(at, static_cast<std::size_t>(end - at)));
                line.clear();
                carriedLength = 0;
            }
            if (found) {
                return TSearchOutcome::soFound;
            }
            if (*at == '\r') {
                if (at + 1 < end) {
                    at += at[1] == '\n' ? 1 : 0;
                } else {
                    afterCarriageReturn = true;
                }
            }
            start = at + 1;
        }
        line.append(start, static_cast<std::size_t>(end - start));
        if (line.size() >= kLongestPiece) {
            blockBefore = {};
            carriedLength = line.size();
            if (test(line, false)) {
                return TSearchOutcome::soFound;
            }
            line.erase(0, line.size() - IncompleteUtf8Tail(line));
        }
        // The end of this read, for the snippet of a line of the next.
        if (place != nullptr) {
            const std::string_view tail =
                LastBytes(std::string_view(data, static_cast<std::size_t>(n)), kContext);
            if (tail.size() < kContext) {
                carry.append(tail);
                carry.erase(0, carry.size() - std::min(carry.size(), kContext));
            } else {
                carry.assign(tail);
            }
        }
        carriedLength = line.size();
        bytesBefore += static_cast<std::uint64_t>(n);
    }
    // The end of the file ends the last line, also one whose pieces were all tested.
    blockBefore = {};
    if ((!line.empty() || pending) && test(line, true)) {
        return TSearchOutcome::soFound;
    }
    return TSearchOutcome::soNotFound;
}

}  // namespace quelvano
