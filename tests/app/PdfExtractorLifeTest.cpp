// The PDF text extractor as a program: confined, found beside quelvano-search,
// and ended with it however that ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "BuildPaths.h"
#include "PdfBuilder.h"
#include "ShellScript.h"
#include "TestDir.h"

namespace quelvano {
namespace {

std::string Output(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        out.append(chunk, n);
    }
    status = ::pclose(pipe);
    return out;
}

TEST(PdfExtractorProgram, RefusesFilesSocketsAndProgramsOnceConfined) {
    int status = 0;
    const std::string said = Output(ShellQuote(test::kPdfExtractorProgram) + " --probe", status);
    EXPECT_EQ(said,
              "open for reading: Permission denied\n"
              "open for writing: Permission denied\n"
              "network socket: Operation not permitted\n"
              "local socket: Operation not permitted\n"
              "new process: Operation not permitted\n"
              "run a program: Operation not permitted\n"
              "signal owner of a descriptor: Operation not permitted\n"
              "signal of a descriptor: Operation not permitted\n"
              "signals from a descriptor: Operation not permitted\n"
              "read poppler's data: allowed\n");
    EXPECT_EQ(status, 0);
}

// Reading scans, its language data are read before the confinement, and a
// recognition needs nothing it refuses (no file, no thread: one alone).
TEST(PdfExtractorProgram, RecognisesPicturesConfined) {
    int status = 0;
    const std::string said = Output(
        ShellQuote(test::kPdfExtractorProgram) + " --ocr=ita+eng --probe 2>&1 | tail -3", status);
    EXPECT_EQ(said,
              "signals from a descriptor: Operation not permitted\n"
              "recognise a picture: allowed\n"
              "read poppler's data: allowed\n");
    EXPECT_EQ(status, 0);
    // Its text of a scan, as the program is asked for it by hand.
    test::TestDir dir;
    const std::string scan = dir.Path("scansione.pdf");
    test::WriteScannedPdf(scan, {{"Il contratto di fornitura"}});
    const std::string text =
        Output(ShellQuote(test::kPdfExtractorProgram) + " --ocr=ita " + ShellQuote(scan), status);
    EXPECT_NE(text.find("contratto di fornitura"), std::string::npos) << text;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Output(ShellQuote(test::kPdfExtractorProgram) + " " + ShellQuote(scan), status),
              "\f");
}

// Pids of the processes that run the program at path.
std::vector<pid_t> Running(const std::string& path) {
    std::vector<pid_t> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string first;
        std::getline(in, first, '\0');
        if (first == path) {
            out.push_back(std::stoi(entry.path().filename()));
        }
    }
    return out;
}

// A page of a million text objects: seconds of work for poppler, within the
// deadline, and long enough to end the program in the middle of it.
std::string MillionObjects() {
    std::string stream = "BT /F1 1 Tf\n";
    for (int i = 0; i < 1000000; ++i) {
        stream += "(x) Tj 0.01 0 Td\n";
    }
    return stream + "ET\n";
}

TEST(PdfExtractorProgram, ServesTheSearchBesideItAndEndsWithIt) {
    test::TestDir t;
    const std::string search = t.Dir("programma") + "/quelvano-search";
    const std::string extractor = t.Path("programma/quelvano-pdftext");
    std::filesystem::copy_file(test::kSearchProgram, search);
    std::filesystem::copy_file(test::kPdfExtractorProgram, extractor);
    t.File("programma/quelvano.conf", "pdf_cache = off\npdftotext_path = /nessuno\n");
    for (int i = 0; i < 3; ++i) {
        test::WritePagedPdf(t.Path("pdf/d" + std::to_string(i) + ".pdf"), {{"uno"}, {"testo"}});
    }
    int status = 0;
    // pdftotext is not there: the extractor reads every document.
    EXPECT_EQ(
        Output(ShellQuote(search) + " -e pdf testo " + ShellQuote(t.Path("pdf")) + " | sort",
               status),
        t.Path("pdf/d0.pdf") + "\n" + t.Path("pdf/d1.pdf") + "\n" + t.Path("pdf/d2.pdf") + "\n");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Running(extractor).empty());

    // Killed in the middle of a long page, the program takes its extractors along.
    const std::string heavy = MillionObjects();
    for (int i = 0; i < 2; ++i) {
        test::WriteContentPdf(t.Path("pesanti/p" + std::to_string(i) + ".pdf"), {heavy, heavy});
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(search.c_str(), search.c_str(), "-q", "-e", "pdf", "assente",
                t.Path("pesanti").c_str(), nullptr);
        ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Running(extractor).size() < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(Running(extractor).size(), 2u);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    // At once, not at the end of the page it is on.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (!Running(extractor).empty() && std::chrono::steady_clock::now() < gone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(Running(extractor).empty());
}

}  // namespace
}  // namespace quelvano
