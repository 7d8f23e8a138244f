// Collects the text of a document's XML part and delivers it in chunks, one
// whenever a paragraph-like element ends: an OpenDocument "content.xml", or a
// part of an Office Open XML document (a Word body, header or note, a sheet
// or its shared strings, a slide or its notes).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quelvano {

class TXmlParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which vocabulary the XML speaks.
enum class TXmlDialect {
    // Every character data is text.
    OpenDocument,
    // Only the text elements (w:t, a:t, t, v) hold text; tab stops, phonetic
    // guides, moved-away text and the shared-string numbers of cells do not.
    // Names are matched by their local part, whatever the prefix.
    OfficeOpenXml,
};

class TLeggiXmlOooConSax {
public:
    TXmlDialect Dialect = TXmlDialect::OpenDocument;

    virtual ~TLeggiXmlOooConSax() = default;

    // Receives the qualified name of the element that ended and the chunk; the
    // receiver may change the chunk text, which is dropped afterwards.
    std::function<void(const std::string& elementName, std::string& chunk)> OnChunk;

    // Set by the receiver to end the scan: no event is delivered after it.
    bool StopRequested = false;

    std::string ElementName;  // of the element whose end delivered the chunk
    std::string ChunkText;

    // Parses the XML document; throws TXmlParseError when it is not well formed
    // (a stop request is not an error).
    void Parse(std::string_view xml);

    // What the end of each delivering element appends to the chunk (one
    // character or none), or nullptr for an element whose end delivers nothing.
    static const char* FlushSuffix(std::string_view qualifiedName,
                                   TXmlDialect dialect = TXmlDialect::OpenDocument) noexcept;
    // Whether the element is a tabulation or a line break inside a paragraph
    // (either vocabulary).
    static bool IsInlineBreak(std::string_view qualifiedName) noexcept;

protected:
    virtual void DoChunk();

private:
    friend struct ExpatCallbacks;
    void CharacterData(const char* text, int length);
    void StartElement(const char* qualifiedName, const char** attributes);
    void EndElement(const char* qualifiedName);

    std::string pendingText_;
    // Office Open XML: what each open element contributes (kText, kIgnored),
    // and how many open elements are text and how many hide their content.
    std::vector<unsigned char> open_;
    int textOpen_ = 0;
    int ignoredOpen_ = 0;
    bool sharedStringCell_ = false;
    void* reader_ = nullptr;  // the expat parser while Parse runs
};

}  // namespace quelvano
