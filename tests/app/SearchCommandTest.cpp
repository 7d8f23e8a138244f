// quelvano-search from the outside: options, exit codes and what it prints,
// on a temporary tree holding every kind of document.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "ArchiveBuilder.h"
#include "BuildPaths.h"
#include "OdfBuilder.h"
#include "PdfBuilder.h"
#include "RepositoryTree.h"
#include "SearchCommandLine.h"
#include "TestDir.h"
#include "TextCache.h"

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace quelvano {
namespace {

using test::TestDir;

// What one run of the program left behind. Found is a set, so tests compare results without
// depending on the order in which several workers print them. The set also hides a document
// printed twice, which is why Lines counts separately. Status stays -1 unless the command exited
// normally.
struct Outcome {
    int Status = -1;
    std::set<std::string> Found;  // standard output lines
    std::size_t Lines = 0;        // how many, each document as often as it came
    std::string Errors;           // standard error
};

// Makes one shell word of any text: everything goes between single quotes, where the shell expands
// nothing, and a quote inside closes the string, adds an escaped quote and opens it again. So it's
// becomes 'it'\''s'. An empty text becomes '', which still reaches the program as an argument; the
// empty-field cases below rely on that.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// launcher: words put before the program (another user's identity, say).
Outcome RunSearch(const std::vector<std::string>& arguments, const std::string& errorFile,
                  const std::string& launcher = "",
                  const std::string& program = test::kSearchProgram) {
    // The launcher goes in unquoted because the shell has to read it as words of its own, either a
    // variable assignment or a command with options. It must end with a space, or it would run
    // into the program's name.
    std::string command = launcher + Quote(program);
    for (const std::string& a : arguments) {
        command += " " + Quote(a);
    }
    // popen hands back standard output alone, so standard error goes to a file. The shell opens
    // that file itself, before it starts the launcher, so a search that runs as another user needs
    // no right to create it.
    command += " 2>" + Quote(errorFile);
    Outcome out;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> line;
    // fgets takes at most 4095 characters at a time, so an expected line has to be shorter than
    // that to arrive as one entry and count once.
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        std::string text(line.data());
        // The line end is dropped so that entries compare equal to plain paths. A last line
        // without one is kept as it is.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        out.Found.insert(text);
        ++out.Lines;
    }
    // pclose waits for the command to end, so the error file is complete when it is read just
    // below. Reading it earlier could miss the last messages.
    const int status = ::pclose(pipe);
    out.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.Errors = test::ReadFileBytes(errorFile);
    return out;
}

// The tree most tests search. Three documents of different kinds at different depths hold "la
// fornitura", one text does not, and one file cannot be read. The captured standard error lies
// beside docs, not in it, so a search of docs never meets it.
class SearchCommand : public testing::Test {
protected:
    void SetUp() override {
        odt_ = t_.Path("docs/offerta.odt");
        // The heading and the body differ on purpose: "Offerta" with a capital serves the tests of
        // case and accents, and "-x" serves the one of a search text that looks like an option.
        test::WriteOdt(odt_, "<text:h>Offerta</text:h><text:p>la fornitura di -x</text:p>");
        pdf_ = t_.Path("docs/sub/Listino prezzi.PDF");
        // The upper-case extension and the space in the name are part of the test: the document
        // must be found by kind in spite of the first, and its path printed whole in spite of the
        // second.
        test::WriteTextPdf(pdf_, {"Listino: la fornitura 2024"});
        txt_ = t_.File("docs/sub/deep/note.txt", "appunti\nla fornitura\n");
        t_.File("docs/altro.txt", "niente\n");
        // Text under the name of a spreadsheet, so opening it as an archive fails. A search of
        // docs that takes in this kind therefore exits with 2 even when it finds documents. Tests
        // that expect 0 or 1 narrow the kinds with -e.
        broken_ = t_.File("docs/rotto.ods", "non zip");
        errors_ = t_.Path("stderr.txt");
    }
    Outcome Run(std::vector<std::string> arguments) { return RunSearch(arguments, errors_); }

    TestDir t_;
    std::string odt_, pdf_, txt_, broken_, errors_;
};

// A scanned page: without --ocr the document is listed with the reason (in
// --json too), with it the words of the page are found, at their page; a
// picture is searched only when its extension is asked for.
TEST_F(SearchCommand, ScansAreReadWithOcrAndSaidUnreadWithout) {
    const std::string scan = t_.Path("scansioni/contratto.pdf");
    test::WriteScannedPdf(scan, {{"Il contratto di fornitura"}});
    const std::string png =
        test::DrawTextPages(t_.Path("scansioni/foto"), {{"Una ricevuta di pagamento"}}, "png")[0];
    // Two lines are expected, the unread scan and the summary. The picture in the same folder
    // gives none, since its extension was not asked for, and the unread scan alone makes the
    // status 2.
    Outcome o = Run({"--json", "contratto di fornitura", t_.Path("scansioni")});
    EXPECT_EQ(o.Status, 2);
    ASSERT_EQ(o.Found.size(), 2u);
    // Found is sorted as text, not in the order of printing, so the last element is the line that
    // sorts highest, here the object of the scan.
    const nlohmann::json unread = nlohmann::json::parse(*o.Found.rbegin());  // before "summary"
    EXPECT_EQ(unread["type"], "unreadable");
    EXPECT_EQ(unread["path"], scan);
    EXPECT_EQ(unread["reason"],
              "Errore nell'apertura del file (PDF senza testo: forse una scansione; per leggerla: "
              "«Leggi le scansioni (OCR)», --ocr)");
    // The same search with --ocr: the words now come from the page image, the status drops from 2
    // to 0 and nothing is left to report on standard error.
    o = Run({"-n", "--ocr", "contratto di fornitura", t_.Path("scansioni")});
    EXPECT_EQ(o.Status, 0);
    EXPECT_EQ(o.Found, (std::set<std::string>{scan + ":p1: Il contratto di fornitura"}));
    EXPECT_EQ(o.Errors, "");
    // --ocr alone does not widen the kinds searched: the word stands only in the picture, so the
    // answer is 1 until -e png names the extension.
    EXPECT_EQ(Run({"-q", "--ocr", "ricevuta", t_.Path("scansioni")}).Status, 1);
    EXPECT_EQ(Run({"-q", "--ocr", "-e", "png", "ricevuta", t_.Path("scansioni")}).Found,
              (std::set<std::string>{png}));
}

// A cache that cannot be had is said once on standard error and the search
// goes on without it; emptying it fails with the reason.
TEST_F(SearchCommand, ACacheThatCannotBeHadIsSaid) {
    const std::string home = t_.Dir("cache-home");
    // A plain file takes the name the cache folder would have, so the folder can be neither opened
    // nor created there.
    t_.File("cache-home/quelvano", "un file, non una cartella");
    const std::string launcher = "XDG_CACHE_HOME=" + Quote(home) + " ";
    const std::string said =
        "quelvano-search: cache dei testi estratti disattivata: \"" + home + "/quelvano\" non è una cartella\n";
    // Status 0 shows that the message about the cache is not counted as trouble, unlike a document
    // that cannot be read. With --clear-cache, where the cache is the whole task, the same message
    // comes with status 2.
    Outcome o = RunSearch({"-q", "-e", "txt", "fornitura", t_.Path("docs")}, errors_, launcher);
    EXPECT_EQ(o.Status, 0);
    EXPECT_EQ(o.Errors, said);
    o = RunSearch({"--clear-cache"}, errors_, launcher);
    EXPECT_EQ(o.Status, 2);
    EXPECT_EQ(o.Errors, said);
    // Moved elsewhere and left as a link of the user's, it is kept there.
    std::filesystem::remove(home + "/quelvano");
    const std::string moved = t_.Dir("altro disco/quelvano");
    std::filesystem::create_symlink(moved, home + "/quelvano");
    // The word is in no document, hence 1, but the PDF still had to be read to know that, and its
    // text must now be in the cache. Silence on standard error shows that the link was accepted as
    // a folder.
    o = RunSearch({"-q", "-e", "pdf", "assente", t_.Path("docs")}, errors_, launcher);
    EXPECT_EQ(o.Status, 1);
    EXPECT_EQ(o.Errors, "");
    // Opens the cache folder directly at its real place, not through the link, so the count proves
    // that the entries were written to the link's target. After --clear-cache the same check must
    // give 0.
    EXPECT_GT(TTextCache(moved, 1 << 20).EntryCount(), 0u);
    EXPECT_EQ(RunSearch({"--clear-cache"}, errors_, launcher).Status, 0);
    EXPECT_EQ(TTextCache(moved, 1 << 20).EntryCount(), 0u);
}

TEST_F(SearchCommand, AFolderThatCannotBeListedIsSaid) {
    t_.File("docs/chiusa/dentro/segreto.txt", "la fornitura\n");
    // Closed documents of every kind say why, as a closed PDF does.
    const std::string closedText = t_.File("docs/chiuso.txt", "la fornitura\n");
    const std::string closedOdt = t_.Path("docs/chiuso.odt");
    test::WriteOdt(closedOdt, "<text:p>la fornitura</text:p>");
    std::string launcher, program = test::kSearchProgram;
    // Modes do not stop root, so the test would see every document read. Another identity is
    // needed for the refusals to happen at all.
    if (::geteuid() == 0) {
        // Root lists any folder: the search runs as nobody, with a copy of
        // the program, in a tree that nobody can read but for the closed folder.
        program = t_.Dir("programma") + "/quelvano-search";
        std::filesystem::copy_file(test::kSearchProgram, program);
        // Gives everybody read access, and X adds the right to enter folders without making plain
        // files executable. It has to come before the modes are set to 0 below, because it would
        // open those three paths again.
        std::system(("chmod -R a+rX " + Quote(t_.Root())).c_str());
        launcher = "setpriv --reuid=65534 --regid=65534 --clear-groups -- ";
    }
    // One folder and two documents of different kinds, since a refusal reaches the user by a
    // different message in each case, checked one by one below.
    for (const std::string& closed : {t_.Path("docs/chiusa"), closedText, closedOdt}) {
        ::chmod(closed.c_str(), 0);
    }
    // The kinds are limited to txt and odt so that the broken spreadsheet stays out: the status 2
    // expected at the end can then come only from what was closed.
    const Outcome out = RunSearch({"-e", "txt", "-e", "odt", "-j", "1", "la fornitura",
                                   t_.Path("docs")},
                                  errors_, launcher, program);
    ::chmod(t_.Path("docs/chiusa").c_str(), 0700);
    // As grep: what could be searched is, the folder is named, and the
    // answer is not "nothing found".
    EXPECT_EQ(out.Found, (std::set<std::string>{txt_, odt_}));
    // A folder is reported with its path first and the reason after the colon. The two documents
    // use the messages of their own readers, with the reason in brackets.
    EXPECT_NE(out.Errors.find("\"" + t_.Path("docs/chiusa") +
                              "\": non leggibile (Permission denied)\n"),
              std::string::npos)
        << out.Errors;
    EXPECT_NE(out.Errors.find("Errore nell'apertura del file: \"" + closedText +
                              "\"  (Permission denied)\n"),
              std::string::npos)
        << out.Errors;
    EXPECT_NE(out.Errors.find("Errore nell'estrazione dei dati da: \"" + closedOdt +
                              "\"  (Permission denied)\n"),
              std::string::npos)
        << out.Errors;
    EXPECT_EQ(out.Status, 2);
}

TEST_F(SearchCommand, FindsEveryKindOfDocumentWithAnyNumberOfWorkers) {
    // One worker and several must give the same answer. The text is typed in capitals and the
    // documents hold it in lower case, so this also relies on case being ignored by default.
    for (const char* jobs : {"1", "4"}) {
        const Outcome o = Run({"-q", "-j", jobs, "LA FORNITURA", t_.Path("docs")});
        EXPECT_EQ(o.Status, 2);  // found, and a document could not be read
        EXPECT_EQ(o.Found, (std::set<std::string>{odt_, pdf_, txt_}));
        // The whole of standard error is compared, not a part of it, so the broken document must
        // be reported once and nothing else said, whatever the number of workers.
        EXPECT_EQ(o.Errors, "Errore nell'estrazione dei dati da: \"" + broken_ +
                                "\"  (non è un archivio ZIP)\n");
    }
}

TEST_F(SearchCommand, OptionsNarrowTheSearch) {
    // Where a status of 1 is expected in this test, -e keeps the broken spreadsheet out, since it
    // would turn the answer into 2. Where only Found is compared, it may stay in.
    EXPECT_EQ(Run({"-q", "-e", "txt", "fornitura", t_.Path("docs")}).Found,
              (std::set<std::string>{txt_}));
    // Without subfolders only the documents directly in docs are left, and of those the ODT alone
    // holds the word.
    EXPECT_EQ(Run({"-q", "--no-recursive", "fornitura", t_.Path("docs")}).Found,
              (std::set<std::string>{odt_}));
    EXPECT_EQ(Run({"-q", "-c", "Offerta", t_.Path("docs")}).Found, (std::set<std::string>{odt_}));
    EXPECT_EQ(Run({"-q", "-e", "odt", "-c", "OFFERTA", t_.Path("docs")}).Status, 1);
    // The two words stand on different lines of the note, so they match as separate words that
    // must all be present, where a search for the phrase would fail.
    EXPECT_EQ(Run({"-q", "-m", "all", "appunti fornitura", t_.Path("docs")}).Found,
              (std::set<std::string>{txt_}));
    EXPECT_EQ(Run({"-q", "-p", "List*", "fornitura", t_.Path("docs")}).Found,
              (std::set<std::string>{pdf_}));
    // After "--" nothing is an option any more, so "-x" is taken as the text to search, and it
    // stands in the body of the ODT.
    EXPECT_EQ(Run({"-q", "--", "-x", t_.Path("docs")}).Found, (std::set<std::string>{odt_}));
    // "fornit" is only the beginning of "fornitura", so with -w it matches in neither kind
    // searched.
    EXPECT_EQ(Run({"-q", "-e", "odt", "-e", "txt", "-w", "fornit", t_.Path("docs")}).Status, 1);
    // Accents count unless told otherwise: the accented word does not match "Offerta" here, and
    // does on the next call with -a.
    EXPECT_EQ(Run({"-q", "-e", "odt", "OFFÈRTA", t_.Path("docs")}).Status, 1);
    EXPECT_EQ(Run({"-q", "-e", "odt", "-a", "OFFÈRTA", t_.Path("docs")}).Found,
              (std::set<std::string>{odt_}));
    // Ignoring accents does not loosen case: with both options together "offèrta" still differs
    // from "Offerta" by its first letter, while "Offèrta" below matches.
    EXPECT_EQ(Run({"-q", "-e", "odt", "-ca", "offèrta", t_.Path("docs")}).Status, 1);
    EXPECT_EQ(Run({"-q", "-e", "odt", "--ignore-accents", "-c", "Offèrta", t_.Path("docs")}).Found,
              (std::set<std::string>{odt_}));
}

TEST_F(SearchCommand, RefusesToStartWithAClearMessage) {
    // Each case must be refused before any search: status 2, its message on standard error and an
    // empty standard output. In the "-wm" case -m is the last letter of the group, so its value is
    // the next argument, "any", and the refusal comes from -w meeting that mode.
    const struct {
        std::vector<std::string> Arguments;
        const char* Message;
    } cases[] = {
        {{"", "/tmp"}, "Manca compilazione per campo obbligatorio"},
        {{"x", ""}, "Manca compilazione per campo obbligatorio"},
        {{"-p", "rep.odt", "x", "/tmp"}, "Togliere il carattere"},
        {{"-p", "rep[", "x", "/tmp"}, "non valido: \"rep[\""},  // as typed
        {{"-e", "wps", "x", "/tmp"}, "Estensione non gestita: \".wps\" (gestite: .odt"},
        {{"-cx", "x", "/tmp"}, "Opzione sconosciuta: -x"},
        {{"-j", "0", "x", "/tmp"}, "ricerche contemporanee"},
        {{"-m", "boh", "x", "/tmp"}, "Modo di ricerca"},
        {{"--nulla", "x", "/tmp"}, "Opzione sconosciuta"},
        {{"solo-testo"}, "Indicare il testo"},
        {{"--json", "--csv", "-", "x", "/tmp"}, "scrivono entrambe sullo standard output"},
        {{"-m", "all", "-w", "x y", "/tmp"}, "-w (solo parole intere) vale solo per la frase"},
        {{"-wm", "any", "x y", "/tmp"}, "-w (solo parole intere) vale solo per la frase"},
    };
    for (const auto& c : cases) {
        const Outcome o = Run(c.Arguments);
        EXPECT_EQ(o.Status, 2) << c.Message;
        // The message is looked for as a part of the output, so the text around it may change
        // without touching this table.
        EXPECT_NE(o.Errors.find(c.Message), std::string::npos) << o.Errors;
        EXPECT_TRUE(o.Found.empty());
    }
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.Status, 0);
    // count looks for a whole line equal to "Opzioni:", not for the word inside a longer one.
    EXPECT_TRUE(help.Found.count("Opzioni:") == 1);
    // Where to look, in plain words.
    EXPECT_EQ(Run({"--nulla"}).Errors,
              "quelvano-search: Opzione sconosciuta: --nulla (vedi quelvano-search --help)\n");
}

