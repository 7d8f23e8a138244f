#include "MatchPlace.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "AsciiText.h"

namespace quelvano {

namespace {

bool IsContinuation(char c) noexcept {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Line ends, tabulations, other control characters and blanks read as blanks.
bool IsBlankLike(char c) noexcept {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

std::size_t CharactersIn(std::string_view text) noexcept {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

// Moves back count characters from position, not before 0.
std::size_t BackCharacters(std::string_view text, std::size_t position, std::size_t count) {
    while (position > 0 && count > 0) {
        --position;
        while (position > 0 && IsContinuation(text[position])) {
            --position;
        }
        --count;
    }
    return position;
}

std::size_t ForwardCharacters(std::string_view text, std::size_t position, std::size_t count) {
    while (position < text.size() && count > 0) {
        ++position;
        while (position < text.size() && IsContinuation(text[position])) {
            ++position;
        }
        --count;
    }
    return position;
}

// A cut this close to a blank moves to the blank, so that words are whole.
constexpr std::size_t kWordSlack = 12;

}  // namespace

TSnippet MakeSnippet(std::string_view text, std::size_t start, std::size_t length,
                     bool textStarts) {
    start = std::min(start, text.size());
    length = std::min(length, text.size() - start);
    const std::size_t end = start + length;

    // A window of bytes wide enough for the characters wanted, moved to
    // character boundaries.
    constexpr std::size_t kReach = kSnippetCharacters * 3;
    std::size_t from = start > kReach ? start - kReach : 0;
    while (from < start && IsContinuation(text[from])) {
        ++from;
    }
    std::size_t to = std::min(text.size(), end + kReach);
    if (to < text.size()) {
        to -= IncompleteUtf8Tail(text.substr(0, to));
        to = std::max(to, end);
    }

    // One line: runs of blank-like bytes as one blank, bytes that are no
    // UTF-8 as "?"; the occurrence's ends are followed through.
    std::string line;
    line.reserve(to - from);
    std::size_t lineStart = std::string::npos;
    std::size_t lineEnd = std::string::npos;
    std::size_t i = from;
    while (i < to) {
        if (i >= start && lineStart == std::string::npos) {
            lineStart = line.size();
        }
        if (i >= end && lineEnd == std::string::npos) {
            lineEnd = line.size();
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c > 0x20 && c < 0x7F) {
            line.push_back(static_cast<char>(c));  // most bytes: ASCII, not blank
            ++i;
            continue;
        }
        if (IsBlankLike(text[i])) {
            if (!line.empty() && line.back() != ' ') {
                line.push_back(' ');
            }
            ++i;
            continue;
        }
        const std::size_t n = std::min(Utf8SequenceLength(text, i), to - i);
        if (n == 0) {
            line.push_back('?');
            ++i;
        } else {
            line.append(text.data() + i, n);
            i += n;
        }
    }
    if (lineStart == std::string::npos) {
        lineStart = line.size();
    }
    if (lineEnd == std::string::npos) {
        lineEnd = line.size();
    }
    lineEnd = std::max(lineEnd, lineStart);

    // The characters around the occurrence, shared between its two sides.
    const std::size_t occurrenceCharacters =
        CharactersIn(std::string_view(line).substr(lineStart, lineEnd - lineStart));
    const std::size_t room = kSnippetCharacters > occurrenceCharacters + 40
                                 ? kSnippetCharacters - occurrenceCharacters
                                 : 40;
    const std::size_t before = CharactersIn(std::string_view(line).substr(0, lineStart));
    const std::size_t after = CharactersIn(std::string_view(line).substr(lineEnd));
    std::size_t wantBefore = room / 2;
    std::size_t wantAfter = room - wantBefore;
    if (before < wantBefore) {
        wantAfter += wantBefore - before;
    } else if (after < wantAfter) {
        wantBefore += wantAfter - after;
    }
    std::size_t cutFrom = BackCharacters(line, lineStart, wantBefore);
    std::size_t cutTo = ForwardCharacters(line, lineEnd, wantAfter);
    if (cutFrom > 0) {
        const std::size_t blank = line.find(' ', cutFrom);
        if (blank != std::string::npos && blank < lineStart && blank - cutFrom <= kWordSlack) {
            cutFrom = blank;
        }
    }
    if (cutTo < line.size()) {
        const std::size_t blank = line.rfind(' ', cutTo);
        if (blank != std::string::npos && blank >= lineEnd && cutTo - blank <= kWordSlack) {
            cutTo = blank;
        }
    }
    // No blank at either end.
    while (cutFrom < lineStart && line[cutFrom] == ' ') {
        ++cutFrom;
    }
    while (cutTo > lineEnd && line[cutTo - 1] == ' ') {
        --cutTo;
    }

    TSnippet snippet;
    snippet.Text = line.substr(cutFrom, cutTo - cutFrom);
    snippet.Start = lineStart - cutFrom;
    snippet.Length = lineEnd - lineStart;
    // The line never begins with a blank; it may end with one.
    const bool moreInLine =
        cutTo < line.size() && !(cutTo + 1 == line.size() && line.back() == ' ');
    snippet.CutBefore = !textStarts || from > 0 || cutFrom > 0;
    snippet.CutAfter = to < text.size() || moreInLine;
    return snippet;
}

TShownOccurrence OccurrenceInShown(std::string_view shown, std::string_view tested,
                                   std::size_t offset, std::size_t length,
                                   const TTextFolding& folding) {
    // Shown folded as the tested text was, each byte traced back to the
    // character of shown it comes from (the end of shown closes the list).
    std::string folded;
    std::vector<std::uint32_t> origins;
    folded.reserve(shown.size());
    origins.reserve(shown.size() + 1);
    folding.FoldMapped(shown, folded, origins);
    origins.push_back(static_cast<std::uint32_t>(shown.size()));

    const std::size_t fromEnd = tested.size() - std::min(offset, tested.size());
    length = std::min(length, fromEnd);
    // An occurrence that began before shown does shows from shown's start.
    const std::size_t missing = fromEnd - std::min(fromEnd, folded.size());
    const std::size_t start = folded.size() - (fromEnd - missing);
    const std::size_t shownLength = length - std::min(length, missing);
    TShownOccurrence out;
    out.Whole = missing == 0;
    out.Found = std::string_view(folded).substr(start, shownLength) ==
                tested.substr(tested.size() - fromEnd + missing, shownLength);
    if (!out.Found) {
        return out;
    }
    // From the start of the character of its first byte to the end of the
    // character of its last byte (with the marks that folded to nothing after it).
    std::size_t end = start + shownLength;
    if (shownLength > 0) {
        const std::uint32_t last = origins[end - 1];
        while (origins[end] == last) {
            ++end;
        }
    }
    out.Start = origins[start];
    out.Length = origins[end] - out.Start;
    return out;
}

namespace {

// How each kind of place is named: in the window, in the short form of the
// command line (the sheet's name stands in brackets) and in JSON.
struct TPlaceNames {
    TPlaceKind Kind;
    std::string_view Label;
    std::string_view Code;
    std::string_view Name;
};
constexpr TPlaceNames kPlaceNames[] = {
    {TPlaceKind::Page, "Pagina", "p", "page"},
    {TPlaceKind::Line, "Riga", "l", "line"},
    {TPlaceKind::Paragraph, "Paragrafo", "§", "paragraph"},
    {TPlaceKind::Sheet, "Foglio", "[", "sheet"},
    {TPlaceKind::Slide, "Diapositiva", "d", "slide"},
    {TPlaceKind::Message, "Messaggio", "m", "message"},
    {TPlaceKind::Attachment, "Allegato", "a", "attachment"},
};

const TPlaceNames* NamesOf(TPlaceKind kind) {
    for (const TPlaceNames& names : kPlaceNames) {
        if (names.Kind == kind) {
            return &names;
        }
    }
    return nullptr;
}

}  // namespace

std::string PlaceLabel(const TMatchPlace& place) {
    const TPlaceNames* names = NamesOf(place.Kind);
    if (names == nullptr) {
        return {};
    }
    if (place.Kind == TPlaceKind::Message && !place.Sheet.empty()) {
        return std::string(names->Label) + " " + std::to_string(place.Number) + ": " + place.Sheet;
    }
    if (place.Kind == TPlaceKind::Attachment) {
        return place.Number == 0 ? std::string(names->Label) + " " + place.Sheet
                                 : "Messaggio " + std::to_string(place.Number) + ", allegato " +
                                       place.Sheet;
    }
    return std::string(names->Label) + " " +
           (place.Kind == TPlaceKind::Sheet ? place.Sheet : std::to_string(place.Number));
}

std::string PlaceCode(const TMatchPlace& place) {
    const TPlaceNames* names = NamesOf(place.Kind);
    if (names == nullptr) {
        return {};
    }
    if (place.Kind == TPlaceKind::Sheet) {
        return "[" + place.Sheet + "]";
    }
    if (place.Kind == TPlaceKind::Attachment) {
        return std::string(names->Code) + (place.Number == 0 ? "" : std::to_string(place.Number)) +
               "[" + place.Sheet + "]";
    }
    std::string code = std::string(names->Code) + std::to_string(place.Number);
    if (place.Kind == TPlaceKind::Message && !place.Sheet.empty()) {
        code += "[" + place.Sheet + "]";
    }
    return code;
}

TMatchPlace ParsePlaceCode(std::string_view code) {
    if (code.size() >= 2 && code.front() == '[' && code.back() == ']') {
        return {TPlaceKind::Sheet, 0, std::string(code.substr(1, code.size() - 2))};
    }
    for (const TPlaceNames& names : kPlaceNames) {
        if (names.Kind == TPlaceKind::Sheet || code.rfind(names.Code, 0) != 0) {
            continue;
        }
        std::string_view digits = code.substr(names.Code.size());
        std::string subject;
        const bool named = names.Kind == TPlaceKind::Message || names.Kind == TPlaceKind::Attachment;
        if (named && !digits.empty() && digits.back() == ']') {
            const std::size_t open = digits.find('[');
            if (open == std::string_view::npos) {
                return {};
            }
            subject = digits.substr(open + 1, digits.size() - open - 2);
            digits = digits.substr(0, open);
            if (names.Kind == TPlaceKind::Attachment && digits.empty()) {
                return {names.Kind, 0, std::move(subject)};
            }
        } else if (names.Kind == TPlaceKind::Attachment) {
            return {};  // an attachment is named
        }
        std::uint64_t number = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            number == 0) {
            return {};
        }
        return {names.Kind, number, std::move(subject)};
    }
    return {};
}

std::string_view PlaceKindName(TPlaceKind kind) {
    const TPlaceNames* names = NamesOf(kind);
    return names != nullptr ? names->Name : std::string_view();
}

}  // namespace quelvano
