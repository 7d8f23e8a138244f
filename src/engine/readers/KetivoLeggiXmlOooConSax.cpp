#include "KetivoLeggiXmlOooConSax.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "AsciiText.h"
#include "OfficeOpenXmlParts.h"

namespace quelvano {

struct ExpatCallbacks {
    static void XMLCALL Characters(void* user, const XML_Char* text, int length) {
        static_cast<TLeggiXmlOooConSax*>(user)->CharacterData(text, length);
    }
    static void XMLCALL Start(void* user, const XML_Char* name, const XML_Char** attributes) {
        static_cast<TLeggiXmlOooConSax*>(user)->StartElement(name, attributes);
    }
    static void XMLCALL OpenDocumentStart(void* user, const XML_Char* name,
                                          const XML_Char** attributes) {
        static_cast<TLeggiXmlOooConSax*>(user)->StartOpenDocumentElement(name, attributes);
    }
    static void XMLCALL End(void* user, const XML_Char* name) {
        static_cast<TLeggiXmlOooConSax*>(user)->EndElement(name);
    }
};

namespace {

constexpr unsigned char kText = 1;
constexpr unsigned char kIgnored = 2;
// The most automatic styles that hide text kept (a hostile document may
// define millions).
constexpr std::size_t kMostHiddenStyles = 4096;
constexpr unsigned char kStream = 3;  // a text of its own inside a paragraph

// How many texts of their own may be inside one another; deeper ones are
// read as part of the text that holds them.
constexpr std::size_t kDeepestStream = 8;
// The most blanks one text:s gives.
constexpr std::size_t kMostSpaces = 1024;

// The value of an attribute by its qualified name, or by its local name
// whatever the prefix; null when it is absent.
const char* Attribute(const char** attributes, std::string_view name, bool byLocalName) {
    for (const char** a = attributes; a[0] != nullptr; a += 2) {
        if ((byLocalName ? LocalXmlName(a[0]) : std::string_view(a[0])) == name) {
            return a[1];
        }
    }
    return nullptr;
}

// Drops the soft hyphens (U+00AD, an invisible place to break a word) from
// text from a position on.
void DropSoftHyphens(std::string& text, std::size_t from) {
    const std::size_t at = text.find("\xC2\xAD", from);
    if (at == std::string::npos) {
        return;
    }
    std::size_t out = at;
    for (std::size_t i = at; i < text.size();) {
        if (text[i] == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xAD') {
            i += 2;
        } else {
            text[out++] = text[i++];
        }
    }
    text.resize(out);
}

// Office Open XML: paragraphs (w:p, a:p), breaks, tabulations, shared strings
// and cells end a chunk.
const char* OfficeOpenXmlFlush(std::string_view local) noexcept {
    struct Flush {
        std::string_view Name;
        const char* Suffix;
    };
    static constexpr Flush flushes[] = {
        {"p", "\n"},    {"br", "\n"}, {"cr", "\n"}, {"tab", "\t"},
        {"ptab", "\t"}, {"si", "\n"}, {"c", "\n"},  {"txbxContent", "\n"},
    };
    for (const Flush& f : flushes) {
        if (f.Name == local) {
            return f.Suffix;
        }
    }
    return nullptr;
}

}  // namespace

bool TLeggiXmlOooConSax::IsInlineBreak(std::string_view name) noexcept {
    const std::string_view local = LocalXmlName(name);
    return local == "tab" || local == "ptab" || local == "line-break" || local == "br" ||
           local == "cr";
}

const char* TLeggiXmlOooConSax::FlushSuffix(std::string_view name, TXmlDialect dialect) noexcept {
    if (dialect == TXmlDialect::OfficeOpenXml) {
        return OfficeOpenXmlFlush(LocalXmlName(name));
    }
    // Headings are paragraphs: their end separates them from what follows.
    // Links, numbers and metadata fields are inline and add nothing.
    struct Flush {
        std::string_view Name;
        const char* Suffix;
    };
    // A note, a comment or a frame ends a text of its own, and so does the
    // citation of a note.
    static constexpr Flush flushes[] = {
        {"text:p", "\n"},
        {"text:line-break", "\n"},
        {"table:table-cell", "\n"},
        {"text:tab", "\t"},
        {"text:s", " "},
        {"text:h", "\n"},
        {"text:a", ""},
        {"text:number", ""},
        {"text:meta", ""},
        {"text:note", "\n"},
        {"text:note-citation", "\n"},
        {"office:annotation", "\n"},
        {"draw:frame", "\n"},
        {"draw:text-box", "\n"},
    };
    if (name.size() < 6 || (name[0] != 't' && name[0] != 'o' && name[0] != 'd')) {
        return nullptr;
    }
    for (const Flush& f : flushes) {
        if (f.Name == name) {
            return f.Suffix;
        }
    }
    return nullptr;
}

// The parser's allocations are counted against the budget of the reader that
// runs on this thread (a parser is only ever used on the thread that made it).
struct TXmlMemoryBudget {
    std::size_t Used = 0;
    std::size_t Limit = TLeggiXmlOooConSax::kParserMemoryLimit;
};

namespace {

thread_local TXmlMemoryBudget* currentBudget = nullptr;

// Each block carries its size in front, aligned for anything.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* CountedMalloc(std::size_t size) {
    auto* budget = currentBudget;
    if (budget != nullptr && (size > budget->Limit || budget->Used > budget->Limit - size)) {
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    if (budget != nullptr) {
        budget->Used += size;
    }
    return block + kHeader;
}

void CountedFree(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    if (currentBudget != nullptr) {
        currentBudget->Used -= std::min(size, currentBudget->Used);
    }
    std::free(block);
}

void* CountedRealloc(void* pointer, std::size_t size) {
    if (pointer == nullptr) {
        return CountedMalloc(size);
    }
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    auto* budget = currentBudget;
    if (budget != nullptr && size > old &&
        (size - old > budget->Limit || budget->Used > budget->Limit - (size - old))) {
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (grown == nullptr) {
        return nullptr;
    }
    std::memcpy(grown, &size, sizeof size);
    if (budget != nullptr) {
        budget->Used = budget->Used - std::min(old, budget->Used) + size;
    }
    return grown + kHeader;
}

const XML_Memory_Handling_Suite kCountedMemory = {CountedMalloc, CountedRealloc, CountedFree};

// Makes this reader's budget the thread's for the duration of a call into expat.
class BudgetScope {
public:
    explicit BudgetScope(TXmlMemoryBudget* budget) : saved_(currentBudget) {
        currentBudget = budget;
    }
    ~BudgetScope() { currentBudget = saved_; }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    TXmlMemoryBudget* saved_;
};

}  // namespace

TLeggiXmlOooConSax::TLeggiXmlOooConSax() : budget_(std::make_unique<TXmlMemoryBudget>()) {}

TLeggiXmlOooConSax::~TLeggiXmlOooConSax() {
    if (reader_ != nullptr) {
        const BudgetScope scope(budget_.get());
        XML_ParserFree(static_cast<XML_Parser>(reader_));
    }
}

void TLeggiXmlOooConSax::Begin() {
    const BudgetScope scope(budget_.get());
    if (reader_ != nullptr) {
        XML_ParserFree(static_cast<XML_Parser>(reader_));
        reader_ = nullptr;
    }
    XML_Parser parser = XML_ParserCreate_MM(nullptr, &kCountedMemory, nullptr);
    if (parser == nullptr) {
        throw std::bad_alloc();
    }
    XML_SetUserData(parser, this);
    XML_SetCharacterDataHandler(parser, &ExpatCallbacks::Characters);
    XML_SetElementHandler(parser,
                          Dialect == TXmlDialect::OfficeOpenXml
                              ? &ExpatCallbacks::Start
                              : &ExpatCallbacks::OpenDocumentStart,
                          &ExpatCallbacks::End);
    ParagraphsEnded = PagesBegun = 0;
    TableName.clear();
    open_.clear();
    textOpen_ = ignoredOpen_ = annotationsOpen_ = 0;
    sharedStringCell_ = false;
    heldText_.clear();
    spaces_ = 1;
    pendingText_.clear();
    reader_ = parser;
}

void TLeggiXmlOooConSax::Feed(std::string_view piece, bool last) {
    if (reader_ == nullptr || StopRequested) {
        return;
    }
    const BudgetScope scope(budget_.get());
    auto* parser = static_cast<XML_Parser>(reader_);
    const auto finish = [&] {
        XML_ParserFree(parser);
        reader_ = nullptr;
    };
    // Fed in slices: expat takes int lengths, and a stop between slices is cheap.
    constexpr std::size_t kSlice = std::size_t{1} << 24;
    std::size_t offset = 0;
    do {
        const std::size_t length = std::min(kSlice, piece.size() - offset);
        const bool final = last && offset + length == piece.size();
        if (XML_Parse(parser, piece.data() + offset, static_cast<int>(length), final) ==
            XML_STATUS_ERROR) {
            const XML_Error code = XML_GetErrorCode(parser);
            finish();
            if (code == XML_ERROR_ABORTED) {
                return;  // stopped on request
            }
            throw TXmlParseError(XML_ErrorString(code));
        }
        offset += length;
        if (StopRequested) {
            finish();
            return;
        }
    } while (offset < piece.size());
    if (last) {
        finish();
    }
}

void TLeggiXmlOooConSax::Parse(std::string_view xml) {
    Begin();
    Feed(xml, true);
}

void TLeggiXmlOooConSax::StartElement(const char* qualifiedName, const char** attributes) {
    const std::string_view local = LocalXmlName(qualifiedName);
    unsigned char role = 0;
    if (local == "c") {
        // A cell of type "s" holds the number of a shared string, not text.
        sharedStringCell_ = false;
        for (const char** a = attributes; a[0] != nullptr; a += 2) {
            if (std::string_view(a[0]) == "t") {
                sharedStringCell_ = std::string_view(a[1]) == "s";
            }
        }
    } else if (local == "framePr") {
        // A drop cap: the large first letter in a frame of its own, which
        // begins the next paragraph.
        const char* dropCap = Attribute(attributes, "dropCap", true);
        dropCap_ = dropCap != nullptr && std::string_view(dropCap) != "none";
    } else if (local == "r") {
        runHidden_ = false;
        inRun_ = true;
    } else if (local == "vanish" && inRun_) {
        // Hidden text of a run (w:rPr/w:vanish), unless w:val turns it off.
        const char* value = Attribute(attributes, "val", true);
        runHidden_ = value == nullptr || (std::string_view(value) != "0" &&
                                          std::string_view(value) != "false" &&
                                          std::string_view(value) != "off");
    } else if (local == "t" || (local == "v" && !sharedStringCell_)) {
        role = runHidden_ ? kIgnored : kText;
    } else if (local == "tabs" || local == "tabLst" || local == "rPh" || local == "moveFrom" ||
               local == "delText" || local == "instrText") {
        // Tab stops, phonetic guides, text moved away or deleted, field codes.
        role = kIgnored;
    } else if (local == "txbxContent") {
        role = HoldParagraph() ? kStream : 0;  // a text box: a text of its own
    } else if (ignoredOpen_ == 0 && local == "noBreakHyphen") {
        pendingText_.push_back('-');
    } else if (ignoredOpen_ == 0 && local == "sym") {
        // A symbol: its character, or a blank for the private characters of
        // a symbol font (U+F000..U+F0FF) and what is no character.
        unsigned long value = 0;
        if (const char* hex = Attribute(attributes, "char", true)) {
            const std::string_view digits(hex);
            if (std::from_chars(digits.data(), digits.data() + digits.size(), value, 16).ec !=
                std::errc()) {
                value = 0;
            }
        }
        const bool character = value >= 0x20 && value <= 0x10FFFF &&
                               !(value >= 0xD800 && value <= 0xDFFF) &&
                               !(value >= 0xF000 && value <= 0xF0FF) && value != 0x7F;
        if (character) {
            AppendUtf8(static_cast<char32_t>(value), pendingText_);
        } else {
            pendingText_.push_back(' ');
        }
    }
    open_.push_back(role);
    textOpen_ += role == kText ? 1 : 0;
    ignoredOpen_ += role == kIgnored ? 1 : 0;
}

bool TLeggiXmlOooConSax::HoldParagraph() {
    // A text of its own: the paragraph that holds it waits for its end.
    if (heldText_.size() >= kDeepestStream) {
        return false;
    }
    heldText_.push_back(std::move(pendingText_));
    pendingText_.clear();
    return true;
}

void TLeggiXmlOooConSax::StartOpenDocumentElement(const char* qualifiedName,
                                                  const char** attributes) {
    const std::string_view name(qualifiedName);
    const auto attribute = [attributes](std::string_view wanted) {
        return Attribute(attributes, wanted, false);
    };
    unsigned char role = 0;
    if (name == "text:s") {
        // A run of blanks: as many as text:c says.
        spaces_ = 1;
        if (const char* count = attribute("text:c")) {
            const std::string_view digits(count);
            std::size_t n = 0;
            const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            if (result.ec == std::errc::result_out_of_range) {
                spaces_ = kMostSpaces;
            } else if (result.ec == std::errc() && n >= 1) {
                spaces_ = std::min(n, kMostSpaces);
            }
        }
    } else if (name == "text:note" || name == "office:annotation" || name == "draw:frame" ||
               name == "draw:text-box") {
        if (HoldParagraph()) {
            role = kStream;
            annotationsOpen_ += name == "office:annotation" ? 1 : 0;
        }
    } else if (name == "text:tracked-changes" ||
               (annotationsOpen_ > 0 && (name == "dc:creator" || name == "dc:date" ||
                                         name == "meta:creator-initials"))) {
        // What was deleted, and who wrote a comment (name, initials) when: not
        // what a reader sees.
        role = kIgnored;
    } else if (name == "style:style") {
        const char* style = attribute("style:name");
        definingStyle_ = style != nullptr ? style : "";
    } else if (name == "style:text-properties") {
        // Hidden text (Format, Character, Hidden): not what a reader sees.
        const char* display = attribute("text:display");
        if (display != nullptr && std::string_view(display) == "none" && !definingStyle_.empty() &&
            hiddenStyles_.size() < kMostHiddenStyles) {
            hiddenStyles_.insert(definingStyle_);
        }
    } else if ((name == "text:span" || name == "text:p" || name == "text:h") &&
               !hiddenStyles_.empty() && attribute("text:style-name") != nullptr &&
               hiddenStyles_.count(std::string_view(attribute("text:style-name"))) > 0) {
        role = kIgnored;
    } else if (PageStylesOnly &&
               (name.rfind("style:header", 0) == 0 || name.rfind("style:footer", 0) == 0) &&
               name.find("-style") == std::string_view::npos) {
        role = kText;
    } else if (FollowsTablesAndPages && name == "draw:page") {
        ++PagesBegun;
    } else if (FollowsTablesAndPages && name == "table:table") {
        const char* table = attribute("table:name");
        TableName = table != nullptr ? table : "";
    }
    open_.push_back(role);
    textOpen_ += role == kText ? 1 : 0;
    ignoredOpen_ += role == kIgnored ? 1 : 0;
}

void TLeggiXmlOooConSax::CharacterData(const char* text, int length) {
    if (ignoredOpen_ > 0 ||
        (textOpen_ == 0 && (Dialect == TXmlDialect::OfficeOpenXml || PageStylesOnly))) {
        return;
    }
    auto left = static_cast<std::size_t>(length);
    // A paragraph of any length costs no more than one chunk.
    while (left > 0 && !StopRequested) {
        const std::size_t room =
            OnChunk ? std::max<std::size_t>(
                          1, kLongestChunk - std::min(kLongestChunk, pendingText_.size()))
                    : left;
        const std::size_t take = std::min(left, room);
        const std::size_t from = pendingText_.empty() ? 0 : pendingText_.size() - 1;
        pendingText_.append(text, take);
        DropSoftHyphens(pendingText_, from);
        text += take;
        left -= take;
        if (OnChunk && pendingText_.size() >= kLongestChunk) {
            DeliverChunk({});
            if (StopRequested) {
                XML_StopParser(static_cast<XML_Parser>(reader_), XML_FALSE);
            }
        }
    }
}

void TLeggiXmlOooConSax::DeliverChunk(std::string_view name) {
    ElementName.assign(name);
    ChunkText.swap(pendingText_);
    pendingText_.clear();
    DoChunk();
    ChunkText.clear();
}

void TLeggiXmlOooConSax::EndElement(const char* qualifiedName) {
    if (Dialect == TXmlDialect::OfficeOpenXml && LocalXmlName(qualifiedName) == "r") {
        inRun_ = false;
        runHidden_ = false;
    }
    // A drop cap's paragraph ends nothing: its letter goes on with the next.
    if (dropCap_ && Dialect == TXmlDialect::OfficeOpenXml && LocalXmlName(qualifiedName) == "p") {
        dropCap_ = false;
        if (!open_.empty()) {
            const unsigned char role = open_.back();
            open_.pop_back();
            textOpen_ -= role == kText ? 1 : 0;
            ignoredOpen_ -= role == kIgnored ? 1 : 0;
        }
        return;
    }
    unsigned char role = 0;
    if (!open_.empty()) {
        role = open_.back();
        open_.pop_back();
        textOpen_ -= role == kText ? 1 : 0;
        ignoredOpen_ -= role == kIgnored ? 1 : 0;
    }
    // A tab stop is no tabulation; in the page styles, only headers and
    // footers are text; a hidden paragraph ends nothing.
    const bool hidden = ignoredOpen_ > 0 || role == kIgnored ||
                        (PageStylesOnly && textOpen_ == 0 && role != kText);
    const std::string_view name(qualifiedName);
    if (role == kStream) {
        // A note's own text ends apart; the paragraph that holds it goes on.
        if (!StopRequested && OnChunk && !hidden && !pendingText_.empty()) {
            pendingText_.push_back('\n');
            DeliverChunk(name);
        }
        pendingText_ = std::move(heldText_.back());
        heldText_.pop_back();
        annotationsOpen_ -= name == "office:annotation" ? 1 : 0;
    } else if (!StopRequested && OnChunk && !hidden) {
        if (const char* suffix = FlushSuffix(name, Dialect)) {
            if (name == "text:s" && Dialect != TXmlDialect::OfficeOpenXml) {
                pendingText_.append(spaces_, ' ');
            } else if (*suffix != '\0') {
                pendingText_.push_back(*suffix);
            }
            DeliverChunk(name);
        }
    }
    // The paragraphs of a note, a comment or a frame are not the document's.
    if (!hidden && heldText_.empty() &&
        (Dialect == TXmlDialect::OfficeOpenXml
             ? LocalXmlName(name) == "p" || LocalXmlName(name) == "si"
             : name == "text:p" || name == "text:h")) {
        ++ParagraphsEnded;
    }
    if (StopRequested) {
        XML_StopParser(static_cast<XML_Parser>(reader_), XML_FALSE);
    }
}

void TLeggiXmlOooConSax::DoChunk() {
    if (OnChunk) {
        OnChunk(ElementName, ChunkText);
    }
}

}  // namespace quelvano
