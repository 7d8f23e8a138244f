// The PDF converter's life under quelvano-search: it runs however many
// workers start processes at once, it ends with the program whatever signal
// ends that, and nothing of a run stays behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BuildPaths.h"
#include "OdfBuilder.h"
#include "PdfBuilder.h"
#include "ShellScript.h"
#include "TestDir.h"

namespace quelvano {
namespace {

// A copy of the program whose converter is the given shell script (or the
// real one), with its temporary directory inside the test's folder.
class ConverterLife : public testing::Test {
protected:
    // Every document is converted unless the text cache is on (in the test's
    // folder).
    void UseConverter(const std::string& script, bool cache = false) {
        program_ = t_.Dir("programma") + "/quelvano-search";
        std::filesystem::copy_file(test::kSearchProgram, program_);
        // A script starts programs: it runs unconfined.
        std::string settings = std::string("converter_confinement = off\n") +
                               (cache ? "" : "pdf_cache = off\n");
        if (!script.empty()) {
            const std::string converter = t_.File("programma/converti", "#!/bin/bash\n" + script);
            ::chmod(converter.c_str(), 0700);
            settings += "pdftotext_path = " + converter + "\n";
        }
        t_.File("programma/quelvano.conf", settings);
        temp_ = t_.Dir("tmp");
    }
    void MakePdfs(int count) {
        for (int i = 0; i < count; ++i) {
            test::WriteTextPdf(t_.Path("pdf/documento " + std::to_string(i) + ".pdf"),
                               {"testo comune"});
        }
    }
    // Runs a bash script in which \"${run[@]}\" is the search command (its
    // output and errors go where the script says).
    int Shell(const std::string& script, const std::string& options = "-q -j 2 -e pdf comune") {
        const std::string run = "run=(env " + ShellQuote("TEMP=" + temp_) + " " +
                                ShellQuote("XDG_CACHE_HOME=" + t_.Path("cache")) + " " +
                                ShellQuote(program_) + " " + options + " " +
                                ShellQuote(t_.Path("pdf")) + ")\n";
        return std::system(("/bin/bash -c " + ShellQuote(run + script)).c_str());
    }
    // Processes whose command line names the test's folder: the converters
    // are handed paths inside it.
    std::vector<std::string> LiveProcesses() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            std::string line((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            if (line.find(t_.Path("tmp")) != std::string::npos) {
                out.push_back(entry.path().filename().string() + " " + line);
            }
        }
        return out;
    }
    // Regular files anywhere in the temporary directory.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(temp_)) {
            if (e.is_regular_file()) {
                out.push_back(e.path().string());
            }
        }
        return out;
    }
    std::string Read(const std::string& name) const { return test::ReadFileBytes(t_.Path(name)); }

    test::TestDir t_;
    std::string program_, temp_;
};

// Two seconds per document, in small sleeps so that a killed converter leaves
// no sleeping child for long; each conversion that ends writes a line to log.
std::string SlowConverter(const std::string& log) {
    return "for i in $(seq 20); do sleep 0.1; done\necho fine >> " + ShellQuote(log) +
           "\necho 'testo comune'\n";
}

