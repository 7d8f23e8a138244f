#include "LineSearch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "AsciiText.h"
#include "ReadableFile.h"

namespace quelvano {

TSearchOutcome SearchTextFile(TTextMatcher& matcher, const std::string& fileName,
                              const std::atomic<bool>* stop, TTextPlace* place) {
    const TReadableFile file(fileName);
    if (!file.Regular()) {
        return TSearchOutcome::soFailed;
    }
    // The size at opening saves the read that would only report the end.
    return SearchLines(
        matcher, [fd = file.Fd()](char* into, std::size_t size) { return ::read(fd, into, size); },
        static_cast<std::uint64_t>(file.Status().st_size), stop, place);
}

TSearchOutcome SearchTextBytes(TTextMatcher& matcher, std::string_view text,
                               const std::atomic<bool>* stop, TTextPlace* place) {
    std::size_t done = 0;
    return SearchLines(
        matcher,
        [&](char* into, std::size_t size) {
            const std::size_t count = std::min(size, text.size() - done);
            std::memcpy(into, text.data() + done, count);
            done += count;
            return static_cast<ssize_t>(count);
        },
        text.size(), stop, place);
}

namespace {

// Appends a line as it is tested: recoded, then its line end, then (folding
// blanks) tabulations as blanks, runs of blanks one blank and the line end a
// blank too, so that a phrase the page layout wrapped is found (words still
// never join across it).
void AppendTestedLine(std::string& text, std::string_view line, bool lineEnded, bool normalise) {
    const std::size_t joint = text.empty() ? 0 : text.size() - 1;
    AppendRecodedUtf8(line, text);
    if (normalise) {
        if (lineEnded) {
            text.push_back(' ');
        }
        FoldBlanksAndTabs(text, joint);
    } else if (lineEnded) {
        text.push_back('\n');
    }
}

// The last bytes of a line, from a character boundary on.
std::string_view LastBytes(std::string_view line, std::size_t count) {
    if (line.size() <= count) {
        return line;
    }
    std::size_t from = line.size() - count;
    while (from < line.size() && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80) {
        ++from;
    }
    return line.substr(from);
}

}  // namespace

TSearchOutcome SearchLines(TTextMatcher& matcher, const TByteSource& read, std::uint64_t expected,
                           const std::atomic<bool>* stop, TTextPlace* place) {
    const auto stopped = [stop] { return stop != nullptr && stop->load(); };
    // A line longer than this is tested in pieces, so that a file without line
    // ends is never held in memory whole.
    constexpr std::size_t kLongestPiece = std::size_t{1} << 20;
    std::string text;      // what is tested: case folded, with the tail of what came before
    std::string line;      // the line (or piece) being read, as read
    std::string previous;  // the one tested before it, as read: the snippet's context
    bool previousEnded = false;
    std::uint64_t tested = 0;
    bool afterCarriageReturn = false;
    bool cut = false;      // something was cut from the start of text
    bool pending = false;  // the last piece of a long line is not decided yet
    TTextPlace here{1, 1, {}};
    // Where the occurrence that decided lies, in the lines as read (the
    // tested text and the previous and current lines end at the same byte),
    // and the snippet around it; following is what the read block holds
    // after the line: more of the snippet at no cost.
    const auto locate = [&](std::string_view current, bool lineEnded, std::string_view following) {
        const TTextMatcher::Occurrence found = matcher.DecidingOccurrence();
        constexpr std::size_t kContext = kSnippetCharacters * 8;
        std::string shown;
        const std::string_view before = LastBytes(previous, kContext + found.Length);
        if (tested > 0) {
            AppendTestedLine(shown, before, previousEnded, matcher.NormaliseSpaces);
        }
        const std::size_t currentStart = shown.size();
        AppendTestedLine(shown, current, lineEnded, matcher.NormaliseSpaces);
        const std::size_t fromEnd = text.size() - std::min(found.Offset, text.size());
        // An occurrence that began before the kept context shows from its start.
        const std::size_t missing = fromEnd - std::min(fromEnd, shown.size());
        std::size_t start = shown.size() - (fromEnd - missing);
        std::size_t length = found.Length - std::min(found.Length, missing);
        bool shownStarts = tested == 0 || (tested == 1 && before.size() == previous.size());
        bool onPrevious = start < currentStart;
        // The same bytes but for letter case, or the tested text stands in.
        if (!EqualsAsciiNoCase(std::string_view(shown).substr(start, length),
                               std::string_view(text).substr(text.size() - fromEnd, length))) {
            shown = text;
            start = text.size() - fromEnd;
            length = std::min(found.Length, shown.size() - start);
            shownStarts = !cut;
            onPrevious = false;
        }
        here.Line -= onPrevious && previousEnded ? 1 : 0;
        here.Page -= static_cast<std::uint64_t>(
            std::count(shown.begin() + static_cast<std::ptrdiff_t>(start), shown.end(), '\f'));
        following = following.substr(0, std::min(following.size(), kContext));
        shown.append(following.substr(0, following.size() - IncompleteUtf8Tail(following)));
        here.Snippet = MakeSnippet(shown, start, length, shownStarts);
        *place = here;
    };
    const auto test = [&](bool lineEnded, std::string_view following = {}) {
        if (place != nullptr) {
            here.Page += static_cast<std::uint64_t>(std::count(line.begin(), line.end(), '\f'));
        }
        // A character cut by the end of a piece waits for the rest of it.
        const std::size_t partial = lineEnded ? 0 : IncompleteUtf8Tail(line);
        const std::string_view whole = std::string_view(line).substr(0, line.size() - partial);
        const std::size_t from = text.size();
        AppendTestedLine(text, whole, lineEnded, matcher.NormaliseSpaces);
        // Folding blanks moves the new bytes back by one at most.
        matcher.FoldCase(text, from > 0 ? from - 1 : 0);
        pending = !lineEnded;
        if (matcher.MatchText(text, true, !cut, lineEnded)) {
            if (place != nullptr) {
                locate(whole, lineEnded, following);
            }
            return true;
        }
        here.Line += lineEnded ? 1 : 0;
        cut = matcher.KeepTail(text) || cut;
        previous.swap(line);
        line.assign(previous, previous.size() - partial, partial);
        previous.resize(previous.size() - partial);
        previousEnded = lineEnded;
        ++tested;
        return false;
    };

    std::string buffer(std::size_t{1} << 16, '\0');
    std::uint64_t total = 0;
    while (expected == 0 || total < expected) {
        const ssize_t n = stopped() ? -1 : read(buffer.data(), buffer.size());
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
        const char* data = buffer.data();
        std::size_t start = 0;
        const auto size = static_cast<std::size_t>(n);
        if (afterCarriageReturn && data[0] == '\n') {
            start = 1;  // the LF of a CRLF split between two reads
        }
        afterCarriageReturn = false;
        for (std::size_t i = start; i < size; ++i) {
            const char c = data[i];
            if (c != '\n' && c != '\r') {
                continue;
            }
            line.append(data + start, i - start);
            if (test(true, std::string_view(data + i, size - i))) {
                return TSearchOutcome::soFound;
            }
            if (c == '\r') {
                if (i + 1 < size) {
                    i += data[i + 1] == '\n' ? 1 : 0;
                } else {
                    afterCarriageReturn = true;
                }
            }
            start = i + 1;
        }
        line.append(data + start, size - start);
        if (line.size() >= kLongestPiece && test(false)) {
            return TSearchOutcome::soFound;
        }
    }
    // The end of the file ends the last line, also one whose pieces were all tested.
    if ((!line.empty() || pending) && test(true)) {
        return TSearchOutcome::soFound;
    }
    return TSearchOutcome::soNotFound;
}

}  // namespace quelvano
