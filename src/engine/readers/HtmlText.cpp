/*
 * Turns HTML bytes into lines of plain UTF-8 text and searches them. A piece of the page is
 * decoded, loses the end tags of the body and the page, and goes to libxml2's push parser, whose
 * callbacks write through TState into the caller's string. Block elements end lines, runs of
 * blanks fold into one, and the title is held back until the end. Pieces must be fed in order and
 * the last one marked, since that ends the open line and adds the title. ReadHtml does this for a
 * file, through the cache where it can, and HtmlToText for a page in memory.
 */
#include "HtmlText.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "AsciiText.h"
#include "LineSearch.h"
#include "MadeText.h"
#include "CharsetDecoder.h"
#include "ReadableFile.h"

namespace quelvano {

namespace {

// How much of a page is looked at for its declared character set.
constexpr std::size_t kHeadBytes = 4096;
// The longest title kept.
constexpr std::size_t kLongestTitle = 1024;

// Elements that begin and end a line of the text.
constexpr std::string_view kBlocks[] = {
    "address", "article", "aside",    "blockquote", "body",     "br",      "caption", "center",
    "dd",      "details", "dialog",   "dir",        "div",      "dl",      "dt",      "fieldset",
    "figcaption", "figure", "footer", "form",       "frameset", "h1",      "h2",      "h3",
    "h4",      "h5",      "h6",       "head",       "header",   "hgroup",  "hr",      "html",
    "legend",  "li",      "listing",  "main",       "menu",     "nav",     "ol",      "optgroup",
    "option",  "p",       "plaintext", "pre",       "section",  "summary", "table",   "tbody",
    "td",      "tfoot",   "th",       "thead",      "title",    "tr",      "ul",      "xmp"};
// Elements whose content is not text a reader sees.
constexpr std::string_view kSkipped[] = {"script", "style", "template"};

bool OneOf(std::string_view name, const std::string_view* begin, const std::string_view* end) {
    return std::find(begin, end, name) != end;
}

bool IsAsciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view NameOf(const xmlChar* name) {
    return name == nullptr ? std::string_view() : reinterpret_cast<const char*>(name);
}

// libxml2's global set-up has to be done once before parsers run in several threads.
void InitialiseLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// The value that follows "name" and "=" at text[at...], unquoted; empty when
// there is none.
std::string_view ValueAfter(std::string_view text, std::size_t at) {
    while (at < text.size() && IsAsciiBlank(text[at])) {
        ++at;
    }
    if (at >= text.size() || text[at] != '=') {
        return {};
    }
    ++at;
    // Quotes are skipped like blanks, so charset="utf-8" and the unquoted charset=utf-8 inside a
    // content attribute both give utf-8.
    while (at < text.size() && (IsAsciiBlank(text[at]) || text[at] == '"' || text[at] == '\'')) {
        ++at;
    }
    std::size_t end = at;
    // The cast is needed because isalnum is undefined for negative values.
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                 std::string_view("-_.:").find(text[end]) != std::string_view::npos)) {
        ++end;
    }
    return text.substr(at, end - at);
}

// The length of an end tag of the page or its body ("</html>", "</BODY >")
// at text[at], where text[at] is '<'; 0 when there is none, npos when the
// text ends before it can be told.
std::size_t PageEndTagAt(std::string_view text, std::size_t at) {
    // Most tags of a page are no end tag: told without a copy.
    if (at + 1 < text.size() && text[at + 1] != '/') {
        return 0;
    }
    // The name takes 6 bytes, the blanks up to 64 and the ">" one, so 71 bytes are enough to
    // decide.
    constexpr std::size_t kMostBlanks = 64;
    const std::string lower = LowerAsciiCopy(text.substr(at, 6 + kMostBlanks + 1));
    const std::string_view tag = lower;
    for (const std::string_view end : {std::string_view("</html"), std::string_view("</body")}) {
        // Too short to hold the name: "</bo" may still become "</body" and has to wait, "</di"
        // cannot.
        if (tag.size() < end.size()) {
            if (end.substr(0, tag.size()) == tag) {
                return std::string_view::npos;
            }
            continue;
        }
        if (tag.substr(0, end.size()) != end) {
            continue;
        }
        std::size_t i = end.size();
        while (i < tag.size() && IsAsciiBlank(tag[i])) {
            ++i;
        }
        // Nothing but blanks so far. If the text ends here, more has to come; if it goes on, there
        // are over 64 blanks and this is taken for no end tag, which keeps what is held back
        // short.
        if (i == tag.size()) {
            return text.size() - at == tag.size() ? std::string_view::npos : 0;
        }
        // "</html>" gives 7 and "</BODY >" gives 8, while "</bodyx" gives 0.
        return tag[i] == '>' ? i + 1 : 0;
    }
    return 0;
}

}  // namespace

