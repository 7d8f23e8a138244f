// The web page reader: the text a browser shows, in the character set the page
// declares or its bytes tell, on written cases and on broken or hostile pages.
#include "HtmlText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "AsciiText.h"
#include "CharsetDecoder.h"
#include "KetivoRicerche.h"
#include "TestDir.h"

namespace quelvano {
namespace {

// In the expected text a line feed ends each block, a vertical tab stands for a br element inside
// one, and the page's title comes last. In the broken case the div closes the open paragraph and
// the stray end of b is ignored, so "trequattro" stays one word.
TEST(HtmlText, WhatABrowserShows) {
    const struct {
        const char* Name;
        std::string Html;
        std::string Text;
    } cases[] = {
        {"blocks are lines, blanks folded, inline markup joins",
         "<html><head><title> Il\n titolo </title></head><body><h1>Capo</h1>"
         "<p>la\n   for<b>ni</b>tura\tarriva</p><div>uno<br>due</div><ul><li>a<li>b</ul>",
         "Capo\nla fornitura arriva\nuno\vdue\na\nb\nIl titolo\n"},
        {"entities, a no-break space is a blank",
         "<p>Perch&eacute; &amp; &#8364;&#x20AC; 10&nbsp;euro &lt;x&gt;</p>",
         "Perché & €€ 10 euro <x>\n"},
        {"scripts, styles, comments and templates are not text",
         "<p>a<script>var x = '<p>no</p>';</script>b<style>p{}</style>c<!-- no -->d"
         "<template>no</template></p>",
         "abcd\n"},
        {"pre keeps its lines and blanks", "<pre>uno  due\r\n  tre\n</pre><p>x</p>",
         "uno  due\n  tre\nx\n"},
        {"cells are lines", "<table><tr><td>a</td><td>b</td></tr><tr><th>c</th></tr></table>",
         "a\nb\nc\n"},
        {"broken markup is read as a browser would", "<p>uno<div>due<p>tre</b>quattro",
         "uno\ndue\ntrequattro\n"},
        {"an unterminated comment hides the rest", "<p>uno</p><!-- mai chiuso <p>due</p>",
         "uno\n"},
        {"bytes no character set explains are \"?\"", "<p>a\x01" "b</p>",
         "a?b\n"},
        {"C1 controls of UTF-8 are \"?\"", "<p>a\xC2\x85" "b\xC2\x9F\xC2\xA0" "c</p>",
         "a?b? c\n"},
        {"what comes after the end of the page is shown too",
         "<html><head><title>T</title></head><body><p>indice</p></body></html>\n"
         "<h1>Capitolo</h1><p>dopo la fine</p></BODY >\n</Html\n>\n<p>ancora</p>",
         "indice\nCapitolo\ndopo la fine\nancora\nT\n"},
    };
    for (const auto& c : cases) {
        std::string text;
        HtmlToText(c.Html, text);
        EXPECT_EQ(text, c.Text) << c.Name;
    }
    // The same however the bytes arrive.
    const std::string late = "<body><p>prima</p></body></html><p>dopo</p></html><p>fine</p>";
    // A step of 1 cuts inside every tag and word, so the maker has to carry what is unfinished
    // from one call to the next.
    for (std::size_t step = 1; step < 9; ++step) {
        THtmlTextMaker maker("UTF-8", 1 << 20);
        std::string pieces;
        for (std::size_t at = 0; at < late.size(); at += step) {
            // Only the last piece is flagged as the end: with 61 bytes and a step of 8 that is the
            // piece at 56, which substr shortens to 5 bytes.
            maker.Feed(std::string_view(late).substr(at, step), at + step >= late.size(), pieces);
        }
        EXPECT_EQ(pieces, "prima\ndopo\nfine\n") << step;
    }
    std::string text;
    std::string title;
    EXPECT_TRUE(HtmlToText("<title>Listino\n2024</title><p>x", text, &title));
    EXPECT_EQ(title, "Listino 2024");
    // A long title is cut to 1,024 bytes at a whole character, blanks folded.
    std::string words;
    for (int i = 0; i < 150; ++i) {
        words += "uno  a\tè ";  // blanks before an ASCII letter and before a wider one
    }
    // With shift 0, 113 folded rounds of 9 bytes fill 1,017, so byte 1,024 is the first half of an
    // "è", which has to be left out whole.
    for (int shift = 0; shift < 9; ++shift) {  // a blank and a character at every byte
        HtmlToText("<title>" + std::string(shift, 'x') + words + "</title>", text, &title);
        EXPECT_LE(title.size(), 1024u) << shift;
        EXPECT_GE(title.size(), 1018u) << shift;
        EXPECT_EQ(IncompleteUtf8Tail(title), 0u) << shift;
    }
    // What the parser must hold at once is bounded: a comment, a tag or a
    // text without end stops the reading, with the text before it kept.
    for (const std::string& endless :
         {"<!-- " + std::string(3000000, 'x'), "<p title=\"" + std::string(3000000, 'x'),
          std::string(3000000, 'x')}) {
        // Each tail is 3,000,000 bytes against a limit of 1,048,576. The text argument still holds
        // earlier results here, so the check below also shows that a call replaces it.
        EXPECT_FALSE(HtmlToText("<p>prima</p>" + endless, text, nullptr, 1 << 20));
        EXPECT_EQ(text.substr(0, 6), "prima\n");
    }
    // The same 3,000,000 letters pass under a limit of 4,194,304, so it is the limit and not the
    // size that stops the reading; the result is the letters and one line end.
    EXPECT_TRUE(HtmlToText("<p>" + std::string(3000000, 'x') + "</p>", text, nullptr, 4 << 20));
    EXPECT_EQ(text.size(), 3000001u);
}

// A byte order mark comes first, then a declared character set that is known, then UTF-8 if the
// bytes are valid, then Windows-1252. The byte E0 before an ASCII character is not valid UTF-8, so
// it tells the cases apart: "à" where nothing known is declared, "?" where UTF-8 is.
TEST(HtmlText, TheCharacterSetThePageDeclaresElseUtf8ElseWindows1252) {
    const struct {
        const char* Name;
        // A std::string and not a plain pointer, because the UTF-16 case holds zero bytes; its
        // length of 18 is given for the same reason.
        std::string Html;
        std::string Text;
    } cases[] = {
        {"Latin-1 declared is read as Windows-1252",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"
         "<p>citt\xE0 l\x92uno</p>",
         "città l’uno\n"},
        {"meta charset", "<meta charset='windows-1251'><p>\xEF\xF0\xE8</p>", "при\n"},
        {"XML declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><p>\xA4</p>", "€\n"},
        {"undeclared UTF-8", "<p>città €</p>", "città €\n"},
        {"undeclared and not UTF-8: Windows-1252", "<p>citt\xE0 \x80</p>", "città €\n"},
        {"a character set nobody knows: by the bytes", "<meta charset=x-nessuno><p>citt\xE0</p>",
         "città\n"},
        {"UTF-8 declared, a stray byte is \"?\"", "<meta charset=utf-8><p>citt\xE0!</p>",
         "citt?!\n"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF<p>città</p>", "città\n"},
        {"UTF-16 byte order mark wins over the declaration",
         std::string("\xFF\xFE<\0p\0>\0\xE0\0<\0/\0p\0>\0", 18), "à\n"},
    };
    for (const auto& c : cases) {
        std::string text;
        HtmlToText(c.Html, text);
        EXPECT_EQ(text, c.Text) << c.Name;
    }
    EXPECT_EQ(CharsetForLabel("latin1"), "windows-1252");
    // A declaration that could be read byte by byte shows that the page is not UTF-16, so the
    // label is taken as UTF-8.
    EXPECT_EQ(CharsetForLabel("utf-16"), "UTF-8");
    EXPECT_EQ(CharsetForLabel("nessuno"), "");
}

TEST(HtmlText, AWholePageAsItIsReadAndSearched) {
    test::TestDir t;
    // Long enough to be read in several pieces, the phrase cut between two.
    std::string filler;
    // Each paragraph carries the length so far, which makes it unique, and ends in one line feed,
    // so counting line feeds later counts the paragraphs.
    while (filler.size() < 200000) {
        filler += "<p>riga di riempimento numero " + std::to_string(filler.size()) + "</p>\n";
    }
    const std::string page = t.File(
        "listino.HTM", "<html><head><meta charset=iso-8859-1><title>Listino prezzi</title>"
                       "<script>fornitura()</script></head><body>" +
                           filler + "<p>la <i>forni</i>tura\n di Citt\xE0 di Castello</p>" +
                           filler + "</body></html>");
    const auto search = [&](const std::string& file, const std::string& words, bool accents,
                            TRicerche& r) {
        r.IgnoreAccents = accents;
        r.WantsPlace = true;
        r.PrepareSearchText(words);
        r.RicercaPerEstensione(file);
        return r.Outcome;
    };
    TRicerche r;
    // The match runs across the end of the i element and a line break, without regard to case and,
    // as accents are ignored here, to the one in "Città".
    EXPECT_EQ(search(page, "LA FORNITURA DI citta", true, r), TSearchOutcome::soFound);
    EXPECT_EQ(r.Title, "Listino prezzi");
    EXPECT_EQ(r.Found.Place.Kind, TPlaceKind::Paragraph);
    // A line for each paragraph of the filler, then its own; the title, which
    // is no paragraph of the page, comes after them all.
    EXPECT_EQ(r.Found.Place.Number,
              1u + static_cast<std::uint64_t>(std::count(filler.begin(), filler.end(), '\n')));
    EXPECT_EQ(r.Found.Snippet.Occurrence(), "la fornitura di Città");
    TRicerche inTitle;
    EXPECT_EQ(search(page, "Listino prezzi", false, inTitle), TSearchOutcome::soFound);
    // Words in the title count as found but have no paragraph to point to.
    EXPECT_EQ(inTitle.Found.Place.Kind, TPlaceKind::None);
    TRicerche other;
    // The brackets matter: the body has "fornitura" too, but only the script has it with brackets.
    EXPECT_EQ(search(page, "fornitura()", false, other), TSearchOutcome::soNotFound);
    EXPECT_EQ(search(page, "charset", false, other), TSearchOutcome::soNotFound);

    TRicerche missing;
    // A file that cannot be opened is a failure with the system's reason, not a plain soNotFound.
    EXPECT_EQ(search(t.Path("nessuna.html"), "x", false, missing), TSearchOutcome::soFailed);
    EXPECT_EQ(missing.ErrorMessage, "Errore nell'apertura del file: \"" +
                                        t.Path("nessuna.html") +
                                        "\"  (No such file or directory)");
}

}  // namespace
}  // namespace quelvano
