#include "PdfExtractor.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "BuildPaths.h"
#include "InstallationSettings.h"
#include "KetivoRicerche.h"
#include "Office97.h"
#include "PdfBuilder.h"
#include "PdfExtractorProtocol.h"
#include "ScanReading.h"
#include "TestDir.h"
#include "TextCache.h"
#include "RunFoldersFixture.h"

namespace quelvano {
namespace {

constexpr auto Found = TSearchOutcome::soFound;
constexpr auto NotFound = TSearchOutcome::soNotFound;
constexpr auto Failed = TSearchOutcome::soFailed;

TEST(PdfExtractorFrames, AreCutWholeHoweverTheBytesArrive) {
    std::string stream;
    AppendFrame(stream, kFrameReady, 0, "");
    AppendFrame(stream, kFrameText, 0x0102030405060708u, "prima pagina\n\f");
    AppendFrame(stream, kFrameText, 0x0102030405060708u, std::string(kLongestTextFrame, 'x'));
    AppendFrame(stream, kFrameEnd, 0xFFFFFFFFFFFFFFFFu, "CSyntax Warning: niente\n");
    for (const std::size_t step : {std::size_t{1}, std::size_t{7}, stream.size()}) {
        TFrameReader reader;
        std::string kinds;
        std::vector<std::uint64_t> documents;
        std::size_t textBytes = 0;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            reader.Feed(std::string_view(stream).substr(at, step));
            char kind = 0;
            std::uint64_t document = 0;
            std::string_view payload;
            while (reader.Next(kind, document, payload) == TFrameReader::TNext::Frame) {
                kinds += kind;
                documents.push_back(document);
                textBytes += kind == kFrameText ? payload.size() : 0;
            }
        }
        EXPECT_EQ(kinds, "RTTE") << step;
        EXPECT_EQ(documents, (std::vector<std::uint64_t>{0, 0x0102030405060708u,
                                                         0x0102030405060708u,
                                                         0xFFFFFFFFFFFFFFFFu}))
            << step;
        EXPECT_EQ(textBytes, 14 + kLongestTextFrame) << step;
        EXPECT_EQ(reader.Pending(), 0u) << step;
    }
}

TEST(PdfExtractorFrames, AnythingElseBreaksTheTalk) {
    const auto header = [](char kind, std::uint32_t length) {
        std::string frame(1, kind);
        frame.append(8, '\1');  // the document
        for (int shift = 0; shift < 32; shift += 8) {
            frame.push_back(static_cast<char>((length >> shift) & 0xFF));
        }
        return frame;
    };
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"unknown kind", header('?', 1) + "x"},
        {"text too long", header(kFrameText, kLongestTextFrame + 1)},
        {"end without status", header(kFrameEnd, 0)},
        {"end too long", header(kFrameEnd, kLongestMessages + 2)},
        {"ready with a payload", header(kFrameReady, 1) + "x"},
        {"page end with two bytes", header(kFramePageEnd, 2) + "xx"},
        {"recognition with a payload", header(kFrameRecognising, 1) + "x"},
        {"length past 4 GiB", header(kFrameText, 0xFFFFFFFFu)},
    };
    for (const auto& c : cases) {
        TFrameReader reader;
        reader.Feed(c.Bytes);
        char kind = 0;
        std::uint64_t document = 0;
        std::string_view payload;
        EXPECT_EQ(reader.Next(kind, document, payload), TFrameReader::TNext::Broken) << c.Name;
        reader.Feed(header(kFrameText, 1) + "x");
        EXPECT_EQ(reader.Next(kind, document, payload), TFrameReader::TNext::Broken) << c.Name;
    }
}

TEST(PdfExtractorRequests, SayThePageAndTheReadingOnlyInTheirShapes) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    const auto received = [&](const std::string& datagram) {
        EXPECT_EQ(::send(pair[0], datagram.data(), datagram.size(), 0),
                  static_cast<ssize_t>(datagram.size()));
        TRequest request;
        EXPECT_EQ(ReceiveRequest(pair[1], request, 0), TRequestRead::Taken);
        return request;
    };
    const struct {
        std::uint32_t FirstPage;
        unsigned char Reading;
    } sent[] = {{1, 0}, {7, 0}, {1, kReadScans}, {3, kReadScans | kReadImage}};
    for (const auto& s : sent) {
        ASSERT_TRUE(SendRequest(pair[0], kRequestDocument, 42, -1, s.FirstPage, s.Reading));
        TRequest request;
        ASSERT_EQ(ReceiveRequest(pair[1], request, 0), TRequestRead::Taken);
        EXPECT_EQ(request.Kind, kRequestDocument);
        EXPECT_EQ(request.Document, 42u);
        EXPECT_EQ(request.FirstPage, s.FirstPage);
        EXPECT_EQ(request.Reading, s.Reading);
    }
    const std::string head = std::string(1, kRequestDocument) + std::string(8, '\1');
    EXPECT_EQ(received(head + std::string("\0\0\0\0", 4)).Kind, 0) << "page 0";
    EXPECT_EQ(received(head + std::string("\1\0\0\0\x08", 5)).Kind, 0) << "unknown reading";
    EXPECT_EQ(received(head + std::string("\1\0\0\0\1\0", 6)).Kind, 0) << "too long";
    EXPECT_EQ(received(std::string(1, kRequestStop) + std::string(8, '\1') + "\1\0\0\0").Kind, 0)
        << "a stop with a page";
    ::close(pair[0]);
    ::close(pair[1]);
}

