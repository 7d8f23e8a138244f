#include "RtfText.h"

#include <unicode/ucnv.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "AsciiText.h"
#include "LineSearch.h"
#include "MadeText.h"
#include "CharsetDecoder.h"
#include "ReadableFile.h"

namespace quelvano {

namespace {

// Deeper groups than this are read as part of the one that holds them: a
// document of a million "{" costs no memory for them.
constexpr std::size_t kMaxDepth = 256;

// Destinations whose text is not the document's.
constexpr std::string_view kSkipped[] = {
    "fonttbl",   "colortbl",   "stylesheet", "info",     "pict",      "object",
    "filetbl",   "listtable",  "listoverridetable",      "revtbl",    "rsidtbl",
    "generator", "xmlnstbl",   "themedata",  "colorschememapping",    "datastore",
    "latentstyles", "pgdsctbl", "fldinst",   "nonshppict", "private",
    "userprops", "docvar",     "bkmkstart",  "bkmkend",
    "mmathPr",   "wgrffmtfilter", "listpicture", "template", "objdata", "blipuid"};

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool SkippedDestination(std::string_view word) {
    return std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped);
}

// The characters of the bytes 0x80-0xFF of a single-byte code page (UTF-8),
// made once per code page with ICU; Windows-1252 where ICU has no such page.
using TCodePage = std::array<std::string, 256>;

const TCodePage& CodePage(int number) {
    static std::mutex mutex;
    static std::unordered_map<int, TCodePage> pages;
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto found = pages.find(number); found != pages.end()) {
        return found->second;
    }
    TCodePage page;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(("windows-" + std::to_string(number)).c_str(), &status);
    if (U_FAILURE(status) || converter == nullptr || ucnv_getMaxCharSize(converter) != 1) {
        if (converter != nullptr) {
            ucnv_close(converter);
        }
        status = U_ZERO_ERROR;
        converter = ucnv_open("windows-1252", &status);
    }
    for (int byte = 0; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        UChar out[4];
        status = U_ZERO_ERROR;
        ucnv_reset(converter);
        const int32_t n = ucnv_toUChars(converter, out, 4, &in, 1, &status);
        std::string& text = page[static_cast<std::size_t>(byte)];
        // A byte the page leaves undefined comes back as a control character:
        // "?", as the text reader says it.
        if (U_FAILURE(status) || n != 1 || out[0] < 0x20 || (out[0] >= 0x7F && out[0] < 0xA0)) {
            text.assign(1, '?');
        } else {
            AppendUtf8(out[0], text);
        }
    }
    ucnv_close(converter);
    return pages.emplace(number, std::move(page)).first->second;
}

struct TGroupState {
    bool Skip = false;
    bool FontTable = false;  // inside \fonttbl
    bool Ignorable = false;  // after "\*": skipped unless the word is one read
    bool Shape = false;      // inside a shape's \shpinst: only its \shptxt is text
    bool Hidden = false;     // \v: hidden text, which a reader does not see
    bool Trailer = false;    // a page header or footer: read after the body
    int SkipCount = 1;  // \ucN: characters after \uN for readers without Unicode
    int Font = -1;      // \fN: the font of the text, whose character set counts
};

// The most a control word with its number and blank takes; one cut by the end
// of a piece of the file waits for the next.
constexpr std::size_t kLongestControl = 64;
// The most text of page headers and footers kept for the end of the body.
constexpr std::size_t kLongestTrailer = std::size_t{1} << 20;

class TRtfReader {
public:
    explicit TRtfReader(std::string& out) : out_(&out) { states_.push_back({}); }

    // Where the text goes from now on.
    void WriteTo(std::string& out) { out_ = &out; }