// -n in grep's colours on a terminal (or when asked), never into a pipe unless
// asked.
TEST_F(SearchCommand, ColoursOfThePlaceLines) {
    // Standard output is a pipe in these runs, never a terminal, so the automatic choice must give
    // plain lines and only "always" colours them. The last case shows that the later of two values
    // wins.
    const struct {
        std::vector<std::string> Options;
        bool Coloured;
    } cases[] = {
        {{}, false},
        {{"--color"}, false},
        {{"--color=auto"}, false},
        {{"--colour=always"}, true},
        {{"--color=always", "--color=never"}, false},
    };
    // Bold red, followed by the sequence that erases to the end of the line, which grep also sends
    // after each change of colour.
    const std::string red = "\033[01;31m\033[K";
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"-n", "-e", "txt"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        arguments.insert(arguments.end(), {"fornitura", t_.Path("docs")});
        const Outcome o = Run(arguments);
        ASSERT_EQ(o.Found.size(), 1u);
        const std::string& line = *o.Found.begin();
        if (c.Coloured) {
            // Four colours in one line: magenta for the path, cyan for the two colons, green for
            // the place and red for the matched word. Each ends with a reset, so "la " between
            // them stays in the terminal's own colour.
            EXPECT_EQ(line, "\033[35m\033[K" + txt_ + "\033[m\033[K\033[36m\033[K:\033[m\033[K"
                            "\033[32m\033[Kl2\033[m\033[K\033[36m\033[K:\033[m\033[K la " +
                                red + "fornitura\033[m\033[K");
        } else {
            EXPECT_EQ(line, txt_ + ":l2: la fornitura");
        }
    }
    const Outcome wrong = Run({"--color=rosso", "x", t_.Path("docs")});
    EXPECT_EQ(wrong.Status, 2);
    EXPECT_NE(wrong.Errors.find("Valore non valido per --color: \"rosso\" (auto, always o never)"),
              std::string::npos)
        << wrong.Errors;
}