// Browsers show what follows the end of a page's body or of the page (some
// pages put their whole text there); libxml2 ignores it. The end tags of the
// body and of the page are therefore left out of what the parser sees: every
// element is then inside the body, where a browser puts it. A tag cut by the
// end of a piece waits in held for the next one.
void DropPageEndTags(std::string& held, std::string_view piece, bool last, std::string& out) {
    // What was held comes first, so "</bo" and a following "dy>" are seen as one tag.
    held.append(piece);
    std::size_t from = 0;
    for (std::size_t at = held.find('<'); at != std::string::npos; at = held.find('<', at + 1)) {
        const std::size_t length = PageEndTagAt(held, at);
        if (length == std::string_view::npos) {
            if (!last) {
                // The text before the cut tag goes out now, and held keeps the tag alone. After
                // the last piece nothing can complete it, and it goes out as it is below.
                out.append(held, from, at - from);
                held.erase(0, at);
                return;
            }
            break;
        }
        if (length > 0) {
            out.append(held, from, at - from);
            // The blank keeps words apart: "one</body>two" becomes "one two".
            out.push_back(' ');
            from = at + length;
            at = from - 1;
        }
    }
    out.append(held, from, std::string::npos);
    held.clear();
}

// A byte order mark decides before anything the page says, then the XML declaration, then the
// first meta with a known label. The caller must skip markLength bytes, which are not text. An
// empty result means that nothing usable was declared in the head.
std::string DeclaredHtmlCharset(std::string_view head, std::size_t& markLength) {
    markLength = 0;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        markLength = 3;
        return "UTF-8";
    }
    if (head.substr(0, 2) == "\xFF\xFE") {
        markLength = 2;
        return "UTF-16LE";
    }
    if (head.substr(0, 2) == "\xFE\xFF") {
        markLength = 2;
        return "UTF-16BE";
    }
    const std::string lower = LowerAsciiCopy(head.substr(0, kHeadBytes));
    if (lower.rfind("<?xml", 0) == 0) {
        const std::size_t end = lower.find("?>");
        const std::size_t at = lower.find("encoding", 0);
        if (at != std::string::npos && at < end) {
            if (std::string charset = CharsetForLabel(ValueAfter(lower, at + 8)); !charset.empty()) {
                return charset;
            }
        }
    }
    for (std::size_t meta = lower.find("<meta"); meta != std::string::npos;
         meta = lower.find("<meta", meta + 5)) {
        // The word has to stand inside this tag, before its ">", so a charset later in the page
        // does not count for it. When it is missing, npos is never below end.
        const std::size_t end = std::min(lower.find('>', meta), lower.size());
        const std::size_t at = lower.find("charset", meta);
        if (at < end) {
            if (std::string charset = CharsetForLabel(ValueAfter(lower, at + 7)); !charset.empty()) {
                return charset;
            }
        }
    }
    return {};
}

struct THtmlTextMaker::TState {
    TState(const std::string& charset, std::size_t longestPiece)
        : Decoder(charset), LongestPiece(longestPiece) {}

    // Without always, a line with no text is not written: in <div><p>a</p></div> four tags end a
    // line and only one newline comes out. Preformatted text passes true, to keep its empty lines.
    void EndLine(bool always) {
        if (LineHasText || always) {
            Out->push_back('\n');
            ++Lines;
        }
        LineHasText = false;
        PendingBlank = false;
    }