// What the program asks the extractor for is what the extractor takes: the
// arguments of a reading of scans go there and back unchanged, out-of-range
// numbers bounded; anything else is no argument of theirs.
TEST(PdfExtractorRequests, RecognitionArgumentsGoThereAndBack) {
    const TRecognitionSettings sent{"ita+eng", "/usr/share/tessdata", 400, 7};
    TRecognitionSettings taken;
    for (const std::string& argument : RecognitionArguments(sent)) {
        EXPECT_TRUE(TakeRecognitionArgument(argument, taken)) << argument;
    }
    EXPECT_EQ(taken.Languages, sent.Languages);
    EXPECT_EQ(taken.DataFolder, sent.DataFolder);
    EXPECT_EQ(taken.Resolution, 400);
    EXPECT_EQ(taken.PageSeconds, 7);
    EXPECT_TRUE(TakeRecognitionArgument("--ocr-resolution=100000", taken));
    EXPECT_EQ(taken.Resolution, 1200);
    EXPECT_TRUE(TakeRecognitionArgument("--ocr-page-timeout=-5", taken));
    EXPECT_EQ(taken.PageSeconds, 0);
    for (const char* other : {"--probe", "--image", "documento.pdf", "--ocrx=ita", "--ocr"}) {
        EXPECT_FALSE(TakeRecognitionArgument(other, taken)) << other;
    }
}

// The reading of scans as the settings say: languages that are not plain
// names left out (Tesseract makes paths of them), the packages that are
// missing named, and another value of the settings another reading.
TEST(ScanReading, NamesItsLanguagesAndWhatIsMissing) {
    test::TestDir data;
    data.File("tessdata/ita.traineddata", "dati");
    TInstallationSettings settings;
    settings.Parse("ocr_languages = ita+../../etc/passwd+deu\nocr_data_path = " +
                   data.Path("tessdata") + "\n");
    SetInstallationSettings(settings);
    const TScanReading& partial = ScanReadingNow();
    EXPECT_EQ(partial.Settings.Languages, "ita+deu");
    EXPECT_NE(partial.Missing.find("(pacchetti tesseract-ocr-deu)"), std::string::npos)
        << partial.Missing;
    EXPECT_NE(std::find(partial.Arguments.begin(), partial.Arguments.end(), "--ocr=ita+deu"),
              partial.Arguments.end());
    EXPECT_NE(ScannedPdfReason(false).find(partial.Missing), std::string::npos);
    settings.Parse("ocr_languages = ita\n");
    SetInstallationSettings(settings);
    const TScanReading& whole = ScanReadingNow();
    EXPECT_EQ(whole.Missing, "");
    EXPECT_NE(whole.Marker, partial.Marker);
    EXPECT_EQ(ScannedPdfReason(false),
              std::string(kScannedPdf) + "; per leggerla: «Leggi le scansioni (OCR)», --ocr");
    SetInstallationSettings(TInstallationSettings());
}

class PdfExtraction : public test::RunFoldersFixture {
protected:
    void SetUp() override {
        RunFoldersFixture::SetUp();
        EndWaitingPdfExtractors();
        Use(test::kPdfExtractorProgram);
    }
    void TearDown() override {
        EndWaitingPdfExtractors();
        SetTextCache(nullptr);
        RunFoldersFixture::TearDown();
    }
    // The extractor (empty: the outside converter); moreSettings are further
    // lines of the installation settings.
    void Use(const std::string& extractor, const std::string& moreSettings = "") {
        SetInstallationSettings(Settings((extractor.empty() ? "pdf_converter = pdftotext\n"
                                                            : "pdf_extractor_path = " + extractor +
                                                                  "\n") +
                                         moreSettings));
    }
    // The converter a bash script, the extractor as given.
    void UseBoth(const std::string& extractor, const std::string& converterScript,
                 const std::string& moreSettings = "") {
        const std::string converter =
            docs_.File("bin/pdftotext", "#!/bin/bash\n" + converterScript);
        ::chmod(converter.c_str(), 0700);
        Use(extractor, "pdftotext_path = " + converter + "\n" + moreSettings);
    }
    TSearchOutcome Search(const std::string& file, const std::string& text,
                          const std::atomic<bool>* stop = nullptr, bool readScans = false) {
        TRicerche r;
        r.StopFlag = stop;
        r.ReadScans = readScans;
        r.PrepareSearchText(text);
        r.RicercaPerEstensione(file);
        lastError_ = r.ErrorMessage;
        lastPlace_ = r.Found.Place;
        lastSnippet_ = r.Found.Snippet;
        return r.Outcome;
    }
    // The whole text a run gives.
    static std::string TextOf(TPdfTextRun& run) {
        std::string text;
        char chunk[4096];
        ssize_t n;
        while ((n = run.Read(chunk, sizeof chunk)) > 0) {
            text.append(chunk, static_cast<std::size_t>(n));
        }
        return text;
    }
    // Whether a child of this process runs the program (the other tests,
    // run at the same time, start their own).
    static bool Running(const std::string& program) {
        const std::string self = "PPid:\t" + std::to_string(::getpid());
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            std::string first;
            std::getline(in, first, '\0');
            if (first != program) {
                continue;
            }
            std::ifstream status(entry.path() / "status");
            for (std::string line; std::getline(status, line);) {
                if (line == self) {
                    return true;
                }
            }
        }
        return false;
    }

    // Children of this process that ended and were not waited for.
    static int ZombieChildren() {
        int zombies = 0;
        const std::string self = std::to_string(::getpid());
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream in(entry.path() / "stat");
            std::string stat;
            std::getline(in, stat);
            // pid (name) state ppid ...
            const std::size_t close = stat.rfind(')');
            if (close == std::string::npos || close + 4 > stat.size()) {
                continue;
            }
            std::istringstream fields(stat.substr(close + 2));
            std::string state, parent;
            fields >> state >> parent;
            zombies += state == "Z" && parent == self ? 1 : 0;
        }
        return zombies;
    }

    // A search of a scan or a picture and what it must come to: the page of
    // the place when found, and words of the error line (which only a
    // failure has).
    struct TScanCase {
        const std::string& File;
        const char* Text;
        bool ReadScans;
        TSearchOutcome Outcome;
        std::uint64_t Page;
        std::string Reason;
    };
    void ExpectOutcomes(const std::vector<TScanCase>& cases) {
        for (const auto& c : cases) {
            const std::string name = c.File + ": " + c.Text + (c.ReadScans ? " (OCR)" : "");
            EXPECT_EQ(Search(c.File, c.Text, nullptr, c.ReadScans), c.Outcome) << name;
            if (c.Outcome == TSearchOutcome::soFound) {
                EXPECT_EQ(lastPlace_, (TMatchPlace{TPlaceKind::Page, c.Page, {}})) << name;
            }
            EXPECT_NE(lastError_.find(c.Reason), std::string::npos) << name << ": " << lastError_;
            EXPECT_EQ(lastError_.empty(), c.Outcome != TSearchOutcome::soFailed)
                << name << ": " << lastError_;
        }
    }

    std::string lastError_;
    TMatchPlace lastPlace_;
    TSnippet lastSnippet_;
};