// The exit status of grep: 0 found, 1 none, 2 trouble (even with documents
// found), whatever -s hides.
TEST_F(SearchCommand, ExitStatusAndStartDirectories) {
    const std::string file = t_.File("solo-un-file.txt", "fornitura\n");
    const std::string semicolon = t_.Dir("a;b");
    t_.File("a;b/n.txt", "la fornitura\n");
    const std::string closed = t_.Dir("chiusa");
    ::chmod(closed.c_str(), 0);
    // Asks the system whether the closed folder can be read instead of checking for user 0, so the
    // last check is skipped wherever modes do not bind the process.
    const bool rootReadsAll = ::access(closed.c_str(), R_OK) == 0;  // root ignores modes
    // A home folder of the test's own, set in the environment that the program inherits. Quote
    // keeps the shell from expanding "~/Documenti", so the last case proves that the program does
    // it.
    const std::string home = t_.Dir("casa");
    t_.File("casa/Documenti/nota.txt", "la fornitura\n");
    const char* savedHome = std::getenv("HOME");
    ::setenv("HOME", home.c_str(), 1);
    // In the cases with ";", an existing folder "a;b" is taken whole, and "a;b;.../docs" must
    // still be split into "a;b" and docs rather than at each semicolon. A missing folder gives
    // status 2 but does not keep the others from being searched.
    const struct {
        std::vector<std::string> Arguments;
        int Status;
        std::set<std::string> Found;
        const char* Says;  // on standard error
    } cases[] = {
        {{"-e", "txt", "fornitura", t_.Path("docs")}, 0, {txt_}, ""},
        {{"-e", "txt", "assente", t_.Path("docs")}, 1, {}, ""},
        {{"fornitura", t_.Path("docs")}, 2, {odt_, pdf_, txt_}, "rotto.ods"},
        {{"-s", "fornitura", t_.Path("docs")}, 2, {odt_, pdf_, txt_}, ""},
        {{"x", t_.Path("manca")}, 2, {}, ": directory inesistente"},
        // A document named for itself is searched, as grep does, when it is
        // of a kind searched.
        {{"fornitura", file}, 0, {file}, ""},
        {{"fornitura", file + "/"}, 0, {file}, ""},
        {{"-e", "odt", "fornitura", file}, 1, {}, ""},
        // A folder whose name holds ";" is that folder.
        {{"-e", "txt", "fornitura", semicolon}, 0, {semicolon + "/n.txt"}, ""},
        {{"-e", "txt", "fornitura", semicolon + ";" + t_.Path("docs")}, 0, {semicolon + "/n.txt", txt_}, ""},
        {{"-e", "txt", "fornitura", t_.Path("manca"), t_.Path("docs")},
         2,
         {txt_},
         "manca\": directory inesistente"},
        {{"-etxt", "fornitura", t_.Path("docs/sub") + ";" + t_.Path("docs")}, 0, {txt_}, ""},
        {{"-e", "txt", "fornitura", "~/Documenti"}, 0, {home + "/Documenti/nota.txt"}, ""},
    };
    for (const auto& c : cases) {
        const Outcome o = Run(c.Arguments);
        std::string shown;
        for (const std::string& a : c.Arguments) {
            shown += a + " ";
        }
        EXPECT_EQ(o.Status, c.Status) << shown << o.Errors;
        EXPECT_EQ(o.Found, c.Found) << shown;
        // An empty Says means that standard error must be empty, not that it goes unchecked. That
        // is how the -s case shows its message hidden while its status remains 2.
        if (*c.Says != '\0') {
            EXPECT_NE(o.Errors.find(c.Says), std::string::npos) << shown << o.Errors;
        } else {
            EXPECT_EQ(o.Errors, "") << shown;
        }
    }
    // The same folder written differently is searched once.
    {
        char before[4096];
        ASSERT_NE(::getcwd(before, sizeof before), nullptr);
        ASSERT_EQ(::chdir(t_.Path("docs").c_str()), 0);
        // The note can be reached by three routes: from ".", from the absolute path of the same
        // folder, and from "sub" inside it. It is printed once, spelled after the first start
        // folder given, hence "./sub/deep/note.txt".
        const Outcome o = Run({"-e", "txt", "fornitura", ".", t_.Path("docs"), "sub"});
        // The working folder belongs to the whole test process, so it is put back before the
        // results are checked.
        ASSERT_EQ(::chdir(before), 0);
        EXPECT_EQ(o.Status, 0) << o.Errors;
        // Counted in lines because Found would show one entry even if the document had been
        // printed three times.
        EXPECT_EQ(o.Lines, 1u);
        EXPECT_EQ(o.Found, std::set<std::string>{"./sub/deep/note.txt"});
    }
    if (!rootReadsAll) {
        const Outcome o = Run({"x", closed});
        EXPECT_EQ(o.Status, 2);
        EXPECT_NE(o.Errors.find("non leggibile"), std::string::npos) << o.Errors;
    }
    ::chmod(closed.c_str(), 0700);
    // The later tests run in the same process: HOME gets its old value back, or is removed if
    // there was none.
    savedHome != nullptr ? ::setenv("HOME", savedHome, 1) : ::unsetenv("HOME");
}

