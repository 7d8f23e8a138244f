// The ZIP + XML reader: the text of an OpenDocument file's content.xml, or of
// the text parts of an Office Open XML document, inflated piece by piece
// straight into the XML text reader and tested chunk by chunk.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CachedReading.h"
#include "DocumentReader.h"
#include "KetivoLeggiXmlOooConSax.h"
#include "KetivoZip.h"
#include "MatchPlace.h"
#include "SearchOutcome.h"
#include "TextMatcher.h"

namespace quelvano {

// Where the XML text reader was when it delivered a chunk.
struct TXmlPosition {
    std::uint64_t ParagraphsEnded = 0;
    std::uint64_t PagesBegun = 0;
    std::string TableName;
};

// One chunk of a part's text as the reader delivered it.
struct TXmlChunk {
    std::string Text;
    bool InlineBreak = false;  // a tabulation or line break inside a paragraph ended it
    bool SoftEnd = false;      // it ends inside a word (a link, a number, a field)
    TXmlPosition At;
    std::uint64_t Inflated = 0;  // bytes of the part inflated when it came
};

// A part's text as the reader delivered it, the whole part read: what a
// search of the part reads again from the text cache.
struct TXmlPartText {
    std::vector<TXmlChunk> Chunks;
    TXmlPosition AtEnd;  // where the reader was at the end of the part
    bool Sound = false;  // the part was read to its end (or sound and missing)
    bool Missing = false;  // a sound archive without the part
    std::uint64_t Inflated = 0;

    void WriteTo(TEntryWriter& out) const;
    // False when the bytes are not a part's text.
    bool ReadFrom(TEntryReader& in);
};

// One scan of XML text at a time.
class TXmlTextSearch {
public:
    // stop: the run's interrupt (may be null), looked at between pieces.
    TXmlTextSearch(TTextMatcher& matcher, const std::atomic<bool>* stop)
        : matcher_(matcher), stop_(stop) {}

    // Scans a whole XML text ("content.xml", or one part of an Office Open
    // XML document in that dialect): soFound, soNotFound or soFailed.
    TSearchOutcome SearchContent(std::string_view content, TXmlDialect dialect);
    // Scans one XML part of an open archive as it is inflated, in the same
    // way; partMissing tells a sound archive without that part. budget: the
    // bytes the document may still inflate, lowered by what this part takes;
    // a part declared larger than what is left fails.
    TSearchOutcome SearchZipPart(const TZipReader& archive, const std::string& part,
                                 TXmlDialect dialect, std::uint64_t& budget,
                                 bool* partMissing = nullptr);
    // The page headers and footers of an OpenDocument file, in its
    // styles.xml: only its master pages, which come last, are parsed. A sound
    // archive without the part, or a part without master pages, holds none:
    // not found.
    TSearchOutcome SearchPageStyles(const TZipReader& archive, std::uint64_t& budget);
    // Receives one chunk of text from the XML text reader.
    void Chunk(const std::string& elementName, std::string& chunk);
    // Searches a part's text as it was kept (Recording), as SearchZipPart
    // and SearchPageStyles searched it: the same outcome, place and words.
    TSearchOutcome SearchRecorded(const TXmlPartText& part, TXmlDialect dialect,
                                  std::uint64_t& budget);

    // When set, the parts scanned are read whole into it instead of being
    // searched (SearchZipPart and SearchPageStyles then only say whether the
    // part could be read: soNotFound, soFailed or soInterrupted).
    TXmlPartText* Recording = nullptr;
    // The most text recorded in all (TReaderCache::Room): past it the
    // recording stops and Overflowed says so (the document is then searched
    // as it is read, and not kept).
    std::uint64_t RecordingRoom = 0;
    bool Overflowed() const { return recorded_ > RecordingRoom; }

    // How the place of the text is named in what is scanned next: by
    // paragraph, or in OpenDocument by sheet (table:table), slide or page
    // (draw:page), as the reader counts them; or not at all.
    TPlaceKind PlaceKind = TPlaceKind::Paragraph;
    // Whether the place and the words of a match are kept (Found).
    bool KeepsPlace = true;
    // Where the text was found, once it was.
    const TFoundPlace& Found() const { return foundPlace_; }

private:
    void Begin(TLeggiXmlOooConSax* reader, TXmlDialect dialect);
    // Tests one chunk, unless the text was found already.
    void Deliver(bool inlineBreak, bool softEnd, std::string& chunk);
    // Where the reader is (or was, for a part's text kept).
    TXmlPosition Position() const;
    // The end of a part: kept when recording, then decided (End).
    TSearchOutcome EndOfPart(bool textEnded, bool missing, std::uint64_t inflated);
    // Decides what touched the end of the text (when the text did end, not
    // break off): found (also before a break), else not found when the text
    // ended, else failed.
    TSearchOutcome End(bool textEnded);
    bool Stopped() const { return stop_ != nullptr && stop_->load(); }
    // Keeps where the occurrence that decided lies; readerEnded: it was
    // decided by the end of the text.
    void Locate(bool readerEnded);

    TTextMatcher& matcher_;
    const std::atomic<bool>* stop_;
    std::string text_;
    // The last chunks as the document has them (letter case kept), the
    // latest at (chunks_ - 1) % 4: the snippet's source, ending where text_ does.
    std::array<std::string, 4> recent_;
    std::size_t chunks_ = 0;
    TFoundPlace foundPlace_;
    bool found_ = false;
    bool cut_ = false;      // something was cut from the start of text_
    bool softEnd_ = false;  // the last chunk did not end at a separator
    TXmlDialect dialect_ = TXmlDialect::OpenDocument;
    TLeggiXmlOooConSax* reader_ = nullptr;
    const TXmlPosition* replayedAt_ = nullptr;  // of the chunk kept that is searched
    std::uint64_t inflated_ = 0;  // of the part being read, so far
    std::uint64_t recorded_ = 0;  // bytes of text recorded, in all parts
};

// An OpenDocument file through its content.xml, then for a text document the
// page headers and footers of its styles.xml; a sound archive without either
// holds no text: not found.
TReadResult ReadOpenDocument(const TReadRequest& request);
// The text parts of a ".docx", ".xlsx" or ".pptx" document in turn, until one
// finds the text; soFailed when the archive, its main part or a part's XML
// cannot be read.
TReadResult ReadOfficeOpenXml(const TReadRequest& request);

}  // namespace quelvano
