// The RTF reader: the text a reader of the document sees, on written cases and
// on hostile ones (deep groups, an unterminated group, a huge \bin).
#include "RtfText.h"

#include <gtest/gtest.h>

#include <string>

#include "KetivoRicerche.h"
#include "OdfBuilder.h"
#include "TestDir.h"

namespace quelvano {
namespace {

TEST(RtfText, WhatAReaderOfTheDocumentSees) {
    const struct {
        const char* Name;
        std::string Rtf;
        std::string Text;
    } cases[] = {
        {"paragraphs, tables of fonts and colours, a character of the code page",
         R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times;}}{\colortbl;\red0\green0\blue0;})"
         R"(\f0\fs24 Contratto\par firmato a Citt\'e0 di Castello\par})",
         "Contratto\nfirmato a Città di Castello\n"},
        {"Unicode characters and the characters for older readers",
         R"({\rtf1\uc1 Perch\u233?\uc0  \u8364 \uc1 \u-10179?\u-8704?\par})",
         "Perché €😀\n"},
        {"information, style sheet, picture and ignorable destinations skipped",
         R"({\rtf1{\info{\title Titolo}{\author Mario}}{\stylesheet{\s0 Normal;}})"
         R"({\*\generator Scrittore;}{\pict\pngblip 89504e47}testo)"
         R"({\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt  del link}}\par})",
         "testo del link\n"},
        // Page headers and footers come after the body, whose paragraphs are
        // counted without them, as in the document's other forms.
        {"headers and notes are text",
         R"({\rtf1{\header Intestazione\par}{\footerl Piede}Corpo{\footnote Nota}\par})",
         "CorpoNota\nIntestazione\nPiede"},
        // As LibreOffice and Word write them: a note marked ignorable, a text
        // box's text inside its shape, whose properties and picture are none.
        {"notes and text boxes marked ignorable are text",
         R"({\rtf1 Corpo{\super\chftn}{\*\footnote\pard {\super\chftn} Nota a pi\'e8}\par)"
         R"({\shp{\*\shpinst\shpleft0{\sp{\sn shapeType}{\sv 202}}{\shptxt \pard Nella casella\par}})"
         R"({\shprslt{\*\do\dobxcolumn{\dptxbxtext Nella casella}}}}dopo{\*\bkmkstart x}\par})",
         "Corpo Nota a piè\nNella casella\ndopo\n"},
        {"hidden text is not seen", R"({\rtf1 visto {\v nascosto}ancora\v  celato\v0  fine \v x\plain y\par})",
         "visto ancora fine y\n"},
        {"cells are lines, and a row ends none", R"({\rtf1\trowd a\cell b\cell\row c\par})",
         "a\nb\nc\n"},
        {"control symbols", R"({\rtf1 \{x\} a\\b c\~d e\-f g\_h\tab i\line j})",
         "{x} a\\b c\xC2\xA0" "d ef g-h\ti\vj"},
        // The blank after a control word ends it; a second one is text.
        {"typographic words", R"({\rtf1 l\rquote offerta \ldblquote s\'ec\rdblquote  \endash  fine})",
         "l’offerta “sì” – fine"},
        {"another code page", R"({\rtf1\ansi\ansicpg1250 \'9a\'e8})", "šč"},
        // Bytes Windows-1252 leaves undefined are no control characters.
        {"an undefined byte", R"({\rtf1 a\'81b\'9dc})", "a?b?c"},
        {"the data of \\bin skipped", R"({\rtf1 prima\bin5 {}}}}dopo})", "primadopo"},
        {"\\bin past the end", R"({\rtf1 prima\bin999999999 x})", "prima"},
        {"an unterminated group", R"({\rtf1 {ciao)", "ciao"},
        {"a lone surrogate and a cut escape", R"({\rtf1 a\u-10179?b\')", "a?b"},
        {"a double-byte code page", R"({\rtf1\ansi\ansicpg932 \'82\'a0\'b1x\'93\'fa\par})",
         "あｱx日\n"},
        {"the character set of the font", R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\fcharset204 Cyr;})"
                                          R"({\f2\fcharset136 Ming;}}\f0 \'e8 {\f1 \'cf\'f0} \f2 \'a4\'a4})",
         "è Пр 中"},
        {"a lead byte without its pair", R"({\rtf1\ansicpg936 a\'b0})", "a?"},
        // Text without a font of its own, or after \plain, is in the default font's.
        {"the character set of the default font",
         R"({\rtf1\ansi\ansicpg1252\deff1{\fonttbl{\f0 Arial;}{\f1\fcharset204 Cyr;}})"
         R"(\'cf\'f0\'e8\'e2\'e5\'f2 {\f0 \'e8} \plain \'cf\'f0\par})",
         "Привет è Пр\n"},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_TRUE(RtfToText(c.Rtf, text)) << c.Name;
        EXPECT_EQ(text, c.Text) << c.Name;
    }
    std::string text;
    EXPECT_FALSE(RtfToText("ciao", text));
    EXPECT_FALSE(RtfToText("{\\rt", text));
    // A million nested groups: read, with no stack of a million states.
    const std::string deep = "{\\rtf1 " + std::string(1000000, '{') + "fondo" +
                             std::string(1000000, '}') + " dopo}";
    EXPECT_TRUE(RtfToText(deep, text));
    EXPECT_EQ(text, "fondo dopo");
}

