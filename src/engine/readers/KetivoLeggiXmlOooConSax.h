// Collects the text of a document's XML part and delivers it in chunks, one
// whenever a paragraph-like element ends: an OpenDocument "content.xml", or a
// part of an Office Open XML document (a Word body, header or note, a sheet
// or its shared strings, a slide or its notes).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <set>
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

struct TXmlMemoryBudget;

class TLeggiXmlOooConSax {
public:
    TXmlDialect Dialect = TXmlDialect::OpenDocument;

    // Receives the qualified name of the element that ended and the chunk; the
    // receiver may change the chunk text, which is dropped afterwards.
    std::function<void(const std::string& elementName, std::string& chunk)> OnChunk;

    // Set by the receiver to end the scan: no event is delivered after it.
    bool StopRequested = false;

    std::string ElementName;  // of the element whose end delivered the chunk
    std::string ChunkText;

    // Where the reader is: paragraphs ended so far (text:p and text:h; w:p
    // and a:p, and the shared strings of a workbook, si; not those of a note,
    // a comment, a frame or a text box), and in OpenDocument the name of the last
    // table begun (table:table, a sheet of a spreadsheet) and the pages begun (draw:page, a slide
    // of a presentation). The tables and pages are followed only when this is set before Begin.
    bool FollowsTablesAndPages = false;
    // OpenDocument's styles.xml: only the page headers and footers are text
    // (style:header, style:footer and their -left and -first variants). Set
    // before Begin.
    bool PageStylesOnly = false;
    std::uint64_t ParagraphsEnded = 0;
    std::uint64_t PagesBegun = 0;
    std::string TableName;

    TLeggiXmlOooConSax();
    virtual ~TLeggiXmlOooConSax();
    TLeggiXmlOooConSax(const TLeggiXmlOooConSax&) = delete;
    TLeggiXmlOooConSax& operator=(const TLeggiXmlOooConSax&) = delete;

    // Parses the XML document; throws TXmlParseError when it is not well formed
    // (a stop request is not an error).
    void Parse(std::string_view xml);
    // The same in pieces, as the document arrives: Begin, then Feed for each
    // piece, the last one with last set (it may be empty).
    void Begin();
    void Feed(std::string_view piece, bool last);

    // Text longer than this without a paragraph end is delivered in chunks of
    // this size, with an empty element name (a chunk that ends inside a word).
    static constexpr std::size_t kLongestChunk = std::size_t{1} << 20;
    // The parser's own memory (what it keeps of a tag or a name while it
    // arrives) is held below this; a document that needs more is not well formed
    // for this reader.
    static constexpr std::size_t kParserMemoryLimit = std::size_t{64} << 20;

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
    void StartOpenDocumentElement(const char* qualifiedName, const char** attributes);
    void EndElement(const char* qualifiedName);

    void DeliverChunk(std::string_view name);
    // Sets the text of the paragraph so far aside while a text of its own is
    // read; false when too many are set aside already.
    bool HoldParagraph();

    std::string pendingText_;
    // What each open element contributes (text, hidden text, a text of its
    // own), and how many open elements are text and how many hide their content.
    std::vector<unsigned char> open_;
    int textOpen_ = 0;
    int ignoredOpen_ = 0;
    int annotationsOpen_ = 0;
    bool sharedStringCell_ = false;
    bool inRun_ = false;      // inside a run of Office Open XML (w:r, a:r)
    bool runHidden_ = false;  // the run's text is hidden (w:vanish)
    bool dropCap_ = false;    // the paragraph is a drop cap (w:framePr w:dropCap)
    // The text of the paragraphs that hold a note, a comment or a frame
    // (innermost last), set aside while the note's own text is delivered.
    std::vector<std::string> heldText_;
    std::size_t spaces_ = 1;  // of the text:s being read
    // The automatic styles that hide their text (text:display="none"), and
    // the style being read.
    std::set<std::string, std::less<>> hiddenStyles_;
    std::string definingStyle_;
    void* reader_ = nullptr;  // the expat parser between Begin and the last Feed
    std::unique_ptr<TXmlMemoryBudget> budget_;
};

}  // namespace quelvano