    // The next bytes of the document; last: no more follow. A control word,
    // an escape or data of "\bin" cut at the end of a piece is finished by
    // the next one.
    void Feed(std::string_view piece, bool last) {
        std::string joined;
        std::string_view rtf = piece;
        if (!carried_.empty()) {
            joined = std::move(carried_) + std::string(piece);
            carried_.clear();
            rtf = joined;
        }
        std::size_t i = 0;
        if (binLeft_ > 0) {
            const std::size_t skip = std::min<std::size_t>(binLeft_, rtf.size());
            binLeft_ -= skip;
            i = skip;
        }
        while (i < rtf.size()) {
            const char c = rtf[i];
            if (c == '{') {
                Open();
                ++i;
            } else if (c == '}') {
                Close();
                ++i;
            } else if (c == '\\') {
                if (!last && rtf.size() - i < kLongestControl) {
                    carried_.assign(rtf.substr(i));
                    return;
                }
                i = Control(rtf, i + 1);
            } else if (c == '\r' || c == '\n') {
                ++i;  // line ends of the file are no text
            } else {
                Text(static_cast<unsigned char>(c));
                ++i;
            }
        }
        if (last) {
            FlushSurrogate();
            FlushLeadByte();
            // The page headers and footers after the body, as a reader of
            // the body counts its paragraphs without them.
            if (!trailer_.empty()) {
                // On a line of their own (at worst after an empty one).
                if (out_->empty() || out_->back() != '\n') {
                    out_->push_back('\n');
                }
                *out_ += trailer_;
                trailer_.clear();
            }
        }
    }

    // The lines of the body so far: the paragraphs and cells a reader counts.
    std::uint64_t BodyLines() const { return bodyLines_; }

private:
    TGroupState& State() { return states_.back(); }
    // Where the text goes: the body, or the headers and footers kept for the
    // end (up to a bound; past it they are dropped).
    std::string& Out() {
        if (!State().Trailer) {
            return *out_;
        }
        if (trailer_.size() > kLongestTrailer) {
            trailer_.resize(kLongestTrailer);
        }
        return trailer_;
    }

    void Open() {
        if (states_.size() < kMaxDepth) {
            states_.push_back(State());
            State().Ignorable = false;
        } else {
            ++beyond_;
        }
        firstInGroup_ = true;
    }
    void Close() {
        if (beyond_ > 0) {
            --beyond_;
        } else if (states_.size() > 1) {
            states_.pop_back();
        }
        firstInGroup_ = false;
    }

    // The byte of the text, in the code page; the \uN fallback skipped.
    void Text(unsigned char byte) {
        firstInGroup_ = false;
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        if (Unseen()) {
            return;
        }
        FlushSurrogate();
        // Text without a font of its own is in the default font (\deffN).
        const int font = State().Font >= 0 ? State().Font : defaultFont_;
        const int page = font >= 0 ? FontPage(font) : ansiPage_;
        if (IsDoubleBytePage(page) && (byte >= 0x80 || leadByte_ != 0)) {
            DoubleByte(page, byte);
            return;
        }
        FlushLeadByte();
        if (byte < 0x80) {
            if (byte >= 0x20 || byte == '\t') {
                Out().push_back(static_cast<char>(byte));
            }
        } else {
            Out() += PageTable(page)[byte];
        }
    }

    // A byte of a double-byte code page (Japanese, Chinese, Korean): a lead
    // byte waits for the one after it.
    void DoubleByte(int page, unsigned char byte) {
        if (!decoder_ || decoderPage_ != page) {
            decoder_ = std::make_unique<TCharsetDecoder>("windows-" + std::to_string(page));
            decoderPage_ = page;
            leadByte_ = 0;
        }
        if (leadByte_ != 0) {
            const char pair[] = {static_cast<char>(leadByte_), static_cast<char>(byte)};
            leadByte_ = 0;
            decoder_->Decode(std::string_view(pair, 2), true, Out());
        } else if (IsLeadByte(page, byte)) {
            leadByte_ = byte;
        } else {
            const char single = static_cast<char>(byte);
            decoder_->Decode(std::string_view(&single, 1), true, Out());
        }
    }

    void FlushLeadByte() {
        if (leadByte_ != 0) {
            leadByte_ = 0;
            Out().push_back('?');
        }
    }

    static bool IsDoubleBytePage(int page) {
        return page == 932 || page == 936 || page == 949 || page == 950;
    }
    static bool IsLeadByte(int page, unsigned char byte) {
        if (page == 932) {
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        }
        return byte >= 0x81 && byte <= 0xFE;
    }