TEST(RtfText, ReadAPieceAtATime) {
    test::TestDir t;
    // Control words, an escape and the data of \bin across the pieces in
    // which the file is read (64 KiB), and text after pictures of any size.
    std::string rtf = "{\\rtf1\\ansi ";
    while (rtf.size() < 65536 - 3) {
        rtf += "x";
    }
    rtf += "\\'e0 la fornitura\\par ";  // the escape begins 3 bytes before the end
    rtf += "{\\pict\\bin200000 " + std::string(200000, '{') + "}";
    rtf += std::string(300000, 'y') + "\\par{\\*\\generator x;}Citt\\'e0 di Castello\\par}";
    const std::string file = t.File("grande.rtf", rtf);
    std::string whole;
    ASSERT_TRUE(RtfToText(rtf, whole));
    EXPECT_EQ(whole.substr(whole.size() - 22), "yy\nCittà di Castello\n");
    for (const char* phrase : {"à la fornitura", "Città di Castello"}) {
        TRicerche r;
        r.WantsPlace = true;
        r.PrepareSearchText(phrase);
        r.RicercaPerEstensione(file);
        EXPECT_EQ(r.Outcome, TSearchOutcome::soFound) << phrase;
    }
    TRicerche r;
    r.PrepareSearchText("{{{");
    r.RicercaPerEstensione(file);
    EXPECT_EQ(r.Outcome, TSearchOutcome::soNotFound);
}

TEST(RtfText, SearchedLikeTheOtherKinds) {
    test::TestDir t;
    const std::string rtf = t.File(
        "lettera.RTF",
        R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Gentile cliente,\par la fornitura arriva )"
        R"(a Citt\'e0 di Castello\par})");
    const auto search = [&](const std::string& file, const std::string& words, bool accents,
                            TFoundPlace* found = nullptr) {
        TRicerche r;
        r.IgnoreAccents = accents;
        r.WantsPlace = found != nullptr;
        r.PrepareSearchText(words);
        r.RicercaPerEstensione(file);
        if (found != nullptr) {
            *found = r.Found;
        }
        return std::make_pair(r.Outcome, r.ErrorMessage);
    };
    TFoundPlace found;
    EXPECT_EQ(search(rtf, "LA FORNITURA", false, &found).first, TSearchOutcome::soFound);
    EXPECT_EQ(found.Place.Kind, TPlaceKind::Paragraph);
    EXPECT_EQ(found.Place.Number, 2u);
    EXPECT_EQ(search(rtf, "citta di castello", true).first, TSearchOutcome::soFound);
    EXPECT_EQ(search(rtf, "Arial", false).first, TSearchOutcome::soNotFound);
    EXPECT_EQ(search(rtf, "cliente la", false).first, TSearchOutcome::soNotFound);

    const std::string other = t.File("finto.rtf", "non RTF");
    EXPECT_EQ(search(other, "x", false),
              std::make_pair(TSearchOutcome::soFailed,
                             "Errore nell'apertura del file: \"" + other +
                                 "\"  (non è un documento RTF)"));
}

}  // namespace
}  // namespace quelvano
