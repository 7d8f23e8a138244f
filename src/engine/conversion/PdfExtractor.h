// PDF text from resident extractors ("quelvano-pdftext"): poppler in a process
// of its own, confined, started once and kept for the documents that follow,
// so that a document costs no process. Each document is handed over as the
// descriptor the program opened; its text comes back page by page.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PdfConversion.h"

namespace quelvano {

// The reason of a document whose extractor ended without finishing it (a
// crash on a hostile document).
inline constexpr const char* kExtractorBrokeOff = "il lettore di PDF si è interrotto";
// The reason of a document one of whose scanned pages took longer to be read
// than "ocr_page_timeout".
inline constexpr const char* kRecognitionTooLong = "lettura della scansione troppo lunga";

// Whether PDF documents go to the extractor ("pdf_converter" is not
// "pdftotext").
bool PdfExtractorWanted();
// The extractor: "pdf_extractor_path" when set, else "quelvano-pdftext" in the
// program's folder.
std::string PdfExtractorPath();
// The same, empty when there is no file there.
std::string FindPdfExtractor();

class TPdfExtractor;
class TReadableFile;

// One document through an extractor of the pool: one that waits is taken, or
// a new one is started; a healthy one goes back to the pool at the end, one
// that broke off (a crash, the deadline, an interrupt) is ended.
class TPdfExtractorRun : public TPdfTextRun {
public:
    explicit TPdfExtractorRun(const std::atomic<bool>* stop = nullptr);
    ~TPdfExtractorRun() override;
    TPdfExtractorRun(const TPdfExtractorRun&) = delete;
    TPdfExtractorRun& operator=(const TPdfExtractorRun&) = delete;

    enum class TStart {
        Started,
        DocumentFailed,  // the document cannot be opened: Finish says why
        NoExtractor,     // no extractor can be started: the caller uses the converter
    };
    // extractor: FindPdfExtractor's answer. Throws TFileOpenError when no
    // descriptor is left for the talk.
    TStart Start(const std::string& pdfPath, const std::string& extractor);
    // The same of a document opened already (kept open until Finish), from
    // its page firstPage on (from 1), read as reading says (kReadScans: by
    // an extractor that recognises the words of pages without text, as the
    // settings say; kReadImage: a picture).
    TStart Start(const TReadableFile& document, const std::string& extractor,
                 std::uint32_t firstPage = 1, unsigned char reading = 0);
    ssize_t Read(char* into, std::size_t size) override { return ReadUpTo(into, size, false); }
    // The same, but 0 at the end of the page being read too (which goes on
    // until its end: the rest of the page that holds a text, to be kept).
    ssize_t ReadPage(char* into, std::size_t size) { return ReadUpTo(into, size, true); }
    // The pages whose whole text Read has given, and how many bytes it gave
    // up to the end of the last of them.
    std::uint64_t PagesEnded() const { return pagesEnded_; }
    std::uint64_t BytesAtLastPageEnd() const { return givenAtPageEnd_; }
    // Of those, the pages without text but pictures that were not read
    // (kPageWithoutText), and those whose words were recognised.
    std::uint64_t PagesWithoutText() const { return pagesWithoutText_; }
    std::uint64_t PagesRecognised() const { return pagesRecognised_; }
    // After Finish: the extractor had made the whole text, and none of it was
    // dropped (found on the last page, what Read gave is the whole text).
    bool NothingDropped() const { return nothingDropped_; }
    // Tells the extractor to drop the rest when the text was not read to its end.
    TPdfConversion Finish() override;

private:
    bool Stopped() const { return stop_ != nullptr && stop_->load(); }
    // Hands the document over, under a new number, to a waiting extractor or
    // (fresh, or none waiting) to one started for it.
    TStart HandOver(bool fresh);
    // After a frame of another document, or the end of an extractor that had
    // waited, before any frame of this one: the extractor is ended and the
    // document handed to a fresh one. False when that is not to be, or failed.
    bool ReadAgainByAFreshOne();
    ssize_t ReadUpTo(char* into, std::size_t size, bool pageEndEnds);
    // Takes the next frame of the document: its text to be read, the end of
    // a page counted, or the end; false (errno set) when the talk broke off.
    bool TakeFrame();
    // Waits for the next frame; false when the talk broke off (brokenOff_ says why).
    bool NextFrame(char& kind, std::string_view& payload);
    void TakeEnd(std::string_view payload);
    TPdfConversion EndOfTalk();

    const std::atomic<bool>* stop_;
    std::unique_ptr<TReadableFile> opened_;  // the document, when opened here
    const TReadableFile* document_ = nullptr;
    std::string program_;
    std::vector<std::string> arguments_;
    std::uint32_t firstPage_ = 1;
    unsigned char reading_ = 0;
    int pageSeconds_ = 0;  // of a recognition, when scans are read
    std::uint64_t number_ = 0;  // of the document, in its frames
    bool framed_ = false;       // a frame of this document came
    bool foreign_ = false;      // a frame of another document came
    bool reused_ = false;       // the extractor had waited for documents
    bool closed_ = false;       // its output ended
    bool readAgain_ = false;
    std::unique_ptr<TPdfExtractor> extractor_;
    std::chrono::steady_clock::time_point deadline_;
    // The text frame being read out, where the frames were read: valid until
    // the next frame is asked for, which only happens once it is all given.
    std::string_view text_;
    std::size_t given_ = 0;
    std::uint64_t givenInAll_ = 0;
    std::uint64_t pagesEnded_ = 0;
    std::uint64_t givenAtPageEnd_ = 0;
    std::uint64_t pagesWithoutText_ = 0;
    std::uint64_t pagesRecognised_ = 0;
    bool ended_ = false;
    bool nothingDropped_ = false;
    TConversionEnd brokenOff_ = TConversionEnd::ceConverted;
    bool finished_ = false;
    TPdfConversion result_;
};

// Ends the extractors that wait for documents and forgets a failed start, so
// that the next document starts one at once (tests; the end of the program
// ends them too).
void EndWaitingPdfExtractors();
// How many extractors wait for documents.
std::size_t WaitingPdfExtractors();

}  // namespace quelvano