TEST_F(SearchCommand, NulTerminatedNamesVersionAndOutputErrors) {
    // A line end inside a name would split it in two for RunSearch, so the output goes to a file
    // and is compared byte by byte.
    const std::string odd = t_.File("strani/riga\nnuova.txt", "fornitura\n");
    const std::string out = t_.Path("out.bin");
    const std::string run = Quote(test::kSearchProgram) + " -q0 -e txt fornitura " +
                            Quote(t_.Path("strani")) + " > " + Quote(out);
    EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), 0);
    // The terminator is built as a string of length 1 because the literal "\0" would convert to an
    // empty string, and the check would then miss it.
    EXPECT_EQ(test::ReadFileBytes(out), odd + std::string(1, '\0'));

    const Outcome version = Run({"-V"});
    EXPECT_EQ(version.Status, 0);
    ASSERT_EQ(version.Found.size(), 1u);
    // rfind with position 0 can match only at the start, so 0 means "begins with". The version
    // number after the name is left free.
    EXPECT_EQ(version.Found.begin()->rfind("quelvano-search ", 0), 0u);

    // Writes to /dev/full fail as on a full disk, so the program has to notice that its help did
    // not get out and answer 2.
    const std::string full = Quote(test::kSearchProgram) + " --help > /dev/full 2> /dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(full.c_str())), 2);
    // A reader that had enough of the help is no writing error.
    const std::string early = "set -o pipefail; " + Quote(test::kSearchProgram) + " --help 2>" +
                              Quote(errors_) + " | head -c 1 > /dev/null";
    // With pipefail a failure of the program shows in the status of the pipeline, where otherwise
    // head's alone would count. bash is named because a plain sh may lack that option.
    EXPECT_EQ(WEXITSTATUS(std::system(("bash -c " + Quote(early)).c_str())), 0);
    EXPECT_EQ(test::ReadFileBytes(errors_), "");
}