TEST_F(PdfExtraction, TheTextIsTheConvertersByteForByte) {
    const std::string pdf = docs_.Path("pagine.pdf");
    test::WritePagedPdf(pdf, {{"Prima pagina", "  rientrata    con   spazi"},
                              {},
                              {"Terza (pagina) con \\\\ e parentesi", "ultima riga"}});
    TPdfExtractorRun extraction;
    ASSERT_EQ(extraction.Start(pdf, test::kPdfExtractorProgram), TPdfExtractorRun::TStart::Started);
    const std::string extracted = TextOf(extraction);
    EXPECT_EQ(extraction.Finish().End, TConversionEnd::ceConverted);
    TConverterRun conversion;
    ASSERT_TRUE(conversion.Start(pdf, FindPdfToText()));
    const std::string converted = TextOf(conversion);
    EXPECT_EQ(conversion.Finish().End, TConversionEnd::ceConverted);
    EXPECT_EQ(extracted, converted);
    EXPECT_EQ(std::count(extracted.begin(), extracted.end(), '\f'), 3);
}

// Every kind of document gives the same outcome and the same reason through
// the extractor as through the converter.
TEST_F(PdfExtraction, OutcomesAndReasonsAreTheConverters) {
    const std::string plain = docs_.Path("plain.pdf");
    test::WritePagedPdf(plain, {{"Offerta per la fornitura"}, {"alfa be", "ta gamma"}});
    const std::string locked = docs_.Path("protetto.pdf");
    const std::string ownerOnly = docs_.Path("solo proprietario.pdf");
    ASSERT_EQ(std::system(("qpdf --encrypt utente padrone 256 -- '" + plain + "' '" + locked +
                           "' && qpdf --encrypt '' padrone 256 --extract=n -- '" + plain + "' '" +
                           ownerOnly + "'")
                              .c_str()),
              0);
    const std::string fake = docs_.File("finto.pdf", "non un pdf, ma la fornitura\n");
    const std::string empty = docs_.File("vuoto.pdf", "");
    const std::string noPages = docs_.Path("senza pagine.pdf");
    test::WriteContentPdf(noPages, {});
    std::string cut;
    {
        std::ifstream in(plain, std::ios::binary);
        cut.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string truncated = docs_.File("troncato.pdf", cut.substr(0, cut.size() / 2));
    const struct {
        std::string File;
        const char* Text;
        TSearchOutcome Expected;
        std::string Reason;
    } cases[] = {
        {plain, "la fornitura", Found, ""},
        {plain, "gamma", Found, ""},
        {plain, "beta", NotFound, ""},
        {ownerOnly, "la fornitura", Found, ""},
        {locked, "la fornitura", Failed, "  (protetto da password)"},
        {fake, "la fornitura", Failed, "  (non è un file PDF)"},
        {empty, "x", Failed, "  (file vuoto)"},
        {noPages, "x", Failed,
         "  (PDF senza pagine)"},
        {truncated, "gamma", Failed, ""},
    };
    for (const bool extractor : {true, false}) {
        Use(extractor ? test::kPdfExtractorProgram : "");
        for (const auto& c : cases) {
            const TSearchOutcome outcome = Search(c.File, c.Text);
            const std::string why = "extractor " + std::to_string(extractor) + " " + c.File;
            EXPECT_EQ(outcome, c.Expected) << why;
            if (c.Expected == Failed && !c.Reason.empty()) {
                EXPECT_EQ(lastError_,
                          "Errore nell'apertura del file: \"" + c.File + "\"" + c.Reason)
                    << why;
            }
        }
    }
    // The truncated document's reason, whatever poppler says, is the same both ways.
    Use(test::kPdfExtractorProgram);
    Search(truncated, "gamma");
    const std::string extractorSays = lastError_;
    Use("");
    Search(truncated, "gamma");
    EXPECT_EQ(extractorSays, lastError_);
}

// Documents built wrong on purpose: whatever poppler makes of them, within the
// deadline, the extractor's outcome and reason are the converter's.
TEST_F(PdfExtraction, HostileDocumentsGetTheConvertersOutcome) {
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const auto page = [](const std::string& resources) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
               "/Resources << " +
               resources + " >> >>";
    };
    const std::string oneKid = "<< /Type /Pages /Kids [4 0 R] /Count 1 >>";
    const std::string text = "BT /F1 12 Tf 72 720 Td (ABC testo) Tj ET\n";
    const struct {
        const char* Name;
        std::vector<std::string> Objects;
        const char* Phrase;
    } cases[] = {
        {"loop in the pages tree",
         {catalog, "<< /Type /Pages /Kids [2 0 R 4 0 R] /Count 2 >>", font,
          page("/Font << /F1 3 0 R >>"), test::PdfStream(text)},
         "testo"},
        {"a form that draws itself",
         {catalog, oneKid, font, page("/Font << /F1 3 0 R >> /XObject << /X 6 0 R >>"),
          test::PdfStream(text + "/X Do\n"),
          test::PdfStream("/X Do BT /F1 12 Tf 72 700 Td (dentro) Tj ET\n",
                          "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font "
                          "<< /F1 3 0 R >> /XObject << /X 6 0 R >> >>")},
         "dentro"},
        {"glyph names without a Unicode map",
         {catalog, oneKid,
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
          "/Differences [65 /g1 /g2 /g3] >> >>",
          page("/Font << /F1 3 0 R >>"), test::PdfStream(text)},
         "ABC"},
        {"a Type 3 font",
         {catalog, oneKid,
          "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
          "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
          "/FirstChar 97 /LastChar 97 /Widths [1000] >>",
          page("/Font << /F1 3 0 R >>"), test::PdfStream("BT /F1 12 Tf 72 720 Td (aaa) Tj ET\n"),
          test::PdfStream("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f\n")},
         "aaa"},
        {"a catalog that is not one", {"<< /Type /Pages >>", oneKid, font}, "x"},
    };
    for (const auto& c : cases) {
        const std::string pdf = docs_.Path("ostile.pdf");
        test::WriteRawPdf(pdf, c.Objects);
        std::string outcomes[2];
        for (const bool extractor : {true, false}) {
            Use(extractor ? test::kPdfExtractorProgram : "", "pdf_timeout = 20\n");
            const auto start = std::chrono::steady_clock::now();
            const TSearchOutcome outcome = Search(pdf, c.Phrase);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.Name;
            outcomes[extractor ? 0 : 1] = std::to_string(static_cast<int>(outcome)) + lastError_;
        }
        EXPECT_EQ(outcomes[0], outcomes[1]) << c.Name;
    }
}