TEST_F(ConverterLife, EverySignalEndsTheRunAndLeavesNothingBehind) {
    const std::string log = t_.Path("converted");
    UseConverter(SlowConverter(log));
    MakePdfs(4);
    const struct {
        const char* Name;
        const char* Send;
        bool AtOnce;  // the second signal does not wait for the converters
    } cases[] = {
        {"SIGINT", "kill -INT $pid", false},
        {"SIGTERM", "kill -TERM $pid", false},
        {"SIGHUP", "kill -HUP $pid", false},
        {"SIGQUIT", "kill -QUIT $pid", false},
        {"second SIGINT", "kill -INT $pid; sleep 0.1; kill -INT $pid", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(log);
        Shell(std::string("\"${run[@]}\" > /dev/null 2> ") + ShellQuote(t_.Path("err")) +
              " & pid=$!\nsleep 0.6\n" + c.Send + "\nwait $pid\necho $? > " +
              ShellQuote(t_.Path("status")));
        EXPECT_EQ(Read("status"), "130\n") << Read("err");
        if (c.AtOnce) {
            // Ended with its converters: none of them got to its end.
            EXPECT_EQ(Read("converted"), "");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(LiveProcesses(), std::vector<std::string>{});
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

TEST_F(ConverterLife, ASecondInterruptKeepsWhatWasFound) {
    UseConverter("sleep 30\n");
    MakePdfs(4);
    for (int i = 0; i < 5; ++i) {
        t_.File("pdf/appunti " + std::to_string(i) + ".txt", "testo comune\n");
    }
    const std::string csv = t_.File("esito.csv", "la ricerca di ieri\n");
    // Two signals at once (of two kinds, so that they do not merge into one),
    // output into files (full buffers): the second ends the program at once,
    // and the documents found before it are written all the same, the CSV
    // file whole.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        Shell("\"${run[@]}\" > " + ShellQuote(t_.Path("out")) +
                  " 2> /dev/null & pid=$!\n"
                  "sleep 0.5\nkill -INT $pid; kill -TERM $pid\nwait $pid\necho $? > " +
                  ShellQuote(t_.Path("status")),
              "-q -j 2 -e pdf -e txt --csv " + ShellQuote(csv) + " comune");
        EXPECT_EQ(Read("status"), "130\n");
        const std::string out = Read("out");
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5) << out;
        const std::string written = test::ReadFileBytes(csv);
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 6) << written;  // titles, rows
        EXPECT_NE(written.find("appunti 4.txt"), std::string::npos) << written;
        for (const auto& entry : std::filesystem::directory_iterator(t_.Root())) {
            EXPECT_NE(entry.path().filename().string().rfind("esito.csv.", 0), 0u)
                << "left beside it: " << entry.path();
        }
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A reader of a pipe gets each found document as soon as it is known, not
// when a buffer is full or the search ends: here while a converter still
// sleeps on the other document.
TEST_F(ConverterLife, APipeGetsAFoundDocumentAtOnce) {
    UseConverter("sleep 30\n");
    MakePdfs(1);
    const std::string notes = t_.File("pdf/appunti.txt", "testo comune\n");
    Shell("coproc search { exec \"${run[@]}\" 2> /dev/null; }\n"
          "read -t 10 -r line <&\"${search[0]}\"; echo \"$line\" > " +
              ShellQuote(t_.Path("out")) +
              "\nkill -INT $search_PID; wait $search_PID; echo $? > " + ShellQuote(t_.Path("status")),
          "-q -j 2 -e pdf -e txt comune");
    EXPECT_EQ(Read("out"), notes + "\n");
    EXPECT_EQ(Read("status"), "130\n");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(ConverterLife, OutputThatCannotBeWritten) {
    UseConverter("echo 'testo comune'\n");
    MakePdfs(30);
    // A reader that has had enough: a quiet end, as found.
    Shell("\"${run[@]}\" 2> " + ShellQuote(t_.Path("err")) + " | head -1 > " +
              ShellQuote(t_.Path("out")) + "\necho ${PIPESTATUS[0]} > " +
              ShellQuote(t_.Path("status")),
          "-j 2 -e pdf comune");
    EXPECT_EQ(Read("status"), "0\n");
    EXPECT_EQ(Read("err"), "");
    const std::string first = Read("out");
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1) << first;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    // A full disk: trouble, said.
    Shell("\"${run[@]}\" > /dev/full 2> " + ShellQuote(t_.Path("err")) + "\necho $? > " +
              ShellQuote(t_.Path("status")),
          "-j 2 -e pdf comune");
    EXPECT_EQ(Read("status"), "2\n");
    EXPECT_NE(Read("err").find("errore di scrittura dei risultati"), std::string::npos)
        << Read("err");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(ConverterLife, ASignalAtTheVeryEndNeitherHangsNorCrashes) {
    UseConverter("");
    for (int i = 0; i < 40; ++i) {
        t_.File("pdf/nota" + std::to_string(i) + ".txt", "testo comune\n");
    }
    // Each run is sent SIGTERM after 0 to 40 ms: before, during and after
    // its end. A hang is killed by a watchdog after 10 s (status 137), a crash
    // would show as 134 or 139; a signal before the program has said how it
    // takes them ends it as signals do (143).
    Shell(
        "for i in $(seq 40); do \"${run[@]}\" > /dev/null 2>&1 & pid=$!\n"
        "sleep 0.0$((i % 5)); kill -TERM $pid 2> /dev/null\n"
        "(sleep 10; kill -KILL $pid 2> /dev/null) & watchdog=$!\n"
        "wait $pid; echo $?; kill $watchdog 2> /dev/null; done > " +
            ShellQuote(t_.Path("status")),
        "-q -j 2 -e txt comune");
    const std::string statuses = Read("status");
    std::istringstream lines(statuses);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_TRUE(line == "0" || line == "130" || line == "143") << line;
    }
    EXPECT_EQ(count, 40);
}

TEST_F(ConverterLife, TheCacheAnswersASecondSearchAlikeWithoutConverting) {
    const std::string log = t_.Path("runs");
    UseConverter("echo run >> " + ShellQuote(log) + "\nexec /usr/bin/pdftotext \"$@\"\n", true);
    MakePdfs(12);
    test::WriteTextPdf(t_.Path("pdf/diverso.pdf"), {"altro testo"});
    ASSERT_EQ(
        std::system(("qpdf --encrypt u p 256 -- " + ShellQuote(t_.Path("pdf/documento 0.pdf")) +
                     " " + ShellQuote(t_.Path("pdf/protetto.pdf")))
                        .c_str()),
        0);
    t_.File("pdf/rotto.pdf", "%PDF-1.4 rotto");
    const auto runs = [&] {
        const std::string text = test::ReadFileBytes(log);
        std::filesystem::remove(log);
        return std::count(text.begin(), text.end(), '\n');
    };
    // Sorted output, so that runs with several workers compare.
    const auto search = [&](const std::string& options) {
        Shell("\"${run[@]}\" 2>&1 | LC_ALL=C sort > " + ShellQuote(t_.Path("out")),
              options + " -q -j 4 -e pdf comune");
        return Read("out");
    };
    const std::string cold = search("");
    EXPECT_EQ(runs(), 15);
    EXPECT_NE(cold.find("(protetto da password)"), std::string::npos) << cold;
    EXPECT_EQ(std::count(cold.begin(), cold.end(), '\n'), 14) << cold;  // 12 found, 2 errors
    EXPECT_EQ(search(""), cold);
    EXPECT_EQ(runs(), 0);
    EXPECT_EQ(search("--no-cache"), cold);
    EXPECT_EQ(runs(), 15);
    // Two copies filling an empty cache at once, then one that finds it all.
    const std::string clear = "XDG_CACHE_HOME=" + ShellQuote(t_.Path("cache")) + " " +
                              ShellQuote(program_) + " --clear-cache";
    Shell(clear + " && for i in 1 2; do \"${run[@]}\" 2>&1 | LC_ALL=C sort > " +
              ShellQuote(t_.Path("out")) + "$i & done; wait",
          "-q -j 4 -e pdf comune");
    EXPECT_EQ(Read("out1"), cold);
    EXPECT_EQ(Read("out2"), cold);
    runs();
    EXPECT_EQ(search(""), cold);
    EXPECT_EQ(runs(), 0);
    // Emptied: the next search converts everything again.
    EXPECT_EQ(Shell(clear), 0);
    EXPECT_EQ(search(""), cold);
    EXPECT_EQ(runs(), 15);
}

TEST_F(ConverterLife, ARelativeStartDirectoryFindsItsPdfs) {
    UseConverter("");
    MakePdfs(3);
    // The converter runs in another folder; the paths listed stay as typed.
    const int status = std::system(
        ("cd " + ShellQuote(t_.Root()) + " && TEMP=" + ShellQuote(temp_) + " " +
         ShellQuote(program_) + " -q -e pdf comune pdf > " + ShellQuote(t_.Path("out")) + " 2>&1")
            .c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string out = Read("out");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
    EXPECT_NE(out.find("pdf/documento 0.pdf\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Errore"), std::string::npos) << out;
}

TEST_F(ConverterLife, ManyCopiesWithManyWorkersConvertEveryDocument) {
    UseConverter("");
    MakePdfs(150);
    // Workers that start processes while others write their scripts: a
    // script executed directly would now and then be "busy".
    Shell(
        "for i in 1 2 3; do \"${run[@]}\" > " + ShellQuote(t_.Path("out")) + "$i 2>&1 & done; wait",
        "-q -j 8 -e pdf comune");
    for (const char* i : {"1", "2", "3"}) {
        const std::string out = Read(std::string("out") + i);
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 150) << out.substr(0, 2000);
        EXPECT_EQ(out.find("Errore"), std::string::npos) << out.substr(0, 2000);
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quelvano