// Decodes base64 by gathering 6 bits per character and giving out a byte as soon as 8 are there.
// For "TWE=": T and W are 19 and 22, 12 bits, which give 0x4D, "M", and leave 4; E is 4, making 10
// bits, which give 0x61, "a", and leave 2. The "=" is not a digit, so the loop stops and the 2
// bits are dropped.
std::string Base64Decoded(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::size_t value = digits.find(c);
        if (value == std::string::npos) {
            break;
        }
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // Bits already given out stay above the new ones in the variable, so the mask is
            // needed to keep just the 8 of this byte.
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

TEST_F(SearchCommand, WhereTheTextWasFoundAsLinesOrJson) {
    const Outcome places =
        Run({"-q", "-n", "-e", "odt", "-e", "pdf", "-e", "txt", "fornitura", t_.Path("docs")});
    // The place depends on the kind: paragraph for the ODT, page for the PDF, line for the text.
    // The heading is paragraph 1, so the match is in paragraph 2, and the words shown around it
    // reach back into the heading.
    EXPECT_EQ(places.Found, (std::set<std::string>{
                                odt_ + ":§2: Offerta la fornitura di -x",
                                pdf_ + ":p1: Listino: la fornitura 2024",
                                txt_ + ":l2: la fornitura",
                            }));

    // One object per line: every found document, every unreadable one, and
    // the summary last; a name that is not UTF-8 can be rebuilt.
    const std::string odd = t_.File("docs/nome\xFF.txt", "x\ny\nla FORNITURA qui\n");
    const std::string out = t_.Path("out.jsonl");
    // Written to a file because the order matters here: the summary must come last, and the set of
    // RunSearch would lose that.
    const std::string run = Quote(test::kSearchProgram) + " --json fornitura " +
                            Quote(t_.Path("docs")) + " > " + Quote(out) + " 2>" + Quote(errors_);
    EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), 2);
    // With --json the unreadable document is an object on standard output, so nothing about it is
    // repeated on standard error, though the status is still 2.
    EXPECT_EQ(test::ReadFileBytes(errors_), "");
    std::istringstream lines(test::ReadFileBytes(out));
    std::map<std::string, nlohmann::json> found;
    std::vector<nlohmann::json> unreadable, objects;
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(nlohmann::json::parse(line));
    }
    // Four documents found, one unreadable and the summary.
    ASSERT_EQ(objects.size(), 6u);
    for (const auto& o : objects) {
        if (o["type"] == "found") {
            // The key is the name's real bytes: decoded from path_base64 where the object has it,
            // as for the name with the byte 0xFF, otherwise the path itself. This lets the lookups
            // below use the paths as they are on disk.
            found[o.contains("path_base64") ? Base64Decoded(o["path_base64"])
                                            : o["path"].get<std::string>()] = o;
        } else if (o["type"] == "unreadable") {
            unreadable.push_back(o);
        }
    }
    ASSERT_EQ(found.size(), 4u);
    ASSERT_EQ(found.count(odd), 1u);
    const auto& text = found[odd];
    EXPECT_EQ(text["kind"], "Testo");
    // 2 bytes for each of the first two lines and 17 for the third, line end included.
    EXPECT_EQ(text["size"], 21);
    EXPECT_EQ(text["place"], nlohmann::json::parse(R"({"kind":"line","number":3,"code":"l3"})"));
    EXPECT_EQ(text["snippet"]["text"], "la FORNITURA qui");  // the words of line 3
    EXPECT_EQ(text["snippet"]["match"], "FORNITURA");
    // "la " takes positions 0 to 2, so the match starts at 3 and runs for the 9 letters of
    // "FORNITURA".
    EXPECT_EQ(text["snippet"]["start"], 3);
    EXPECT_EQ(text["snippet"]["length"], 9);
    EXPECT_EQ(found[pdf_]["place"]["kind"], "page");
    EXPECT_EQ(found[odt_]["place"]["number"], 2);
    EXPECT_EQ(std::string(found[odt_]["modified"]).size(), 20u);  // 2026-12-16T06:00:00Z
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0]["path"], broken_);
    EXPECT_EQ(unreadable[0]["reason"], "Errore nell'estrazione dei dati da (non è un archivio ZIP)");
    EXPECT_EQ(objects[5]["type"], "summary");
    // Listed counts the documents looked at, with or without a match: the four found, altro.txt
    // without the text and the broken spreadsheet.
    EXPECT_EQ(objects[5]["listed"], 6);
    EXPECT_EQ(objects[5]["found"], 4);
    EXPECT_EQ(objects[5]["unreadable"], 1);
    EXPECT_EQ(objects[5]["interrupted"], false);

    // A name that looks like the end of the line's path and the start of a
    // reason is the document's whole name all the same.
    const std::string tricky = t_.File("strani/rapporto\"  (bozza).pdf", "non un PDF");
    const std::string again = Quote(test::kSearchProgram) + " --json fornitura " +
                              Quote(t_.Path("strani")) + " > " + Quote(out) + " 2>" +
                              Quote(errors_);
    EXPECT_EQ(WEXITSTATUS(std::system(again.c_str())), 2);
    // Only the first line is parsed: the output holds one object per line, so the whole of it is
    // not a single JSON value.
    const nlohmann::json odd2 =
        nlohmann::json::parse(test::ReadFileBytes(out).substr(0, test::ReadFileBytes(out).find('\n')));
    EXPECT_EQ(odd2["type"], "unreadable");
    EXPECT_EQ(odd2["path"], tricky);
    EXPECT_EQ(odd2["reason"], "Errore nell'apertura del file (non è un file PDF)");
}