    void Characters(std::string_view text) {
        if (Skipping > 0) {
            return;
        }
        if (InTitle) {
            Title.Append(text);
            return;  // no paragraph of the page: it comes last
        }
        std::string& out = *Out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
                c = ' ';  // a no-break space is a blank to whoever searches
                ++i;
            }
            if (Preformatted > 0) {
                if (c == '\r') {
                    continue;
                }
                if (c == '\n') {
                    EndLine(true);
                    continue;
                }
                out.push_back(c);
                LineHasText = true;
            } else if (IsAsciiBlank(c)) {
                // A blank is only noted, and only after text; it is written when more text
                // follows. " a \n b " so becomes "a b", with none at either end of the line.
                PendingBlank = LineHasText;
            } else {
                if (PendingBlank) {
                    out.push_back(' ');
                    PendingBlank = false;
                }
                out.push_back(c);
                LineHasText = true;
            }
        }
    }

    // The title and the line break are in kBlocks too, so they have to be tested first. Inside
    // preformatted text br falls through to the blocks and ends the line there.
    void Start(std::string_view name) {
        if (OneOf(name, std::begin(kSkipped), std::end(kSkipped))) {
            ++Skipping;
        } else if (name == "title") {
            InTitle = true;
        } else if (name == "br" && Preformatted == 0) {
            // A line break inside its paragraph, as the other readers keep it.
            Out->push_back('\v');
            // The noted blank is dropped: "one <br>two" gives "one", a vertical tab and "two".
            PendingBlank = false;
            LineHasText = true;
        } else if (OneOf(name, std::begin(kBlocks), std::end(kBlocks))) {
            EndLine(false);
            if (name == "pre" || name == "listing" || name == "xmp" || name == "plaintext") {
                ++Preformatted;
            }
        } else if (name == "td" || name == "th") {
            EndLine(false);
        }
    }

    void End(std::string_view name) {
        if (OneOf(name, std::begin(kSkipped), std::end(kSkipped))) {
            // An end tag without a start must not take the depth below 0, or a later script would
            // be read as text.
            Skipping = std::max(Skipping - 1, 0);
        } else if (OneOf(name, std::begin(kBlocks), std::end(kBlocks))) {
            if (name == "br") {
                return;  // its start broke the line
            }
            if (name == "title") {
                InTitle = false;
                return;
            }
            EndLine(false);
            if (name == "pre" || name == "listing" || name == "xmp" || name == "plaintext") {
                Preformatted = std::max(Preformatted - 1, 0);
            }
        }
    }

    TCharsetDecoder Decoder;
    const std::size_t LongestPiece;
    bool TooLong = false;
    htmlParserCtxtPtr Parser = nullptr;
    std::string Utf8;         // the bytes as UTF-8
    std::string HeldTag;      // the start of a tag the next bytes end
    std::string Decoded;      // what the parser gets
    // The string of the Feed call in progress, null between calls.
    std::string* Out = nullptr;
    TFoldedLine Title{kLongestTitle};
    bool InTitle = false;
    int Skipping = 0;
    int Preformatted = 0;
    bool LineHasText = false;
    bool PendingBlank = false;
    // Counts EndLine's newlines only. The title is added past it, so its line number is higher
    // than this.
    std::uint64_t Lines = 0;  // of the body
    bool TitleLeftOut = false;
};