TEST_F(PdfExtraction, StopsAtThePageThatMatchesAndServesTheNextDocument) {
    std::vector<std::vector<std::string>> pages(400, {"una pagina come le altre, piena di parole"});
    pages[2].push_back("il bersaglio");
    const std::string pdf = docs_.Path("lungo.pdf");
    test::WritePagedPdf(pdf, pages);
    EXPECT_EQ(Search(pdf, "bersaglio"), Found);
    EXPECT_EQ(lastPlace_, (TMatchPlace{TPlaceKind::Page, 3, {}}));
    // The words before it, also those of the page before.
    EXPECT_EQ(lastSnippet_.Text,
              "una pagina come le altre, piena di parole una pagina come le altre, piena di "
              "parole il bersaglio");
    EXPECT_EQ(lastSnippet_.Occurrence(), "bersaglio");
    EXPECT_EQ(Search(pdf, "PAGINA COME"), Found);
    EXPECT_EQ(lastPlace_.Number, 1u);
    EXPECT_EQ(Search(pdf, "nessuna"), NotFound);
    EXPECT_EQ(WaitingPdfExtractors(), 1u);  // one extractor served all three

    // Asked to drop the rest after the first page, the extractor does.
    TPdfExtractorRun extraction;
    ASSERT_EQ(extraction.Start(pdf, test::kPdfExtractorProgram), TPdfExtractorRun::TStart::Started);
    char chunk[256];
    ASSERT_GT(extraction.Read(chunk, sizeof chunk), 0);
    EXPECT_EQ(extraction.Finish().End, TConversionEnd::ceStopped);
    EXPECT_EQ(WaitingPdfExtractors(), 1u);
    EXPECT_EQ(Search(docs_.Path("lungo.pdf"), "bersaglio"), Found);
}

TEST_F(PdfExtraction, TheCacheKeepsOneEntryPerConverterAndWholePagesOnly) {
    test::TestDir cacheFolder;
    SetTextCache(std::make_unique<TTextCache>(cacheFolder.Path("cache"), 1 << 24));
    const auto entries = [] { return CurrentTextCache()->EntryCount(); };
    const std::string pdf = docs_.Path("due pagine.pdf");
    test::WritePagedPdf(pdf, {{"prima"}, {"seconda"}});
    EXPECT_EQ(Search(pdf, "assente"), NotFound);
    EXPECT_EQ(entries(), 1u);
    Use("");
    EXPECT_EQ(Search(pdf, "seconda"), Found);  // the converter's own entry
    EXPECT_EQ(entries(), 2u);
    EXPECT_EQ(lastPlace_.Number, 2u);
    // From the cache, the page is known the same way.
    Use(test::kPdfExtractorProgram);
    EndWaitingPdfExtractors();
    EXPECT_EQ(Search(pdf, "seconda"), Found);
    EXPECT_EQ(lastPlace_.Number, 2u);
    EXPECT_EQ(WaitingPdfExtractors(), 0u);  // no extractor was needed
}

