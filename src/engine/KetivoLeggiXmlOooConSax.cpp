#include "KetivoLeggiXmlOooConSax.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace quelvano {

struct ExpatCallbacks {
    static void XMLCALL Characters(void* user, const XML_Char* text, int length) {
        static_cast<TLeggiXmlOooConSax*>(user)->CharacterData(text, length);
    }
    static void XMLCALL End(void* user, const XML_Char* name) {
        static_cast<TLeggiXmlOooConSax*>(user)->EndElement(name);
    }
};

namespace {

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

}  // namespace

const char* TLeggiXmlOooConSax::FlushSuffix(std::string_view name) noexcept {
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
    if (name.size() < 6 || name[0] != 't') {
        return nullptr;
    }
    for (const Flush& f : flushes) {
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
    XML_SetEndElementHandler(parser.get(), &ExpatCallbacks::End);
    reader_ = parser.get();
    struct ClearReader {
        void*& reader;
        ~ClearReader() { reader = nullptr; }
    } clearReader{reader_};

    // Fed in slices: expat takes int lengths, and a stop between slices is cheap.
    constexpr std::size_t kSlice = std::size_t{1} << 24;
    std::size_t offset = 0;
    do {
        const std::size_t length = std::min(kSlice, xml.size() - offset);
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

void TLeggiXmlOooConSax::CharacterData(const char* text, int length) {
    if (!StopRequested) {
        pendingText_.append(text, static_cast<std::size_t>(length));
    }
}

void TLeggiXmlOooConSax::EndElement(const char* qualifiedName) {
    if (!StopRequested && OnChunk) {
        const std::string_view name(qualifiedName);
        if (const char* suffix = FlushSuffix(name)) {
            if (*suffix != '\0') {
                pendingText_.push_back(*suffix);
            }
            ElementName.assign(name);
            ChunkText.swap(pendingText_);
            pendingText_.clear();
            DoChunk();
            ChunkText.clear();
        }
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