namespace {

THtmlTextMaker::TState& StateOf(void* context) {
    return *static_cast<THtmlTextMaker::TState*>(context);
}

void OnStart(void* context, const xmlChar* name, const xmlChar**) {
    StateOf(context).Start(NameOf(name));
}

void OnEnd(void* context, const xmlChar* name) {
    StateOf(context).End(NameOf(name));
}

void OnCharacters(void* context, const xmlChar* text, int length) {
    StateOf(context).Characters(
        std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
}

// It has to exist: without a cdataBlock handler libxml2 would send script and style content to
// characters.
void OnScript(void*, const xmlChar*, int) {}

}  // namespace

THtmlTextMaker::THtmlTextMaker(const std::string& charset, std::size_t longestPiece)
    : state_(std::make_unique<TState>(charset, longestPiece)) {
    InitialiseLibxml();
    htmlSAXHandler sax;
    // Handlers left null drop their events, so comments and processing instructions never reach
    // the text.
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = OnStart;
    sax.endElement = OnEnd;
    sax.characters = OnCharacters;
    // White space that libxml2 holds to be ignorable may still part two words.
    sax.ignorableWhitespace = OnCharacters;
    sax.cdataBlock = OnScript;  // the content of <script> and <style>
    // The bytes reach the parser as UTF-8, whatever the page says of itself.
    state_->Parser =
        htmlCreatePushParserCtxt(&sax, state_.get(), nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    if (state_->Parser != nullptr) {
        // HTML_PARSE_IGNORE_ENC is what keeps a charset in the page from being applied to bytes
        // that are UTF-8 already. HTML_PARSE_NONET forbids network access.
        htmlCtxtUseOptions(state_->Parser, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR |
                                               HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                               HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT);
    }
}

THtmlTextMaker::~THtmlTextMaker() {
    if (state_->Parser != nullptr) {
        htmlFreeParserCtxt(state_->Parser);
    }
}

// Appends to text and returns false once the parser could not be made or a piece grew too long;
// there is no way back from either. An empty piece is allowed, and serves to mark the end.
bool THtmlTextMaker::Feed(std::string_view bytes, bool last, std::string& text) {
    TState& state = *state_;
    if (state.Parser == nullptr || state.TooLong) {
        return false;
    }
    // The local decoded is Utf8, the page as decoded; Decoded is the same without the end tags,
    // and only that is parsed. As members they keep their memory from call to call.
    state.Decoded.clear();
    std::string& decoded = state.Utf8;
    decoded.clear();
    state.Decoder.Decode(bytes, last, decoded);
    DropPageEndTags(state.HeldTag, decoded, last, state.Decoded);
    state.Out = &text;
    // In pieces, so that what the parser holds is looked at often enough.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string_view rest = state.Decoded;
    // The body runs at least once, so an empty last piece still tells the parser that the page is
    // over. Of 2.5 MiB in a last call three slices are made, and only the third carries the end
    // flag.
    do {
        const std::string_view piece = rest.substr(0, kPiece);
        rest.remove_prefix(piece.size());
        htmlParseChunk(state.Parser, piece.data(), static_cast<int>(piece.size()),
                       last && rest.empty() ? 1 : 0);
        // What lies between cur and end has been taken in but not parsed, such as a comment whose
        // end has not come. Beyond LongestPiece the page is given up, which bounds what is held.
        const xmlParserInputPtr input = state.Parser->input;
        if (input != nullptr && input->cur != nullptr && input->end != nullptr &&
            static_cast<std::size_t>(input->end - input->cur) > state.LongestPiece) {
            state.TooLong = true;
            break;
        }
    } while (!rest.empty());
    // After a page that is too long no other call will do this, so its open line and title are
    // written here as well.
    if (last || state.TooLong) {
        state.EndLine(false);
        if (!state.Title.Text().empty() && !state.TitleLeftOut) {
            text += state.Title.Text();
            text.push_back('\n');
        }
    }
    state.Out = nullptr;
    return !state.TooLong;
}

std::uint64_t THtmlTextMaker::BodyLines() const {
    return state_->Lines;
}

// Has to be called before the last Feed, which writes the title. Title() returns it all the same.
void THtmlTextMaker::LeaveTitleOut() {
    state_->TitleLeftOut = true;
}

const std::string& THtmlTextMaker::Title() const {
    return state_->Title.Text();
}

bool HtmlToText(std::string_view html, std::string& text, std::string* title,
                std::size_t longestPiece, std::string_view charsetLabel) {
    text.clear();
    std::size_t mark = 0;
    std::string charset = DeclaredHtmlCharset(html, mark);
    // The mark wins over the label given by the caller, and that label, if known, over the page's
    // own declaration.
    if (mark == 0 && !charsetLabel.empty()) {
        if (std::string given = CharsetForLabel(charsetLabel); !given.empty()) {
            charset = std::move(given);
        }
    }
    if (charset.empty()) {
        charset = IsValidUtf8(html) ? "UTF-8" : "windows-1252";
    }
    THtmlTextMaker maker(charset, longestPiece);
    const bool whole = maker.Feed(html.substr(mark), true, text);
    if (title != nullptr) {
        *title = maker.Title();
    }
    return whole;
}

namespace {

// Whether the file's bytes from offset on are UTF-8 (read once more for it);
// false on a read error too.
bool FileIsUtf8(const TReadableFile& file, off_t offset) {
    std::string buffer(std::size_t{1} << 16, '\0');
    std::string carried;
    while (true) {
        const ssize_t n = file.ReadAt(buffer.data(), buffer.size(), offset);
        if (n < 0) {
            return false;
        }
        offset += n;
        // A character cut by the end of a read is carried over: of "é", C3 waits for A9 in the
        // next one.
        const std::string piece = carried + buffer.substr(0, static_cast<std::size_t>(n));
        // At the end of the file nothing more can complete the tail, so it is checked too, and a
        // file that ends inside a character is not UTF-8.
        const std::size_t tail = n == 0 ? 0 : IncompleteUtf8Tail(piece);
        if (!IsValidUtf8(std::string_view(piece).substr(0, piece.size() - tail))) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        carried = piece.substr(piece.size() - tail);
    }
}

}  // namespace

TReadResult ReadHtml(const TReadRequest& request) {
    const TReadableFile& file = request.File;
    const TReaderCache cache(file, request.Path, "html 1", request.Keeps);
    TMadeDocument kept;
    bool fromCache = FindMadeDocument(cache, kept);
    std::string head(kHeadBytes, '\0');
    const ssize_t headRead = fromCache ? 0 : file.ReadAt(head.data(), head.size(), 0);
    if (headRead < 0) {
        return FailedRead(std::strerror(errno));
    }
    head.resize(static_cast<std::size_t>(headRead));
    std::size_t mark = 0;
    std::string charset = fromCache ? "UTF-8" : DeclaredHtmlCharset(head, mark);
    if (charset.empty()) {
        charset = FileIsUtf8(file, 0) ? "UTF-8" : "windows-1252";
    }
    THtmlTextMaker maker(charset);
    bool tooLong = false;
    int readError = 0;
    TByteSource made = MadeTextSource(file, static_cast<off_t>(mark),
                                      [&](std::string_view piece, bool last, std::string& text) {
                                          tooLong = !maker.Feed(piece, last, text);
                                          return !tooLong;
                                      },
                                      readError);
    if (!fromCache && cache.KeepsTextOfItsSize()) {
        // Made whole, kept (unless cut short), and searched as it will be
        // from the cache.
        TMadeText whole;
        if (std::optional<TReadResult> failed =
                MakeWholeText(made, readError, request.Stop, whole)) {
            return *failed;
        }
        whole.Whole = !tooLong;
        whole.Lines = maker.BodyLines();
        kept.Title = maker.Title();
        kept.Parts.push_back(std::move(whole));
        KeepMadeDocument(cache, kept);
        fromCache = true;
    }
    const TMadeText* text = fromCache && !kept.Parts.empty() ? &kept.Parts.front() : nullptr;
    TTextPlace place;
    // Without kept text this search is what drives the maker, so tooLong, readError and the title
    // are looked at only after it.
    const TSearchOutcome outcome =
        SearchLines(request.Matcher, text != nullptr ? MemorySource(text->Text) : made,
                    text != nullptr ? text->Text.size() : 0, request.Stop,
                    request.WantsPlace ? &place : nullptr, false);
    TReadResult result;
    result.Title = text != nullptr ? kept.Title : maker.Title();
    if (readError != 0 && outcome == TSearchOutcome::soFailed) {
        result.Outcome = TSearchOutcome::soFailed;
        result.Reason = std::strerror(readError);
    } else if ((text != nullptr ? !text->Whole : tooLong) &&
               outcome == TSearchOutcome::soNotFound) {
        // Not a "not found": the rest of the page was never read.
        result.Outcome = TSearchOutcome::soFailed;
        result.Reason = "pagina con un testo, un commento o un tag lungo più di " +
                        std::to_string(kLongestHtmlPiece >> 20) + " MiB";
    } else {
        result.Outcome = outcome;
        // A match in the title has no paragraph of the page.
        const std::uint64_t bodyLines = text != nullptr ? text->Lines : maker.BodyLines();
        const std::uint64_t paragraph = place.Line > bodyLines ? 0 : place.Line;
        result.Found = {ParagraphPlace(paragraph), std::move(place.Snippet)};
    }
    return result;
}

}  // namespace quelvano