// Found on a page, the pages up to it are kept as the beginning of the text; a
// later search reads them first, and the extractor goes on from the page after
// them only when the text is not there, the entry growing as it reads.
TEST_F(PdfExtraction, TheCacheKeepsThePagesReadUpToTheText) {
    const std::string pdf = docs_.Path("quattro pagine.pdf");
    test::WritePagedPdf(pdf, {{"prima pagina"}, {"seconda pagina"}, {"terza pagina"},
                              {"quarta pagina"}});
    // The whole text, page by page, as the extractor makes it.
    std::string whole;
    {
        TPdfExtractorRun run;
        ASSERT_EQ(run.Start(pdf, test::kPdfExtractorProgram), TPdfExtractorRun::TStart::Started);
        char chunk[4096];
        for (ssize_t n; (n = run.Read(chunk, sizeof chunk)) > 0;) {
            whole.append(chunk, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(run.Finish().End, TConversionEnd::ceConverted);
        EXPECT_EQ(run.PagesEnded(), 4u);
        EXPECT_EQ(run.BytesAtLastPageEnd(), whole.size());
    }
    const auto pagesOf = [&whole](int count) {
        std::size_t end = 0;
        for (int i = 0; i < count; ++i) {
            end = whole.find('\f', end) + 1;
        }
        return whole.substr(0, end);
    };
    // From a later page on, the extractor gives the rest of the same text.
    {
        test::TestDir none;
        const TReadableFile file(pdf);
        TPdfExtractorRun run;
        ASSERT_EQ(run.Start(file, test::kPdfExtractorProgram, 3), TPdfExtractorRun::TStart::Started);
        std::string rest;
        char chunk[4096];
        for (ssize_t n; (n = run.Read(chunk, sizeof chunk)) > 0;) {
            rest.append(chunk, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(run.Finish().End, TConversionEnd::ceConverted);
        EXPECT_EQ(rest, whole.substr(pagesOf(2).size()));
    }

    // The words around each text as a search without the cache shows them
    // (the extractor stopping at the page that holds it).
    std::map<std::string, TSnippet> shown;
    for (const char* text : {"prima", "seconda", "terza", "quarta"}) {
        EXPECT_EQ(Search(pdf, text), Found);
        shown[text] = lastSnippet_;
    }

    test::TestDir cacheFolder;
    SetTextCache(std::make_unique<TTextCache>(cacheFolder.Path("cache"), 1 << 24));
    const TTextCacheKey key = *TextCacheKeyFor(pdf, test::kPdfExtractorProgram);
    const auto entry = [&key] { return CurrentTextCache()->Find(key); };
    const struct {
        const char* Text;
        TSearchOutcome Outcome;
        std::uint64_t Page;         // of the place
        std::uint64_t PagesKept;    // 0: the whole text
        bool ExtractorNeeded;
    } steps[] = {
        {"seconda", Found, 2, 2, true},
        {"prima", Found, 1, 2, false},    // from the pages kept
        {"seconda", Found, 2, 2, false},
        {"terza", Found, 3, 3, true},     // page 3 made now, and kept
        {"assente", NotFound, 0, 0, true},  // page 4 too: the whole text
        {"quarta", Found, 4, 0, false},
    };
    for (const auto& step : steps) {
        EndWaitingPdfExtractors();
        EXPECT_EQ(Search(pdf, step.Text), step.Outcome) << step.Text;
        if (step.Page != 0) {
            EXPECT_EQ(lastPlace_, (TMatchPlace{TPlaceKind::Page, step.Page, {}})) << step.Text;
            const TSnippet& before = shown[step.Text];
            EXPECT_EQ(lastSnippet_, before)
                << step.Text << ": \"" << lastSnippet_.Text << "\" " << lastSnippet_.CutBefore
                << lastSnippet_.CutAfter << " / \"" << before.Text << "\" " << before.CutBefore
                << before.CutAfter;
        }
        EXPECT_EQ(WaitingPdfExtractors(), step.ExtractorNeeded ? 1u : 0u) << step.Text;
        const std::optional<TCachedText> kept = entry();
        ASSERT_TRUE(kept) << step.Text;
        EXPECT_EQ(kept->Pages, step.PagesKept) << step.Text;
        EXPECT_EQ(kept->Text, step.PagesKept == 0 ? whole : pagesOf(static_cast<int>(step.PagesKept)))
            << step.Text;
    }
}

TEST_F(PdfExtraction, AnExtractorThatBreaksOffFailsItsDocumentAlone) {
    const struct {
        const char* Document;
        const char* Reason;
    } cases[] = {
        {"crash dopo un po' di testo", "  (il lettore di PDF si è interrotto)"},
        {"garbage", "  (il lettore di PDF si è interrotto)"},
        {"oom", "  (memoria insufficiente)"},
        {"hang", "  (conversione troppo lunga)"},
    };
    Use(test::kFakePdfExtractor, "pdf_timeout = 1\n");
    const std::string good = docs_.File("buono.pdf", "un testo qualunque");
    for (const auto& c : cases) {
        const std::string pdf = docs_.File("x.pdf", c.Document);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Search(pdf, "assente"), Failed) << c.Document;
        EXPECT_EQ(lastError_, "Errore nell'apertura del file: \"" + pdf + "\"" + c.Reason)
            << c.Document;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        // The next document gets a fresh extractor.
        EXPECT_EQ(Search(good, "qualunque"), Found) << c.Document;
        EXPECT_EQ(WaitingPdfExtractors(), 1u) << c.Document;
    }
    EndWaitingPdfExtractors();
    EXPECT_FALSE(Running(test::kFakePdfExtractor));
}

// An extractor that sends the frames of a document it was not handed (one
// taken over by a hostile document) is ended at its first such frame: the
// next document is read by a fresh one, and nothing it made up is found or
// kept.
TEST_F(PdfExtraction, FramesOfAnotherDocumentEndTheExtractor) {
    test::TestDir cacheFolder;
    SetTextCache(std::make_unique<TTextCache>(cacheFolder.Path("cache"), 1 << 24));
    Use(test::kFakePdfExtractor);
    const std::string hostile = docs_.File("ostile.pdf", "extra e poi altro");
    const std::string good = docs_.File("buono.pdf", "un testo qualunque");
    EXPECT_EQ(Search(hostile, "poi altro"), Found);
    EXPECT_EQ(Search(good, "inventato"), NotFound) << lastError_;
    EXPECT_EQ(lastError_, "");
    EXPECT_EQ(Search(good, "qualunque"), Found);  // from the cache: what the document holds
    EXPECT_EQ(WaitingPdfExtractors(), 1u);  // the fresh one; the other was ended
}

// The outside converters run confined by the launcher beside the extractor:
// they read the document and write nothing; without it they do not run.
TEST_F(PdfExtraction, OutsideConvertersRunConfined) {
    const std::string extractor = std::string("pdf_extractor_path = ") + test::kPdfExtractorProgram;
    const auto confined = [&](const std::string& more) {
        TInstallationSettings settings;  // converter_confinement as installed: on
        settings.Parse("pdf_converter = pdftotext\n" + more);
        SetInstallationSettings(settings);
    };
    confined(extractor + "\n");
    const std::string pdf = docs_.Path("lettera.pdf");
    test::WriteTextPdf(pdf, {"la fornitura di carta"});
    EXPECT_EQ(Search(pdf, "fornitura di carta"), Found) << lastError_;
    const std::string data = std::string(test::kTestDataFolder) + "/office97/";
    if (!Office97Command(".doc").Program.empty() && !Office97Command(".xls").Program.empty()) {
        // With their own settings (the code page of /etc/catdocrc): accents read right.
        EXPECT_EQ(Search(data + "lettera.doc", "arriverà entro venerdì"), Found) << lastError_;
        EXPECT_EQ(Search(data + "listino.xls", "Cartiera di Città di Castello"), Found)
            << lastError_;
    }
    // A converter that would write a file cannot.
    const std::string written = docs_.Path("scritto");
    const std::string script = docs_.File(
        "bin/scrive", "#!/bin/bash\necho x > '" + written + "'\necho 'testo del convertitore'\n");
    ::chmod(script.c_str(), 0700);
    confined(extractor + "\npdftotext_path = " + script + "\n");
    EXPECT_EQ(Search(pdf, "testo del convertitore"), Found) << lastError_;
    EXPECT_FALSE(std::filesystem::exists(written));
    // Without the program that confines it, no converter runs.
    confined("pdf_extractor_path = " + docs_.Path("nessuno") + "\n");
    EXPECT_EQ(Search(pdf, "fornitura"), Failed);
    EXPECT_NE(lastError_.find("(impossibile confinare /usr/bin/pdftotext: " +
                              docs_.Path("quelvano-confine") + " non trovato)"),
              std::string::npos)
        << lastError_;
}

// An extractor taken from those waiting that ends before a word of the next
// document ended for no fault of that document: a fresh one reads it.
TEST_F(PdfExtraction, ADocumentWhoseExtractorWasGoneIsReadAgain) {
    Use(test::kFakePdfExtractor);
    const std::string last = docs_.File("ultimo.pdf", "lastly un testo");
    const std::string good = docs_.File("buono.pdf", "un testo qualunque");
    EXPECT_EQ(Search(last, "testo"), Found);
    EXPECT_EQ(WaitingPdfExtractors(), 1u);
    EXPECT_EQ(Search(good, "qualunque"), Found) << lastError_;
    EXPECT_EQ(lastError_, "");
    // A document that breaks a fresh extractor is still listed as its own fault.
    const std::string crash = docs_.File("rotto.pdf", "crash");
    EXPECT_EQ(Search(crash, "assente"), Failed);
}

TEST_F(PdfExtraction, WithoutAWorkingExtractorTheConverterReads) {
    const std::string pdf = docs_.File("x.pdf", "needs the converter");
    const std::string broken = docs_.File("bin/rotto", "#!/bin/sh\necho 'libreria mancante' >&2\n");
    ::chmod(broken.c_str(), 0700);
    const struct {
        std::string Extractor;
        const char* Name;
    } cases[] = {
        {docs_.Path("bin/nessuno"), "no file"},
        {broken, "ends before it is ready"},
    };
    for (const auto& c : cases) {
        EndWaitingPdfExtractors();
        UseBoth(c.Extractor, "echo 'testo dal convertitore'\n");
        EXPECT_EQ(Search(pdf, "dal convertitore"), Found) << c.Name;
    }
    // An extractor that could not read poppler's data for the document's
    // characters hands nothing to the converter, which would read the same
    // hostile bytes unconfined: the document could not be read, this time.
    EndWaitingPdfExtractors();
    UseBoth(test::kFakePdfExtractor, "echo 'testo dal convertitore'\n");
    EXPECT_EQ(Search(pdf, "dal convertitore"), Failed);
    EXPECT_EQ(lastError_, "Errore nell'apertura del file: \"" + pdf + "\"  (" +
                              kPopplerDataMissing + ")");
    // pdf_converter = pdftotext: the extractor is not even started.
    EndWaitingPdfExtractors();
    UseBoth(test::kFakePdfExtractor, "echo 'testo dal convertitore'\n",
            "pdf_converter = pdftotext\n");
    EXPECT_EQ(Search(docs_.File("y.pdf", "testo dell'estrattore"), "estrattore"), NotFound);
    EXPECT_EQ(WaitingPdfExtractors(), 0u);
}

// Characters of Chinese, Japanese and Korean fonts that the document does not
// embed are found through poppler's data files, which the confined extractor
// reads; the text is kept in the cache like any other.
TEST_F(PdfExtraction, ReadsTheCharacterMapsOfPoppler) {
    test::TestDir cacheFolder;
    SetTextCache(std::make_unique<TTextCache>(cacheFolder.Path("cache"), 1 << 24));
    const std::string pdf = docs_.Path("giapponese.pdf");
    test::WriteRawPdf(
        pdf, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
              "<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /UniJIS-UCS2-H "
              "/DescendantFonts [6 0 R] >>",
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources "
              "<< /Font << /F1 3 0 R >> >> >>",
              test::PdfStream("BT /F1 12 Tf 72 720 Td <30533093306B3061306F> Tj ET\n"),
              "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho /CIDSystemInfo "
              "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R >>",
              "<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 4 /FontBBox [0 0 1000 1000] "
              "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>"});
    EXPECT_EQ(Search(pdf, "こんにちは"), Found) << lastError_;
    EXPECT_EQ(Search(pdf, "assente"), NotFound) << lastError_;
    EndWaitingPdfExtractors();
    EXPECT_EQ(Search(pdf, "こんにちは"), Found);  // from the cache
    EXPECT_EQ(WaitingPdfExtractors(), 0u);
}

// An extractor serves the documents of any thread: the end of the thread that
// started it (a worker that finished its document) ends neither the extractor
// nor the document another thread is reading through it, and an extractor
// that ends is reaped, never left a zombie.
TEST_F(PdfExtraction, AnExtractorOutlivesTheThreadThatStartedIt) {
    const std::string small = docs_.Path("piccolo.pdf");
    test::WriteTextPdf(small, {"poche parole"});
    std::vector<std::vector<std::string>> pages(
        300, std::vector<std::string>(40, "una riga lunga di una pagina come tante altre"));
    pages.back().push_back("ultima pagina");
    const std::string large = docs_.Path("grande.pdf");
    test::WritePagedPdf(large, pages);

    std::promise<void> release;
    std::promise<TSearchOutcome> served;
    std::thread starter([&] {
        served.set_value(Search(small, "parole"));
        release.get_future().wait();
    });
    ASSERT_EQ(served.get_future().get(), Found);
    ASSERT_EQ(WaitingPdfExtractors(), 1u);

    // This thread takes the extractor over and reads a first piece; the rest
    // waits in the extractor, which cannot write more than the pipe holds.
    TPdfExtractorRun run;
    ASSERT_EQ(run.Start(large, test::kPdfExtractorProgram), TPdfExtractorRun::TStart::Started);
    EXPECT_EQ(WaitingPdfExtractors(), 0u);
    char chunk[256];
    ASSERT_GT(run.Read(chunk, sizeof chunk), 0);
    release.set_value();
    starter.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string rest = TextOf(run);
    EXPECT_NE(rest.find("ultima pagina"), std::string::npos) << rest.size();
    EXPECT_EQ(run.Finish().End, TConversionEnd::ceConverted);
    EXPECT_EQ(WaitingPdfExtractors(), 1u);
    EXPECT_EQ(Search(small, "poche"), Found);
    EXPECT_EQ(ZombieChildren(), 0);
}

// Neither found nor listed, and no waiting for the extractor or the converter.
TEST_F(PdfExtraction, AnInterruptEndsAnExtractionOrAConversionAtOnce) {
    const struct {
        std::string Extractor;  // empty: the converter
        const char* Converter;
        const char* Document;
    } cases[] = {
        {test::kFakePdfExtractor, "", "hang"},
        {"", "sleep 30\n", "%PDF"},
    };
    for (const auto& c : cases) {
        UseBoth(c.Extractor, c.Converter);
        const std::string pdf = docs_.File("x.pdf", c.Document);
        std::atomic<bool> stop{false};
        std::thread interrupt([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Search(pdf, "testo", &stop), TSearchOutcome::soInterrupted) << c.Document;
        interrupt.join();
        EXPECT_EQ(lastError_, "") << c.Document;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(WaitingPdfExtractors(), 0u);
    }
}

// Pages that are pictures without text (scans): without OCR a document not
// found there is listed with the reason, unless the text was on another
// page; with it their words are searched as the page's text, the place being
// the page.
TEST_F(PdfExtraction, ScannedPagesAreSaidUnreadOrTheirWordsRead) {
    const std::vector<std::vector<std::string>> pages{{"Il contratto di fornitura"},
                                                     {"scade il trenta giugno"}};
    const std::string scan = docs_.Path("scansione.pdf");
    test::WriteScannedPdf(scan, pages);
    const std::string mixed = docs_.Path("misto.pdf");
    test::WriteScannedPdf(mixed, pages, {1});  // page 1 text, page 2 a scan
    const std::string blank = docs_.Path("vuoto.pdf");
    test::WriteContentPdf(blank, {""});
    const std::string logo = docs_.Path("logo.pdf");
    test::WritePicturePdf(logo, 0.2);  // 4 % of the page: no scan
    const std::string photo = docs_.Path("foto.pdf");
    test::WritePicturePdf(photo, 1.0);  // a page-wide picture without words
    const std::string broken = docs_.Path("illeggibile.pdf");
    test::WritePicturePdf(broken, 1.0, "NessunFiltroDecode");
    // 200 inches square: 3.6 billion pixels at 300 dpi, drawn at fewer.
    const std::string huge = docs_.Path("enorme.pdf");
    test::WritePicturePdf(huge, 1.0, "", 14400);
    // Without OCR the reason says how to turn it on; with it, that the
    // pictures could not be read.
    const std::string unread = "(" + ScannedPdfReason(false) + ")";
    ASSERT_NE(unread.find("«Leggi le scansioni (OCR)», --ocr"), std::string::npos) << unread;
    const std::string undrawn = "(" + ScannedPdfReason(true) + ")";
    ExpectOutcomes({
        {scan, "contratto di fornitura", false, Failed, 0, unread},
        {mixed, "contratto di fornitura", false, Found, 1, ""},
        {mixed, "trenta giugno", false, Failed, 0, unread},
        {blank, "contratto", false, NotFound, 0, ""},
        {logo, "contratto", false, NotFound, 0, ""},
        {photo, "contratto", false, Failed, 0, unread},
        {scan, "contratto di fornitura", true, Found, 1, ""},
        {scan, "trenta giugno", true, Found, 2, ""},
        {scan, "assente", true, NotFound, 0, ""},
        {mixed, "trenta giugno", true, Found, 2, ""},
        {photo, "contratto", true, NotFound, 0, ""},
        {broken, "contratto", true, Failed, 0, undrawn},
        {huge, "contratto", true, NotFound, 0, ""},
    });
}

// The words recognised are kept apart from the document's own text: a search
// without OCR never takes them for it, a search with OCR recognises nothing
// again, and a text without scans serves both.
TEST_F(PdfExtraction, TheCacheKeepsTheRecognisedWordsUnderAKeyOfTheirOwn) {
    const std::string scan = docs_.Path("scansione.pdf");
    test::WriteScannedPdf(scan, {{"Il contratto di fornitura"}, {"scade il trenta giugno"}});
    const std::string text = docs_.Path("testo.pdf");
    test::WritePagedPdf(text, {{"prima pagina"}, {"seconda pagina"}, {"terza pagina"}});
    test::TestDir cacheFolder;
    SetTextCache(std::make_unique<TTextCache>(cacheFolder.Path("cache"), 1 << 24));
    const struct {
        const std::string& File;
        const char* Text;
        bool ReadScans;
        TSearchOutcome Outcome;
        bool ExtractorNeeded;
    } steps[] = {
        {scan, "contratto", true, Found, true},        // page 1 recognised, kept
        {scan, "contratto", true, Found, false},       // from the cache
        {scan, "contratto", false, Failed, true},      // its own text: none
        {scan, "contratto", false, Failed, false},     // that too is kept
        {scan, "trenta giugno", true, Found, true},    // page 2, the last, recognised now
        {scan, "assente", true, NotFound, false},      // the whole text is kept
        {scan, "trenta giugno", false, Failed, false},
        {text, "seconda", false, Found, true},          // pages 1 and 2 kept
        {text, "seconda", true, Found, false},          // no scan in them: the same text
        {text, "assente", true, NotFound, true},        // page 3 read now, with OCR
        {text, "terza", false, Found, false},           // no scan in it either: kept as is
    };
    for (const auto& step : steps) {
        const std::string name =
            step.File + ": " + step.Text + (step.ReadScans ? " (OCR)" : "");
        EndWaitingPdfExtractors();
        EXPECT_EQ(Search(step.File, step.Text, nullptr, step.ReadScans), step.Outcome) << name;
        EXPECT_EQ(WaitingPdfExtractors(), step.ExtractorNeeded ? 1u : 0u) << name;
    }
}

// Pictures are read by OCR alone, page by page (every page of a TIFF); each
// bad one is refused with why, within the bounds, and the next one is read.
TEST_F(PdfExtraction, PicturesAreReadPageByPageAndBadOnesRefused) {
    const std::vector<std::vector<std::string>> pages{{"Il contratto di fornitura"},
                                                     {"scade il trenta giugno"}};
    const std::string png = test::DrawTextPages(docs_.Path("png/pagina"), pages, "png")[0];
    const std::string jpeg = test::DrawTextPages(docs_.Path("jpeg/pagina"), pages, "jpeg")[1];
    const std::vector<std::string> tiffs = test::DrawTextPages(docs_.Path("tiff/pagina"), pages,
                                                               "tiff");
    const std::string tiff = docs_.Path("due pagine.tiff");
    ASSERT_EQ(std::system(("convert '" + tiffs[0] + "' '" + tiffs[1] + "' '" + tiff + "'").c_str()),
              0);
    // A JPEG cut in the middle, a PNG that says it is 30,000 pixels square (a
    // few bytes: a bomb), a TIFF of 1,000 blank pages, bytes of no picture.
    std::string cut;
    {
        std::ifstream in(jpeg, std::ios::binary);
        cut.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string truncated = docs_.File("tagliata.jpg", cut.substr(0, 600));
    const std::string bomb = docs_.Path("bomba.png");
    ASSERT_EQ(std::system(("convert -size 300x300 xc:white '" + bomb + "'").c_str()), 0);
    {
        // The header's size written over: 30000 x 30000, its checksum made again.
        std::fstream header(bomb, std::ios::in | std::ios::out | std::ios::binary);
        std::string head(33, '\0');
        header.read(head.data(), 33);
        for (const int at : {16, 20}) {
            head[at] = 0;
            head[at + 1] = 0;
            head[at + 2] = static_cast<char>(30000 >> 8);
            head[at + 3] = static_cast<char>(30000 & 0xFF);
        }
        std::uint32_t crc = 0xFFFFFFFFu;
        for (int i = 12; i < 29; ++i) {
            crc ^= static_cast<unsigned char>(head[i]);
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            }
        }
        crc ^= 0xFFFFFFFFu;
        for (int i = 0; i < 4; ++i) {
            head[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
        }
        header.seekp(0);
        header.write(head.data(), 33);
    }
    const std::string thousand = docs_.Path("mille pagine.tif");
    ASSERT_EQ(std::system(("convert -size 40x40 xc:white -duplicate 999 '" + thousand + "'").c_str()),
              0);
    const std::string notPicture = docs_.File("finta.png", "non sono un'immagine");
    ExpectOutcomes({
        {png, "contratto di fornitura", true, Found, 1, ""},
        {jpeg, "trenta giugno", true, Found, 1, ""},
        {tiff, "trenta giugno", true, Found, 2, ""},
        {tiff, "assente", true, NotFound, 0, ""},
        {png, "contratto di fornitura", false, Failed, 0, "--ocr"},
        {truncated, "contratto", true, Failed, 0, "immagine danneggiata"},
        {bomb, "contratto", true, Failed, 0, "immagine troppo grande (30000 × 30000 pixel)"},
        {thousand, "contratto", true, NotFound, 0, ""},
        {notPicture, "contratto", true, Failed, 0, "non è un'immagine PNG, JPEG o TIFF"},
    });
}

// A page's recognition has a deadline of its own (past it the document fails
// with why, and the next is read), and an interrupt ends one at once.
TEST_F(PdfExtraction, ARecognitionEndsAtItsDeadlineOrAtAnInterrupt) {
    std::vector<std::string> lines;
    for (int i = 0; i < 20; ++i) {
        lines.push_back("riga " + std::to_string(i) + " del contratto di fornitura firmato");
    }
    const std::string scan = docs_.Path("scansione.pdf");
    test::WriteScannedPdf(scan, {lines});
    // Drawn at 1200 dots per inch, its recognition takes longer than a second.
    Use(test::kPdfExtractorProgram, "ocr_resolution = 1200\nocr_page_timeout = 1\n");
    EXPECT_EQ(Search(scan, "assente", nullptr, true), Failed);
    EXPECT_NE(lastError_.find(kRecognitionTooLong), std::string::npos) << lastError_;

    Use(test::kPdfExtractorProgram, "ocr_resolution = 1200\n");
    std::atomic<bool> stop{false};
    std::thread interrupt([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Search(scan, "assente", &stop, true), TSearchOutcome::soInterrupted);
    interrupt.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(lastError_, "");
    EXPECT_EQ(Search(scan, "contratto di fornitura", nullptr, false), Failed);
}

}  // namespace
}  // namespace quelvano
