#include "LineSearch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "AsciiText.h"
#include "ReadableFile.h"

namespace quelvano {

TSearchOutcome SearchTextFile(TTextMatcher& matcher, const std::string& fileName,
                              const std::atomic<bool>* stop) {
    const TReadableFile file(fileName);
    if (!file.Regular()) {
        return TSearchOutcome::soFailed;
    }
    // The size at opening saves the read that would only report the end.
    return SearchLines(
        matcher, [fd = file.Fd()](char* into, std::size_t size) { return ::read(fd, into, size); },
        static_cast<std::uint64_t>(file.Status().st_size), stop);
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

TSearchOutcome SearchLines(TTextMatcher& matcher, const TByteSource& read, std::uint64_t expected,
                           const std::atomic<bool>* stop, TTextPlace* place) {
    const auto stopped = [stop] { return stop != nullptr && stop->load(); };
    // A line longer than this is tested in pieces, so that a file without line
    // ends is never held in memory whole.
    constexpr std::size_t kLongestPiece = std::size_t{1} << 20;
    std::string text;
    std::string line;
    bool afterCarriageReturn = false;
    bool cut = false;      // something was cut from the start of text
    bool pending = false;  // the last piece of a long line is not decided yet
    TTextPlace here{1, 1};
    const auto test = [&](bool lineEnded) {
        if (place != nullptr) {
            here.Page += static_cast<std::uint64_t>(std::count(line.begin(), line.end(), '\f'));
        }
        matcher.FoldCase(line);
        const std::size_t joint = text.empty() ? 0 : text.size() - 1;
        // A character cut by the end of a piece waits for the rest of it.
        const std::size_t partial = lineEnded ? 0 : IncompleteUtf8Tail(line);
        AppendRecodedUtf8(std::string_view(line).substr(0, line.size() - partial), text);
        line.erase(0, line.size() - partial);
        if (matcher.NormaliseSpaces) {
            // As in OpenDocument text: tabulations are blanks, runs of blanks
            // one blank, and a line end a blank too, so that a phrase the page
            // layout wrapped is found (words still never join across it).
            if (lineEnded) {
                text.push_back(' ');
            }
            FoldBlanksAndTabs(text, joint);
        } else if (lineEnded) {
            text.push_back('\n');
        }
        pending = !lineEnded;
        if (matcher.MatchText(text, true, !cut, lineEnded)) {
            if (place != nullptr) {
                *place = here;
            }
            return true;
        }
        here.Line += lineEnded ? 1 : 0;
        cut = matcher.KeepTail(text) || cut;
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
            if (test(true)) {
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