TEST_F(SearchCommand, AMailboxIsPlacedAtItsMessage) {
    // The line that opens each message in a mailbox. It stands before both messages, and only the
    // second holds the text, so the expected number is 2.
    const std::string from = "From m@esempio.it Mon Jan  1 00:00:00 2024\n";
    t_.File("posta/archivio.mbox", from + "Subject: primo\n\nniente\n\n" + from +
                                       "Subject: Offerta [carta]\n\nla fornitura arriva\n");
    const std::string out = t_.Path("out.jsonl");
    const std::string run = Quote(test::kSearchProgram) + " --json -e mbox fornitura " +
                            Quote(t_.Path("posta")) + " > " + Quote(out) + " 2>" + Quote(errors_);
    EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), 0);
    const nlohmann::json found = nlohmann::json::parse(
        test::ReadFileBytes(out).substr(0, test::ReadFileBytes(out).find('\n')));
    EXPECT_EQ(found["kind"], "Caselle di posta");
    // The expected subject contains square brackets, the same signs that enclose it in the code.
    // They are kept as they are, giving "m2[Offerta [carta]]", while number and subject also come
    // as fields of their own.
    EXPECT_EQ(found["place"], nlohmann::json::parse(R"({"kind":"message","number":2,)"
                                                    R"("subject":"Offerta [carta]",)"
                                                    R"("code":"m2[Offerta [carta]]"})"));
    const std::string places = Quote(test::kSearchProgram) + " -n -e mbox fornitura " +
                               Quote(t_.Path("posta")) + " > " + Quote(out);
    EXPECT_EQ(WEXITSTATUS(std::system(places.c_str())), 0);
    // The words after it run into the subject, which comes after the body.
    EXPECT_EQ(test::ReadFileBytes(out),
              t_.Path("posta/archivio.mbox") +
                  ":m2[Offerta [carta]]: la fornitura arriva Offerta [carta]\n");
}

// With -z every member of an archive whose name matches is a result of its
// own, named archive//member (two fields in JSON); without it, archives are
// not read.
TEST_F(SearchCommand, ArchiveMembersAreResultsOfTheirOwn) {
    const std::string zip = t_.Path("pacchi/gara.zip");
    const std::string tgz = t_.Path("pacchi/vecchi.tar.gz");
    std::filesystem::create_directories(t_.Path("pacchi"));
    // Two members hold the text and leggimi.txt does not, so each copy of this archive should give
    // two results.
    test::WriteArchive(zip, "zip", "",
                       {{"offerta/listino.pdf", test::ReadFileBytes(pdf_)},
                        {"offerta/offerta.odt", test::ReadFileBytes(odt_)},
                        {"leggimi.txt", "niente"}});
    // The first archive goes whole into the second, so its members must be found again one level
    // deeper, with one more "//" in their names.
    test::WriteArchive(tgz, "tar", "gzip",
                       {{"note.txt", "la fornitura\n"},
                        {"interno.zip", test::ReadFileBytes(zip)}});
    // Protected by a password: its member cannot be read, and that is what makes the searches with
    // -z below end with 2 although they find documents.
    test::WriteArchive(t_.Path("pacchi/chiuso.zip"), "zip", "",
                       {{"segreto.txt", "la fornitura"}}, "parola");
    // Status 1 and not 2: without -z the protected archive is not even opened, so it cannot be
    // reported as unreadable.
    EXPECT_EQ(Run({"-q", "fornitura", t_.Path("pacchi")}).Status, 1);
    // One worker walks an archive and searches its members; several share
    // them out as it is walked: the same answers, with the cache and without.
    Outcome o;
    for (const char* jobs : {"1", "4", "4", "1"}) {
        o = Run({"-z", "-n", "-j", jobs, "la fornitura", t_.Path("pacchi")});
        EXPECT_EQ(o.Status, 2) << jobs;
        EXPECT_EQ(o.Found, (std::set<std::string>{
                           zip + "//offerta/listino.pdf:p1: Listino: la fornitura 2024",
                           zip + "//offerta/offerta.odt:§2: Offerta la fornitura di -x",
                           tgz + "//note.txt:l1: la fornitura",
                           tgz + "//interno.zip//offerta/listino.pdf:p1: Listino: la fornitura 2024",
                           tgz + "//interno.zip//offerta/offerta.odt:§2: Offerta la fornitura di -x"}))
            << jobs;
    }
    EXPECT_NE(o.Errors.find("Errore nell'apertura del file: \"" + t_.Path("pacchi/chiuso.zip") +
                            "//segreto.txt\"  (archivio protetto da password)"),
              std::string::npos)
        << o.Errors;
    // -e narrows the members too.
    o = Run({"-z", "-e", "txt", "la fornitura", t_.Path("pacchi")});
    // The PDF and ODT members drop out. The text inside the inner archive is of the right kind but
    // does not hold the phrase, so a single result is left.
    EXPECT_EQ(o.Found, (std::set<std::string>{tgz + "//note.txt"}));
    o = Run({"-z", "--json", "-e", "txt", "la fornitura", t_.Path("pacchi")});
    std::vector<nlohmann::json> lines;
    for (const std::string& line : o.Found) {
        lines.push_back(nlohmann::json::parse(line));
    }
    // The lines come out of a set, so their position says nothing about the order of printing; the
    // object is picked by its type.
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [](const nlohmann::json& j) { return j["type"] == "found"; });
    ASSERT_NE(found, lines.end());
    EXPECT_EQ((*found)["path"], tgz);
    EXPECT_EQ((*found)["member"], "note.txt");
    EXPECT_EQ((*found)["kind"], "Testo");
    // The size is that of the member, "la fornitura" and its line end, not that of the archive.
    EXPECT_EQ((*found)["size"], 13);
}

TEST_F(SearchCommand, TwoCopiesAtOnceKeepTheirTemporaryFilesApart) {
    // The same documents at the same positions of both lists: the temporary
    // names would be equal if both copies shared one work folder.
    for (int i = 0; i < 6; ++i) {
        test::WriteTextPdf(t_.Path("pdf/" + std::to_string(i) + ".pdf"), {"comune a tutti"});
    }
    const std::string one = t_.Path("uno.txt"), two = t_.Path("due.txt");
    const std::string run =
        Quote(test::kSearchProgram) + " -q -j 2 -e pdf comune " + Quote(t_.Path("pdf"));
    // The first copy goes to the background and the second starts beside it; wait holds the shell
    // until the first has ended too, so both outputs are complete when read. Standard error goes
    // into the same files, where the checks below look for messages.
    const std::string command =
        run + " >" + Quote(one) + " 2>&1 & " + run + " >" + Quote(two) + " 2>&1; wait";
    ASSERT_EQ(std::system(("/bin/sh -c " + Quote(command)).c_str()), 0);
    for (const std::string& output : {one, two}) {
        const std::string text = test::ReadFileBytes(output);
        // The status of the command says nothing about the two searches, so the outputs do: a
        // temporary file overwritten or removed by the other copy would show as a missing line or
        // an error.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
        EXPECT_EQ(text.find("Errore"), std::string::npos) << text;
    }
}

