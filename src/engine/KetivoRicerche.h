// The per-file search object: turns the user's search text into search items
// and tests extracted document text against them, chunk by chunk.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "BytesFinder.h"
#include "KetivoLeggiXmlOooConSax.h"
#include "KetivoZip.h"
#include "SearchRecords.h"

namespace quelvano {

// soInterrupted: the run's interrupt ended the document's search before it
// was decided; it is neither found nor listed.
enum class TSearchOutcome { soFound, soNotFound, soFailed, soUnsupported, soInterrupted };

// A byte that may stand right before and after a whole-word match: the
// blank, ASCII punctuation and the control bytes from tabulation to carriage
// return (line ends separate words like blanks do).
bool IsWordSeparator(unsigned char c) noexcept;

class TRicerche : public TMatchOptions {
public:
    TRicerche();
    ~TRicerche();
    TRicerche(const TRicerche&) = delete;
    TRicerche& operator=(const TRicerche&) = delete;
    TRicerche(TRicerche&&) = default;
    TRicerche& operator=(TRicerche&&) = default;

    struct SearchItem {
        TBytesFinder Text;     // as prepared (upper-cased when case is ignored)
        TBytesFinder Recoded;  // Text after the UTF-8 round trip of plain-text lines
        bool Found = false;
    };

    // Builds the search items; the options (TMatchOptions) are set before.
    void PrepareSearchText(std::string_view searchText);
    void ClearFoundFlags();
    // Tests the accumulated text; recode is true for text read from plain-text
    // files, whose lines went through the UTF-8 round trip. For whole words,
    // the start of the text separates only when it is the start of the
    // document's text (nothing was cut from it), and its end only when the
    // last chunk ended at a line, a paragraph or the document's end; an
    // occurrence that touches an end that is no separator is decided once the
    // next chunk has come.
    bool MatchText(std::string_view text, bool recode, bool startSeparates = true,
                   bool endSeparates = true);
    // Shortens the accumulated text after a failed test, keeping just enough
    // of its end for an occurrence split across two chunks (with whole words,
    // also for one that touched the end, and the byte before it). Returns
    // whether anything was cut.
    bool KeepTail(std::string& text) const;
    // Upper-cases the ASCII letters of a chunk unless case is significant.
    void FoldCase(std::string& chunk) const;

    const std::vector<SearchItem>& SearchItems() const { return items_; }
    int LongestItem() const { return longestItem_; }
    bool WholeWordsActive() const { return wholeWordsActive_; }

    // Scans an extracted "content.xml" (or, with the Office Open XML dialect,
    // one part of such a document): soFound, soNotFound or soFailed.
    TSearchOutcome SearchOdfContent(std::string_view content,
                                    TXmlDialect dialect = TXmlDialect::OpenDocument);
    // Scans one XML part of an open archive as it is inflated, in the same
    // way; partMissing tells a sound archive without that part. budget: the
    // bytes the document may still inflate, lowered by what this part takes;
    // a part declared larger than what is left fails.
    TSearchOutcome SearchZipPart(const TZipReader& archive, const std::string& part,
                                 TXmlDialect dialect, std::uint64_t& budget,
                                 bool* partMissing = nullptr);
    // Scans the text parts of a ".docx", ".xlsx" or ".pptx" document in turn,
    // until one finds the text; soFailed when the archive, its main part or a
    // part's XML cannot be read.
    TSearchOutcome SearchOfficeOpenXml(const std::string& fileName);
    // Receives one chunk of OpenDocument text from the content reader.
    void OdfChunk(const std::string& elementName, std::string& chunk);

    // Searches one document, choosing how its text is read by its extension:
    // ".txt" line by line, ".pdf" converted by pdftotext and then read the same
    // way, OpenDocument files through their content.xml, Office Open XML
    // files through their text parts. Afterwards Outcome,
    // ErrorMessage and Title describe the result.
    void RicercaPerEstensione(const std::string& fileName);
    // The plain-text reader: every line (ended by LF, CR or CRLF) is tested
    // followed by a line feed, so that words of two lines never join.
    TSearchOutcome SearchTextFile(const std::string& fileName);
    // The same test on text held in memory: the same bytes give the same outcome.
    TSearchOutcome SearchTextBytes(std::string_view text);

    // The run's interrupt: looked at between pieces of a document and while
    // a converter is waited for, so that an interrupt ends any document
    // within a fraction of a second.
    const std::atomic<bool>* StopFlag = nullptr;

    std::string FileName;
    std::string Extension;  // lower-cased, dot included
    TSearchOutcome Outcome = TSearchOutcome::soNotFound;
    std::string ErrorMessage;
    std::string Title;  // no extraction reads a title, so it stays empty

private:
    void BeginXmlScan(TLeggiXmlOooConSax& reader, TXmlDialect dialect);
    // Decides what touched the end of the text (when the text did end, not
    // break off): found (also before a break), else not found when the text
    // ended, else failed.
    TSearchOutcome EndXmlScan(bool textEnded);
    bool Stopped() const { return StopFlag != nullptr && StopFlag->load(); }
    // A PDF document's text from the cache, or converted (and then kept).
    TSearchOutcome SearchPdf(const std::string& fileName, std::string& failureReason);
    // The line reader over any source of bytes; expected is the size to read
    // (0: until the source ends).
    TSearchOutcome SearchTextStream(const std::function<ssize_t(char*, std::size_t)>& read,
                                    std::uint64_t expected);

    std::vector<SearchItem> items_;
    int longestItem_ = 0;
    bool wholeWordsActive_ = false;

    std::string odfText_;
    bool odfFound_ = false;
    bool odfCut_ = false;      // something was cut from the start of odfText_
    bool odfSoftEnd_ = false;  // the last chunk did not end at a separator
    TXmlDialect odfDialect_ = TXmlDialect::OpenDocument;
    TLeggiXmlOooConSax* contentReader_ = nullptr;
};

}  // namespace quelvano