    // The table of a single-byte page: the document's, or a font's, looked
    // up (under the tables' lock) only when the page changes, not for every
    // character.
    const TCodePage& PageTable(int page) {
        if (page == ansiPage_) {
            return *codePage_;
        }
        if (page != fontTablePage_) {
            fontTable_ = &CodePage(page);
            fontTablePage_ = page;
        }
        return *fontTable_;
    }

    // The code page of a font of the font table: its \fcharset's, else the
    // document's.
    int FontPage(int font) const {
        const auto found = fontPages_.find(font);
        return found != fontPages_.end() ? found->second : ansiPage_;
    }

    void Unicode(long value) {
        firstInGroup_ = false;
        pendingSkip_ = State().SkipCount;
        if (Unseen()) {
            return;
        }
        const auto unit = static_cast<std::uint32_t>(value < 0 ? value + 65536 : value) & 0xFFFF;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            FlushSurrogate();
            highSurrogate_ = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (highSurrogate_ != 0) {
                AppendUtf8(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00), Out());
                highSurrogate_ = 0;
            } else {
                Out().push_back('?');
            }
            return;
        }
        FlushSurrogate();
        AppendUtf8(unit, Out());
    }

    void FlushSurrogate() {
        if (highSurrogate_ != 0) {
            Out().push_back('?');
            highSurrogate_ = 0;
        }
    }

    // Text a reader does not see: a skipped destination, or hidden (\v).
    bool Unseen() { return State().Skip || State().Hidden; }

    void Literal(std::string_view text) {
        firstInGroup_ = false;
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        if (!Unseen()) {
            FlushSurrogate();
            Out() += text;
        }
    }

    // After a backslash at i: a control word (letters, an optional signed
    // number and an optional blank) or a control symbol. Returns where the
    // text goes on.
    std::size_t Control(std::string_view rtf, std::size_t i) {
        if (i >= rtf.size()) {
            return i;
        }
        const char c = rtf[i];
        if (!IsAsciiLetter(c)) {
            return Symbol(rtf, i);
        }
        std::size_t end = i;
        while (end < rtf.size() && end - i < 32 && IsAsciiLetter(rtf[end])) {
            ++end;
        }
        const std::string_view word = rtf.substr(i, end - i);
        bool hasNumber = false;
        bool negative = false;
        long number = 0;
        if (end < rtf.size() && rtf[end] == '-') {
            negative = true;
            ++end;
        }
        // At most 20 digits (a longer number is cut there), so that a control
        // word never takes more than kLongestControl bytes.
        const std::size_t digitsEnd = std::min(rtf.size(), end + 20);
        while (end < digitsEnd && rtf[end] >= '0' && rtf[end] <= '9') {
            if (number < 100000000) {
                number = number * 10 + (rtf[end] - '0');
            }
            hasNumber = true;
            ++end;
        }
        if (negative) {
            number = -number;
        }
        if (end < rtf.size() && rtf[end] == ' ') {
            ++end;
        }
        if (word == "bin") {
            // Raw bytes follow: skipped, however many the number claims (in
            // the next pieces too).
            const std::size_t skip = hasNumber && number > 0 ? static_cast<std::size_t>(number) : 0;
            const std::size_t here = std::min(rtf.size() - end, skip);
            binLeft_ = skip - here;
            return end + here;
        }
        Word(word, hasNumber, number);
        return end;
    }

    std::size_t Symbol(std::string_view rtf, std::size_t i) {
        const char c = rtf[i];
        switch (c) {
            case '\\':
            case '{':
            case '}':
                Literal(std::string_view(&rtf[i], 1));
                return i + 1;
            case '~':
                Literal("\xC2\xA0");  // no-break space
                return i + 1;
            case '_':
                Literal("-");  // non-breaking hyphen
                return i + 1;
            case '-':
                return i + 1;  // optional hyphen: no text
            case '*':
                // An ignorable destination: skipped unless the word that
                // follows is one whose text a reader sees (a note, a shape).
                State().Ignorable = true;
                return i + 1;
            case '\r':
            case '\n':
                Break();
                return i + 1;
            case '\'': {
                const int high = i + 1 < rtf.size() ? HexDigitValue(rtf[i + 1]) : -1;
                const int low = i + 2 < rtf.size() ? HexDigitValue(rtf[i + 2]) : -1;
                if (high >= 0 && low >= 0) {
                    Text(static_cast<unsigned char>(high * 16 + low));
                    return i + 3;
                }
                return i + 1;
            }
            default:
                return i + 1;
        }
    }

    void Break() {
        firstInGroup_ = false;
        if (!State().Skip) {
            FlushSurrogate();
            Out().push_back('\n');
            bodyLines_ += State().Trailer ? 0 : 1;
        }
    }

    void Word(std::string_view word, bool hasNumber, long number) {
        const bool first = firstInGroup_;
        firstInGroup_ = false;
        if (State().Ignorable) {
            State().Ignorable = false;
            if (word != "footnote" && word != "shpinst") {
                State().Skip = true;
                return;
            }
        }
        // A shape's instructions are no text, but for its text box's.
        if (word == "shpinst") {
            State().Skip = true;
            State().Shape = true;
            return;
        }
        if (first && word == "shptxt" && State().Shape) {
            State().Skip = false;
            State().Shape = false;
            return;
        }
        if (first && word == "fonttbl") {
            State().Skip = true;
            State().FontTable = true;
            return;
        }
        if (first && SkippedDestination(word)) {
            State().Skip = true;
            return;
        }
        if (word == "f" && hasNumber) {
            if (State().FontTable) {
                definingFont_ = static_cast<int>(number);
            } else {
                State().Font = static_cast<int>(number);
            }
            return;
        }
        if (word == "fcharset" && hasNumber && State().FontTable) {
            if (const int page = CharsetPage(number); page != 0 && fontPages_.size() < 4096) {
                fontPages_[definingFont_] = page;
            }
            return;
        }
        if (word == "u" && hasNumber) {
            Unicode(number);
        } else if (word == "uc" && hasNumber) {
            State().SkipCount = static_cast<int>(std::clamp<long>(number, 0, 8));
        } else if (word == "deff" && hasNumber) {
            defaultFont_ = static_cast<int>(number);
        } else if (word == "plain") {
            State().Font = -1;  // the character formatting back to the default's
            State().Hidden = false;
        } else if (word == "v") {
            State().Hidden = !hasNumber || number != 0;
        } else if (word == "ansicpg" && hasNumber) {
            ansiPage_ = static_cast<int>(std::clamp<long>(number, 0, 65535));
            codePage_ = &CodePage(ansiPage_);
        } else if (word == "par" || word == "sect" || word == "page" || word == "cell" ||
                   word == "nestcell") {
            Break();
        } else if (word == "line") {
            // A line break inside its paragraph, as the other readers keep it.
            Literal("\v");
        } else if (word == "row" || word == "nestrow") {
            // The row's last cell ended its line.
        } else if (first && (word == "header" || word == "headerl" || word == "headerr" ||
                             word == "headerf" || word == "footer" || word == "footerl" ||
                             word == "footerr" || word == "footerf")) {
            State().Trailer = true;
        } else if (const std::string_view* text = WordText(word)) {
            Literal(*text);
        }
    }

    // The control words that stand for a character of the text.
    static const std::string_view* WordText(std::string_view word) {
        static const std::pair<std::string_view, std::string_view> kWords[] = {
            {"tab", "\t"},
            {"emdash", "\xE2\x80\x94"},
            {"endash", "\xE2\x80\x93"},
            {"lquote", "\xE2\x80\x98"},
            {"rquote", "\xE2\x80\x99"},
            {"ldblquote", "\xE2\x80\x9C"},
            {"rdblquote", "\xE2\x80\x9D"},
            {"bullet", "\xE2\x80\xA2"},
            {"emspace", " "},
            {"enspace", " "},
            {"qmspace", " "},
        };
        for (const auto& [name, text] : kWords) {
            if (name == word) {
                return &text;
            }
        }
        return nullptr;
    }

    // The code page of a \fcharset; 0 for one that names none (the default,
    // a symbol font).
    static int CharsetPage(long charset) {
        static const std::pair<long, int> kPages[] = {
            {0, 1252},   {128, 932},  {129, 949},  {134, 936},  {136, 950},  {161, 1253},
            {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251},
            {222, 874},  {238, 1250}};
        for (const auto& [set, page] : kPages) {
            if (set == charset) {
                return page;
            }
        }
        return 0;
    }

    std::string* out_;
    std::string trailer_;         // the headers and footers, for the end
    std::uint64_t bodyLines_ = 0;
    std::vector<TGroupState> states_;
    std::size_t beyond_ = 0;  // groups opened past kMaxDepth
    bool firstInGroup_ = false;
    int pendingSkip_ = 0;
    // Looked up once per "\ansicpg", not for every character.
    int ansiPage_ = 1252;
    const TCodePage* codePage_ = &CodePage(1252);
    std::map<int, int> fontPages_;  // font number -> code page, from the font table
    const TCodePage* fontTable_ = nullptr;  // of fontTablePage_, a font's page
    int fontTablePage_ = -1;
    int definingFont_ = -1;         // the font the table is describing
    int defaultFont_ = -1;          // \deffN
    std::unique_ptr<TCharsetDecoder> decoder_;  // of a double-byte page
    int decoderPage_ = 0;
    unsigned char leadByte_ = 0;
    std::uint32_t highSurrogate_ = 0;
    std::string carried_;  // the start of a control word cut by the end of a piece
    std::uint64_t binLeft_ = 0;  // bytes of \bin data still to skip
};

}  // namespace