// Ctrl+C and SIGTERM interrupt alike; SIGTERM is used because a shell may
// start background commands with SIGINT ignored.
TEST_F(SearchCommand, AnInterruptEndsTheConversionsInProgressAtOnce) {
    // A copy of the program with its own settings: a converter that would
    // take half a minute per document.
    const std::string folder = t_.Dir("programma");
    // The program reads the quelvano.conf beside it, so a copy in a folder of its own can have
    // other settings without touching those of the other tests.
    const std::string program = folder + "/quelvano-search";
    std::filesystem::copy_file(test::kSearchProgram, program);
    const std::string slow = t_.File("programma/lento.sh", "#!/bin/sh\nsleep 30\necho x\n");
    // The converter is run as a program, so the script needs the right to execute.
    std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
    // The slow script takes the place of the PDF converter. With the cache off, no stored text can
    // spare the program from running it.
    t_.File("programma/quelvano.conf",
            "pdf_cache = off\nconverter_confinement = off\npdftotext_path = " + slow + "\n");
    for (int i = 0; i < 3; ++i) {
        test::WriteTextPdf(t_.Path("pdf/" + std::to_string(i) + ".pdf"), {"x"});
    }
    // The shell starts the search, gives it half a second to get into the first conversion, and
    // sends SIGTERM. A second background job kills the search after 10 seconds, well before the
    // script's 30, so a hang fails the test instead of blocking it. The shell's own status is that
    // of the search, through wait.
    const std::string command = Quote(program) + " -q -j 1 -e pdf x " + Quote(t_.Path("pdf")) +
                                " >/dev/null 2>" + Quote(errors_) +
                                " & pid=$!; sleep 0.5; kill -TERM $pid;"
                                " (sleep 10; kill -KILL $pid 2>/dev/null) & wait $pid";
    const int status = std::system(("/bin/sh -c " + Quote(command)).c_str());
    // Not waited for (a hang would be killed: 137): the document being
    // converted is neither found nor listed.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // Only the beginning is compared because the duration that follows varies. None of the three
    // documents counts as found: with one worker, the first was still being converted.
    EXPECT_EQ(test::ReadFileBytes(errors_).rfind(
                  "Ricerca interrotta dall'utente  -  Files trovati: 0 su 3  -  Durata: ", 0),
              0u)
        << test::ReadFileBytes(errors_);
}

TEST_F(SearchCommand, CsvOfTheFoundDocumentsToAFileOrInsteadOfThePaths) {
    const std::string csv = t_.Path("out dir/esito.csv");
    std::filesystem::create_directories(t_.Path("out dir"));
    // With a file name for --csv the paths are still printed, so both outputs are checked.
    const Outcome o =
        Run({"-q", "-j", "1", "--csv", csv, "-e", "txt", "fornitura", t_.Path("docs")});
    EXPECT_EQ(o.Status, 0);
    EXPECT_EQ(o.Found, std::set<std::string>{txt_});
    const std::string text = test::ReadFileBytes(csv);
    const std::string titles =
        "\"Directory di appartenenza\";\"Nome del documento\";Tipo;\"Ultima modifica\";"
        "Dimensione\n";
    ASSERT_EQ(text.rfind(titles, 0), 0u) << text;
    const std::string row = text.substr(titles.size());
    EXPECT_EQ(row.rfind(t_.Path("docs/sub/deep") + ";note.txt;txt;\"", 0), 0u) << row;
    // The row ends with the closing quote of the date, a semicolon and the size. The date itself
    // is not compared, since it is that of the file just written.
    EXPECT_EQ(row.substr(row.size() - 5), "\";21\n") << row;  // 21 bytes

    // "-": the CSV on standard output, not the paths.
    const Outcome onOutput = Run({"-q", "--csv", "-", "-e", "txt", "fornitura", t_.Path("docs")});
    EXPECT_EQ(onOutput.Status, 0);
    // The row of titles and one document. The titles are compared without their line end, which
    // RunSearch has already taken off.
    EXPECT_EQ(onOutput.Found.size(), 2u);
    EXPECT_EQ(onOutput.Found.count(titles.substr(0, titles.size() - 1)), 1u);

    // A document named as a formula stays text in a spreadsheet.
    t_.File("formule/=1+1.txt", "la fornitura\n");
    const Outcome formula = Run({"-q", "--csv", "-", "fornitura", t_.Path("formule")});
    EXPECT_EQ(std::count_if(formula.Found.begin(), formula.Found.end(),
                            [&](const std::string& line) {
                                // An apostrophe is put before the "=", so the name is taken as
                                // text and not worked out as a formula.
                                return line.rfind(t_.Path("formule") + ";'=1+1.txt;txt;", 0) == 0;
                            }),
              1);

    // A file that cannot be written: said at once, before any searching.
    const Outcome refused =
        Run({"-q", "--csv", t_.Path("manca/x.csv"), "fornitura", t_.Path("docs")});
    EXPECT_EQ(refused.Status, 2);
    EXPECT_TRUE(refused.Found.empty());
    EXPECT_NE(refused.Errors.find("impossibile scrivere \"" + t_.Path("manca/x.csv") + "\""),
              std::string::npos)
        << refused.Errors;
}

