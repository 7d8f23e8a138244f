// What the program and its resident PDF text extractors say to each other.
//
// Requests, program to extractor: one datagram each on a SOCK_SEQPACKET socket
// that is the extractor's standard input, one byte of kind and eight of the
// document's number (little endian), chosen by the program at random for each
// document it hands over.
//   "D" with one descriptor attached (SCM_RIGHTS): extract that document's
//       text; four more bytes (little endian) may name the page to begin at
//       (from 1: the pages before it were read by an earlier search), and one
//       more byte after them how it is read (kReadScans, kReadImage)
//   "S": drop the rest of that document, if it is the one being extracted
// The end of the socket ends the extractor.
//
// Answers, extractor to program: frames on its standard output, each one byte
// of kind, eight bytes of the number of the document it belongs to (0 for
// "ready"), four bytes of payload length (both little endian), the payload.
// A frame of another document than the one the program waits for is the mark
// of an extractor that is not ours any more (taken over by a hostile
// document): it is ended there.
//   'R' ready: confined, waiting for documents (sent once, at the start)
//   'T' text of the document, in the order of its pages, each page ended by a
//       form feed as "pdftotext -layout" writes it
//   'P' the end of a page: the text frames before it hold the whole page
//       (the form feed that ends a page is no sure sign: a page's own text
//       may hold one); its one byte of payload, when there is one, says what
//       the page was (kPageWithoutText, kPageRecognised)
//   'O' the recognition of a page's picture begins: it may take the page's
//       own deadline (a scanned page takes seconds)
//   'E' the end of the document: one byte of TExtractEnd, then the end of
//       what the reader said about it (at most kLongestMessages bytes)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelvano {

// How an extractor recognises the words of pages without text (OCR), as its
// arguments say ("--ocr=ita+eng --ocr-data=FOLDER --ocr-resolution=300
// --ocr-page-timeout=60"): Tesseract's languages, "+" between them, the
// folder of their data ("<language>.traineddata"), the dots per inch a page
// is drawn at and the longest recognition of one page in seconds (0: none).
struct TRecognitionSettings {
    std::string Languages;
    std::string DataFolder;
    int Resolution = 300;
    int PageSeconds = 60;
};
std::vector<std::string> RecognitionArguments(const TRecognitionSettings& settings);
// Takes one of those arguments into settings (a resolution within 50 to 1200,
// a timeout not below 0); false when it is none of them.
bool TakeRecognitionArgument(std::string_view argument, TRecognitionSettings& settings);

inline constexpr char kRequestDocument = 'D';
inline constexpr char kRequestStop = 'S';

inline constexpr char kFrameReady = 'R';
inline constexpr char kFrameText = 'T';
inline constexpr char kFramePageEnd = 'P';
inline constexpr char kFrameEnd = 'E';
inline constexpr char kFrameRecognising = 'O';

// How a document is read (the byte of a "D" request).
inline constexpr unsigned char kReadScans = 1;  // pages without text are recognised (OCR)
inline constexpr unsigned char kReadImage = 2;  // the document is a picture, not a PDF

// What a page was (the byte of a 'P' frame).
inline constexpr unsigned char kPageWithoutText = 1;  // no text, but pictures: not recognised
inline constexpr unsigned char kPageRecognised = 2;   // its text was recognised in its pictures

// The longest text frame, and the longest end frame's messages.
inline constexpr std::size_t kLongestTextFrame = std::size_t{1} << 16;
inline constexpr std::size_t kLongestMessages = 4096;

enum class TExtractEnd : char {
    Converted = 'C',       // the whole text was sent
    DocumentError = 'D',   // the document cannot be read (damaged, a password)
    Stopped = 'S',         // the rest was dropped on request
    OutOfMemory = 'M',     // the document needs more memory than allowed
    DataMissing = 'X',     // poppler could not read a data file the text needs (its
                           // character maps): the text sent lacks characters
    RecognitionTimedOut = 'T',  // a page's recognition took longer than its deadline
};

// Whether poppler's messages say that a data file the text needs (a character
// map of a Chinese, Japanese or Korean font) could not be found or opened:
// the text then lacks those characters, which is a failure of the moment
// (poppler-data missing, or not readable) and nothing to keep.
bool SaysPopplerDataMissing(std::string_view messages);
// The reason of such a document.
inline constexpr const char* kPopplerDataMissing =
    "mancano i dati di poppler per i caratteri di questo PDF (pacchetto poppler-data)";

// Sends a request about the document on the socket, with fd attached when it
// is not -1, the page to begin at when it is not the first and how it is
// read when that is said; false when the other side is gone.
bool SendRequest(int socket, char kind, std::uint64_t document, int fd,
                 std::uint32_t firstPage = 1, unsigned char reading = 0);

struct TRequest {
    char Kind = 0;  // 0: a datagram of no known shape
    std::uint64_t Document = 0;
    int Fd = -1;  // the descriptor that came with it (close-on-exec), or -1
    std::uint32_t FirstPage = 1;
    unsigned char Reading = 0;  // kReadScans, kReadImage
};
enum class TRequestRead { Taken, End, None };
// Receives the next request. End at the end of the socket, None when nothing
// waits (flags MSG_DONTWAIT).
TRequestRead ReceiveRequest(int socket, TRequest& request, int flags);

// Appends one frame of the document to out.
void AppendFrame(std::string& out, char kind, std::uint64_t document, std::string_view payload);

// Cuts the bytes of the extractor's standard output into frames. A frame of an
// unknown kind or longer than its kind allows breaks the talk: what sends it
// is not an extractor of ours any more.
class TFrameReader {
public:
    enum class TNext { Frame, NeedMore, Broken };

    void Feed(std::string_view bytes);
    // The next whole frame, when there is one: its kind, the document it
    // belongs to and its payload, which stays valid until the next call of
    // Feed or Next.
    TNext Next(char& kind, std::uint64_t& document, std::string_view& payload);
    // Bytes fed and not yet taken as frames.
    std::size_t Pending() const { return buffer_.size() - start_; }

private:
    std::string buffer_;
    std::size_t start_ = 0;
    bool broken_ = false;
};

}  // namespace quelvano
