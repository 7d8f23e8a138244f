// PDF text through the outside converter "pdftotext", and what every way of
// getting a PDF document's text shares: how it ends, its deadline, its messages.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quelvano {

class TPipedChild;
class TReadableFile;

// Raised when a conversion cannot start for a reason of the moment on the
// program's side (no descriptor left for its pipes); the worker tries the
// document again a few times.
class TFileOpenError : public std::runtime_error {
public:
    explicit TFileOpenError(const std::string& path);
};

// The converter: the installation's "pdftotext_path" when a file exists there,
// else "PdfToText/pdftotext" in the program's folder, else empty.
std::string FindPdfToText();

// How an outside converter is run on a document: one argument vector, no
// shell. The document is its standard input, which "/dev/stdin" among the
// arguments names; the text comes on its standard output.
struct TConverterCommand {
    std::string Program;  // a path; empty: no converter
    std::vector<std::string> Arguments;
    // The exit codes by which it says that the document cannot be read (its
    // last message then is the reason).
    std::vector<int> DocumentErrors;
    // Words of a last message that say so whatever the exit code (a
    // converter that ends with 0 when it could read nothing).
    std::vector<std::string> DocumentErrorWords;
    // Its last message as the reason the user reads (null: as it is).
    std::string (*Reason)(const std::string& said) = nullptr;
    // The reason when there is no converter.
    std::string Missing;
    // The converter parts the cells of a table with tabulations: they become
    // line ends, so that a cell is a line as it is of every other kind (and
    // no phrase runs from one cell into the next).
    bool TabsEndLines = false;
    // Its lines are paragraphs and cells, which no phrase crosses: with blanks
    // folded their ends stay line ends (a page's lines, as pdftotext lays them
    // out, are blanks then, so that a wrapped phrase is found).
    bool LinesApart = false;
};

// "pdftotext -layout" on a document.
TConverterCommand PdfToTextCommand(const std::string& converter);

// The launcher that runs the outside converters confined: "quelvano-confine"
// in the PDF extractor's folder (the program's, or pdf_extractor_path's).
std::string ConverterLauncherPath();

// How a conversion ended.
enum class TConversionEnd {
    ceConverted,      // the converter ended by itself with its whole text
    ceDocumentError,  // the converter said the document cannot be read
    ceFailed,         // the moment's failure: no converter, a signal, a full disk...
    ceTimedOut,       // past "pdf_timeout"
    ceOutOfMemory,    // past "pdf_memory_limit"
    ceInterrupted,    // the run was interrupted
    ceStopped,        // the rest of the text was not wanted and was dropped
};

struct TPdfConversion {
    TConversionEnd End = TConversionEnd::ceFailed;
    // Why it failed, in a line: the converter's last message ("Command Line
    // Error: Incorrect password"), or why it could not run or end.
    std::string Reason;

    bool Converted() const { return End == TConversionEnd::ceConverted; }
};

// The end of what a converter says on its standard error: however much it
// prints (a hostile document can make it print without end), only the last
// 4 KiB or so are kept.
class TConverterMessages {
public:
    void Append(std::string_view piece);
    // The last non-empty line, recoded to UTF-8 and cut to 200 bytes: the
    // reason of an error line.
    std::string LastLine() const;
    // Whether the converter says it ran out of its address space (it aborts,
    // or cannot even load its libraries).
    bool OutOfMemory() const;
    // Whether poppler said, anywhere in what came, that a data file the text
    // needs could not be read (SaysPopplerDataMissing).
    bool PopplerDataMissing() const { return popplerDataMissing_; }
    std::size_t Size() const { return tail_.size(); }

private:
    std::string tail_;
    bool popplerDataMissing_ = false;
};

// One document's text as it comes, from whatever makes it.
class TPdfTextRun {
public:
    virtual ~TPdfTextRun() = default;
    // The next bytes of the text: their count, 0 at its end, -1 (errno set)
    // when the conversion broke off (the deadline, an interrupt).
    virtual ssize_t Read(char* into, std::size_t size) = 0;
    // Ends the conversion (at once when its text was not read to the end)
    // and says how it went.
    virtual TPdfConversion Finish() = 0;
};

// The document opened for a conversion: a regular file that could be opened,
// or none with the reason in failure (not the document's own outcome: a
// change of permissions leaves the cache key as it is).
std::unique_ptr<TReadableFile> OpenPdfDocument(const std::string& path, TPdfConversion& failure);
// When a conversion started now must be over ("pdf_timeout").
std::chrono::steady_clock::time_point PdfConversionDeadline();
// The address-space limit of a converter ("pdf_memory_limit"; 0: none).
std::uint64_t PdfMemoryLimit();
// poll() for at most until, and never longer than the stop flag's look.
int PollUntil(std::chrono::steady_clock::time_point until, pollfd* fds, nfds_t count);
// Reads what a child said on its standard error into messages, until it has
// no more for now; the descriptor is closed at its end.
void KeepChildMessages(TPipedChild& child, TConverterMessages& messages);
// Ends the child's process group (SIGTERM, SIGKILL after a short grace; at
// once with kill) and reaps it, keeping its last messages.
void EndChild(TPipedChild& child, TConverterMessages& messages, bool kill);

// One run of a converter ("pdftotext -layout", or another) on a document. The document is opened here
// and handed to the converter as its standard input, so only a regular file
// that could be opened is ever converted. The text comes back through a pipe
// as the converter writes it (no file of ours that a full disk could cut
// short), its messages through another of which only the end is kept. The
// converter runs in a process group of its own under an address-space limit
// ("pdf_memory_limit") and a deadline ("pdf_timeout"); past the deadline, on
// an interrupt (the stop flag) or when its text is not wanted any more, it is
// ended (SIGTERM, then SIGKILL after a short grace) with whatever it started.
class TConverterRun : public TPdfTextRun {
public:
    // stop: the run's interrupt, looked at while the converter is waited for.
    explicit TConverterRun(const std::atomic<bool>* stop = nullptr);
    ~TConverterRun();
    TConverterRun(const TConverterRun&) = delete;
    TConverterRun& operator=(const TConverterRun&) = delete;

    // False when the converter could not be started; Finish says why. Throws
    // TFileOpenError when no pipe can be made.
    bool Start(const std::string& documentPath, const TConverterCommand& command);
    // The same of a document opened already (kept open until Finish);
    // documentPath names it in errors.
    bool Start(const TReadableFile& document, const std::string& documentPath,
               const TConverterCommand& command);
    // pdftotext (FindPdfToText's answer; empty: none) on a PDF document.
    bool Start(const std::string& pdfPath, const std::string& converter) {
        return Start(pdfPath, PdfToTextCommand(converter));
    }
    ssize_t Read(char* into, std::size_t size) override;
    // Ends the converter (at once when its text was not read to the end),
    // waits for it and says how the conversion went.
    TPdfConversion Finish() override;

private:
    bool Stopped() const { return stop_ != nullptr && stop_->load(); }

    const std::atomic<bool>* stop_;
    std::unique_ptr<TPipedChild> child_;
    std::unique_ptr<TReadableFile> opened_;  // the document, when opened here
    const TReadableFile* document_ = nullptr;
    std::chrono::steady_clock::time_point deadline_;
    TConverterMessages messages_;
    TConverterCommand command_;
    bool textEnded_ = false;
    TConversionEnd brokenOff_ = TConversionEnd::ceConverted;  // why Read gave up, if it did
    bool finished_ = false;
    TPdfConversion result_;
};

}  // namespace quelvano