// A repository searched from a terminal started in the folder that holds it
// (which puts the program in repository mode), with quelvano.conf beside a
// copy of the program naming the second excluded folder and the archive.
TEST_F(SearchCommand, RepositoryOptions) {
    const std::string root = test::WriteRepositoryTree(t_);
    const std::string program = t_.Path("bin/quelvano-search");
    std::filesystem::create_directories(t_.Path("bin"));
    std::filesystem::copy_file(test::kSearchProgram, program);
    test::WriteFileBytes(t_.Path("bin/quelvano.conf"), test::kRepositorySettings);
    // Runs the copy from the repository's folder and returns the bare names of the documents
    // found. The options are joined unquoted so that the shell splits them into words. The start
    // folders are in single quotes because they hold backslashes and a semicolon, which the shell
    // would otherwise interpret.
    const auto run = [&](const std::string& options) {
        const std::string command = "cd " + Quote(root) + " && " + Quote(program) + " -q -j 1 " +
                                    options + " fornitura 'R:\\App\\PAY;V:\\Vecchi\\PAY' 2>" +
                                    Quote(errors_);
        std::set<std::string> found;
        FILE* pipe = ::popen(command.c_str(), "r");
        std::array<char, 4096> line;
        while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
            std::string text(line.data());
            text.pop_back();
            // Keeps what follows the last "/", so the expected sets need no paths. Names that
            // differ only in case, such as spec.txt and SPEC.TXT, remain two entries.
            found.insert(text.substr(text.rfind('/') + 1));
        }
        // Each of these searches must find something and meet no trouble, because grep's 0 is
        // required whatever the options.
        EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 0) << options;
        EXPECT_EQ(test::ReadFileBytes(errors_), "") << options;
        return found;
    };
    using Names = std::set<std::string>;
    EXPECT_EQ(run(""), (Names{"spec.txt", "SPEC.TXT", "x.txt", "p.txt", "n.txt"}));
    EXPECT_EQ(run("--optimise-analyses"), (Names{"SPEC.TXT", "p.txt", "n.txt"}));
    // "note" in lower case selects its type, and the option can be repeated, each use adding one
    // type. p.txt, found without the types, is left out.
    EXPECT_EQ(run("--optimise-analyses --analysis-type note --analysis-type FUNZ"),
              (Names{"SPEC.TXT", "n.txt"}));
    // Outside repository mode the folders and the archive are ordinary ones.
    std::filesystem::remove(root + "/R");
    // The same command and folders give eight names instead of five once "R" is gone from the
    // root.
    EXPECT_EQ(run("").size(), 8u);

    TSearchCommand command;
    std::string error;
    // From here the parser is called directly, without a program or a tree. It returns false and
    // leaves the reason in error.
    EXPECT_FALSE(
        ParseSearchCommand({"--analysis-type", "NOTE", "t", "/a"}, {".odt"}, 4, 8, command, error));
    EXPECT_EQ(error, "L'opzione --analysis-type vale solo con --optimise-analyses");
    EXPECT_FALSE(ParseSearchCommand({"--optimise-analyses", "--analysis-type", "TECH", "t", "/a"},
                                    {".odt"}, 4, 8, command, error));
    // Only the beginning of the message is compared, up to the first types it lists.
    EXPECT_EQ(error.rfind("Tipo di analisi sconosciuto: \"TECH\" (DEF_REQ, FUNZ,", 0), 0u);
    TSearchCommand typed;
    ASSERT_TRUE(ParseSearchCommand(
        {"--optimise-analyses", "--analysis-type", "tech/prog", "--analysis-type=NOTE", "t", "/a"},
        {".odt"}, 4, 8, typed, error));
    EXPECT_TRUE(typed.Params.OptimiseAnalyses);
    // The types are stored as numbers in a set, so neither the order in which they were given nor
    // their case matters. Both ways of writing the value, after a space and after "=", add to the
    // same set.
    EXPECT_EQ(typed.Params.AnalysisTypes, (std::set<int>{3, 8}));
}

TEST(ParseSearchCommand, DefaultsFollowTheWindow) {
    TSearchCommand command;
    std::string error;
    // The list of extensions, 4 and 8 stand in for what the program would pass. With no options
    // given, the list becomes the extensions searched and 4 the number of concurrent searches.
    ASSERT_TRUE(ParseSearchCommand({"testo", "/a;/b"}, {".odt", ".txt"}, 4, 8, command, error));
    const TSearchParams& p = command.Params;
    EXPECT_EQ(p.NamePattern, "*");
    EXPECT_EQ(p.ValidExtensions, (std::vector<std::string>{".odt", ".txt"}));
    EXPECT_TRUE(p.StandardSearch);
    EXPECT_TRUE(p.NormaliseSpaces);
    EXPECT_TRUE(p.IncludeSubdirectories);
    EXPECT_FALSE(p.CaseSensitive);
    EXPECT_EQ(p.ConcurrentSearches, 4);
    // 9 is over the 8 passed as the last number, so it is refused rather than lowered to it.
    EXPECT_FALSE(ParseSearchCommand({"-j", "9", "t", "/a"}, {".odt"}, 4, 8, command, error));
}

// A value that begins with "-" is the option's value, not more options.
TEST(ParseSearchCommand, ValuesThatBeginWithADash) {
    TSearchCommand c;
    std::string error;
    ASSERT_TRUE(ParseSearchCommand({"-p", "-bozza*", "t", "/a"}, {".odt"}, 4, 8, c, error))
        << error;
    EXPECT_EQ(c.Params.NamePattern, "-bozza*");
    // A fresh command before each parse, so that no value left by the one before can make a check
    // pass.
    c = {};
    ASSERT_TRUE(
        ParseSearchCommand({"--csv", "-esito.csv", "fornitura", "d"}, {".odt"}, 4, 8, c, error))
        << error;
    EXPECT_EQ(c.CsvFile, "-esito.csv");
    EXPECT_EQ(c.Params.SearchText, "fornitura");
    // Shows that "-esito.csv" was not read as options: taken that way, its "-e" would have set an
    // extension and this list would no longer be the default.
    EXPECT_EQ(c.Params.ValidExtensions, std::vector<std::string>{".odt"});
    // Short options still combine, with a value attached or next.
    c = {};
    // In "-cwp" the first two letters are switches and p needs a value, which it takes from the
    // next argument even though that begins with a dash. In "-j2" the value is attached.
    ASSERT_TRUE(ParseSearchCommand({"-cwp", "-x*", "-j2", "t", "/a"}, {".odt"}, 4, 8, c, error))
        << error;
    EXPECT_TRUE(c.Params.CaseSensitive && c.Params.WholeWordsOnly);
    EXPECT_EQ(c.Params.NamePattern, "-x*");
    EXPECT_EQ(c.Params.ConcurrentSearches, 2);
    c = {};
    EXPECT_FALSE(ParseSearchCommand({"-cz", "t", "/a"}, {".odt"}, 4, 8, c, error));
    EXPECT_EQ(error, "Opzione sconosciuta: -z (in \"-cz\")");
}

}  // namespace
}  // namespace quelvano
