/*
 * Runs expat over one XML part and turns its events into chunks of text for a receiver. Character
 * data gathers in pendingText_ until an element ends for which FlushSuffix returns a suffix; then
 * the text, with that suffix, goes through DoChunk to OnChunk. For Office Open XML, StartElement
 * and EndElement also keep a stack of roles that decides which character data counts as text.
 * Setting StopRequested ends the scan early without an error.
 */
#include "KetivoLeggiXmlOooConSax.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace quelvano {

// Expat calls plain functions, so these static ones recover the object from the user pointer that
// Parse registers and forward to its private handlers.
struct ExpatCallbacks {
    static void XMLCALL Characters(void* user, const XML_Char* text, int length) {
        static_cast<TLeggiXmlOooConSax*>(user)->CharacterData(text, length);
    }
    static void XMLCALL Start(void* user, const XML_Char* name, const XML_Char** attributes) {
        static_cast<TLeggiXmlOooConSax*>(user)->StartElement(name, attributes);
    }
    static void XMLCALL End(void* user, const XML_Char* name) {
        static_cast<TLeggiXmlOooConSax*>(user)->EndElement(name);
    }
};

namespace {

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

constexpr unsigned char kText = 1;
constexpr unsigned char kIgnored = 2;

// "w:p" and "a:p" both give "p"; a name without a colon comes back whole.
std::string_view LocalName(std::string_view name) noexcept {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Office Open XML: paragraphs (w:p, a:p), breaks, tabulations, shared strings
// and cells end a chunk.
const char* OfficeOpenXmlFlush(std::string_view local) noexcept {
    struct Flush {
        std::string_view Name;
        const char* Suffix;
    };
    static constexpr Flush flushes[] = {
        {"p", "\n"}, {"br", "\n"}, {"cr", "\n"}, {"tab", "\t"}, {"si", "\n"}, {"c", "\n"},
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
    const std::string_view local = LocalName(name);
    return local == "tab" || local == "line-break" || local == "br" || local == "cr";
}

const char* TLeggiXmlOooConSax::FlushSuffix(std::string_view name, TXmlDialect dialect) noexcept {
    if (dialect == TXmlDialect::OfficeOpenXml) {
        return OfficeOpenXmlFlush(LocalName(name));
    }
    // Headings are paragraphs: their end separates them from what follows.
    // Links, numbers and metadata fields are inline and add nothing.
    struct Flush {
        std::string_view Name;
        const char* Suffix;
    };
    static constexpr Flush flushes[] = {
        {"text:p", "\n"},   {"text:line-break", "\n"}, {"table:table-cell", "\n"},
        {"text:tab", "\t"}, {"text:s", " "},           {"text:h", "\n"},
        {"text:a", ""},     {"text:number", ""},       {"text:meta", ""},
    };
    // Quick refusal before the table: each name in it starts with 't' and has at least 6
    // characters, as "text:p" does. A new row that breaks either rule would never be reached
    // unless this test changes too.
    if (name.size() < 6 || name[0] != 't') {
        return nullptr;
    }
    for (const Flush& f : flushes) {
        // An empty suffix is not the same as nullptr: the end of "text:a" delivers the pending
        // text unchanged, while nullptr leaves it pending for a later element.
        if (f.Name == name) {
            return f.Suffix;
        }
    }
    return nullptr;
}

void TLeggiXmlOooConSax::Parse(std::string_view xml) {
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser) {
        throw std::bad_alloc();
    }
    XML_SetUserData(parser.get(), this);
    XML_SetCharacterDataHandler(parser.get(), &ExpatCallbacks::Characters);
    // Only Office Open XML needs start events; for OpenDocument the role stack stays empty and the
    // counters stay zero.
    if (Dialect == TXmlDialect::OfficeOpenXml) {
        XML_SetElementHandler(parser.get(), &ExpatCallbacks::Start, &ExpatCallbacks::End);
    } else {
        XML_SetEndElementHandler(parser.get(), &ExpatCallbacks::End);
    }
    // An earlier Parse may have stopped with elements still open, and their roles would upset the
    // counts of this document.
    open_.clear();
    textOpen_ = ignoredOpen_ = 0;
    sharedStringCell_ = false;
    reader_ = parser.get();
    // Declared after the parser, so it is destroyed before it: reader_ is null again by the time
    // the parser is freed, on a return or a throw alike.
    struct ClearReader {
        void*& reader;
        ~ClearReader() { reader = nullptr; }
    } clearReader{reader_};

    // Fed in slices: expat takes int lengths, and a stop between slices is cheap.
    constexpr std::size_t kSlice = std::size_t{1} << 24;
    std::size_t offset = 0;
    // The body runs once even for empty input, so that expat sees the final call and reports the
    // absence of a root element as an error.
    do {
        const std::size_t length = std::min(kSlice, xml.size() - offset);
        // Expat must be told which slice ends the document: 40 MiB goes in as 16, 16 and 8 MiB,
        // and only the third is last.
        const bool last = offset + length == xml.size();
        const XML_Status status =
            XML_Parse(parser.get(), xml.data() + offset, static_cast<int>(length), last);
        if (status == XML_STATUS_ERROR) {
            if (XML_GetErrorCode(parser.get()) == XML_ERROR_ABORTED) {
                return;  // stopped on request
            }
            throw TXmlParseError(XML_ErrorString(XML_GetErrorCode(parser.get())));
        }
        offset += length;
        if (StopRequested) {
            return;
        }
    } while (offset < xml.size());
}

void TLeggiXmlOooConSax::StartElement(const char* qualifiedName, const char** attributes) {
    const std::string_view local = LocalName(qualifiedName);
    unsigned char role = 0;
    // In a cell with t="s", the 5 in <v>5</v> is an index and is dropped; without that type the 5
    // is kept as text. Each new cell resets the flag.
    if (local == "c") {
        // A cell of type "s" holds the number of a shared string, not text.
        sharedStringCell_ = false;
        for (const char** a = attributes; a[0] != nullptr; a += 2) {
            if (std::string_view(a[0]) == "t") {
                sharedStringCell_ = std::string_view(a[1]) == "s";
            }
        }
    } else if (local == "t" || (local == "v" && !sharedStringCell_)) {
        role = kText;
    } else if (local == "tabs" || local == "tabLst" || local == "rPh" || local == "moveFrom" ||
               local == "delText" || local == "instrText") {
        // Tab stops, phonetic guides, text moved away or deleted, field codes.
        role = kIgnored;
    }
    // Elements with no role are pushed too, so that each end event pops the entry of its own
    // start.
    open_.push_back(role);
    textOpen_ += role == kText ? 1 : 0;
    ignoredOpen_ += role == kIgnored ? 1 : 0;
}

void TLeggiXmlOooConSax::CharacterData(const char* text, int length) {
    // An ignored ancestor outweighs a text element: a "t" inside "rPh" has both counters at 1, and
    // its characters are dropped.
    if (Dialect == TXmlDialect::OfficeOpenXml && (textOpen_ == 0 || ignoredOpen_ > 0)) {
        return;
    }
    if (!StopRequested) {
        pendingText_.append(text, static_cast<std::size_t>(length));
    }
}

void TLeggiXmlOooConSax::EndElement(const char* qualifiedName) {
    bool hidden = false;
    if (Dialect == TXmlDialect::OfficeOpenXml && !open_.empty()) {
        // The element's own role is removed before the test, so hidden depends on its ancestors
        // alone: a "w:tab" ending inside "w:tabs" is hidden and adds no tabulation.
        const unsigned char role = open_.back();
        open_.pop_back();
        textOpen_ -= role == kText ? 1 : 0;
        ignoredOpen_ -= role == kIgnored ? 1 : 0;
        hidden = ignoredOpen_ > 0;  // a tab stop is no tabulation
    }
    if (!StopRequested && OnChunk && !hidden) {
        const std::string_view name(qualifiedName);
        if (const char* suffix = FlushSuffix(name, Dialect)) {
            if (*suffix != '\0') {
                pendingText_.push_back(*suffix);
            }
            ElementName.assign(name);
            // The swap hands over the text without copying it and leaves the receiver free to
            // change ChunkText while pendingText_ starts empty.
            ChunkText.swap(pendingText_);
            pendingText_.clear();
            DoChunk();
            ChunkText.clear();
        }
    }
    // The receiver may have set the flag during DoChunk. Expat can still deliver an event after a
    // stop, which is why the handlers test the flag as well.
    if (StopRequested) {
        XML_StopParser(static_cast<XML_Parser>(reader_), XML_FALSE);
    }
}

// EndElement calls this only when OnChunk is set, so an override in a derived class also needs a
// receiver to be reached.
void TLeggiXmlOooConSax::DoChunk() {
    if (OnChunk) {
        OnChunk(ElementName, ChunkText);
    }
}

}  // namespace quelvano