bool RtfToText(std::string_view rtf, std::string& text, std::size_t pieceSize) {
    text.clear();
    if (rtf.substr(0, 5) != "{\\rtf") {
        return false;
    }
    TRtfReader reader(text);
    if (pieceSize == 0) {
        reader.Feed(rtf, true);
        return true;
    }
    do {
        const std::string_view piece = rtf.substr(0, pieceSize);
        rtf.remove_prefix(piece.size());
        reader.Feed(piece, rtf.empty());
    } while (!rtf.empty());
    return true;
}

TReadResult ReadRtf(const TReadRequest& request) {
    // Read a piece at a time: the text is searched as the document comes,
    // and a document of pictures held as text costs no memory for them.
    // With the cache, it is made whole, kept, and searched as it will be
    // from there.
    const TReaderCache cache(request.File, request.Path, "rtf 1", request.Keeps);
    TMadeDocument kept;
    bool fromCache = FindMadeDocument(cache, kept);
    bool first = true;
    bool notRtf = false;
    int readError = 0;
    std::string none;
    TRtfReader reader(none);
    TByteSource made = MadeTextSource(request.File, 0,
                                      [&](std::string_view piece, bool last, std::string& text) {
                                          if (first) {
                                              first = false;
                                              notRtf = piece.substr(0, 5) != "{\\rtf";
                                              if (notRtf) {
                                                  return false;
                                              }
                                          }
                                          reader.WriteTo(text);
                                          reader.Feed(piece, last);
                                          return true;
                                      },
                                      readError);
    if (!fromCache && cache.KeepsTextOfItsSize()) {
        TMadeText whole;
        if (std::optional<TReadResult> failed =
                MakeWholeText(made, readError, request.Stop, whole)) {
            return *failed;
        }
        if (notRtf) {
            return FailedRead("non è un documento RTF");
        }
        whole.Lines = reader.BodyLines();
        kept.Parts.push_back(std::move(whole));
        KeepMadeDocument(cache, kept);
        fromCache = true;
    }
    TTextPlace place;
    const std::string* text = fromCache && !kept.Parts.empty() ? &kept.Parts.front().Text : nullptr;
    const TSearchOutcome outcome =
        SearchPlainText(request.Matcher, text != nullptr ? MemorySource(*text) : made,
                        text != nullptr ? text->size() : 0, request.Stop,
                        request.WantsPlace ? &place : nullptr);
    if (notRtf) {
        return FailedRead("non è un documento RTF");
    }
    if (readError != 0 && outcome == TSearchOutcome::soFailed) {
        return FailedRead(std::strerror(readError));
    }
    // A match in a page header or footer has no paragraph of the body.
    const std::uint64_t bodyLines = text != nullptr ? kept.Parts.front().Lines : reader.BodyLines();
    const std::uint64_t paragraph = place.Line > bodyLines ? 0 : place.Line;
    return {outcome, {ParagraphPlace(paragraph), std::move(place.Snippet)}, {}, {}, {}};
}

}  // namespace quelvano
