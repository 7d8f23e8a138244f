#include "AsciiText.h"

#include <gtest/gtest.h>

#include <tuple>

namespace quelvano {
namespace {

TEST(RecodeUtf8, ReplacesEveryBadByteByAQuestionMark) {
    struct Case {
        std::string In, Out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"perch\xC3\xA9", "perch\xC3\xA9"},        // é
        {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},      // €
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four bytes
        {"caf\xE9", "caf?"},                       // ISO 8859-1 é
        {"\xE2\x82"
         "A",
         "??A"},                       // truncated sequence
        {"\xC0\xAF", "??"},            // overlong
        {"\xED\xA0\x80", "???"},       // surrogate
        {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
        {"\x80x\xBF", "?x?"},          // lone continuation bytes
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecodeUtf8(c.In), c.Out);
        EXPECT_EQ(IsValidUtf8(c.In), c.In == c.Out);
    }
}

// A line is UTF-8 as it is, or with characters beyond the Basic Multilingual
// Plane written as two encoded surrogates (CESU-8, as catdoc writes them),
// or else Windows-1252.
TEST(AppendLineAsUtf8, Utf8ThenCesu8PairsThenWindows1252) {
    const struct {
        std::string In, Out;
    } cases[] = {
        {"caff\xC3\xA8 \xF0\x9F\x98\x80", "caff\xC3\xA8 \xF0\x9F\x98\x80"},
        // U+1F600 as the surrogates D83D DE00, each in three bytes.
        {"caff\xC3\xA8 \xED\xA0\xBD\xED\xB8\x80 citt\xC3\xA0",
         "caff\xC3\xA8 \xF0\x9F\x98\x80 citt\xC3\xA0"},
        {"\xED\xA0\xBD\xED\xB8\x80", "\xF0\x9F\x98\x80"},
        // A surrogate alone is no character: the line is not UTF-8.
        {"caff\xE8 \xED\xA0\xBD", "caff\xC3\xA8 \xC3\xAD\xC2\xA0\xC2\xBD"},
        {"\xED\xB8\x80\xED\xA0\xBD", "\xC3\xAD\xC2\xB8\xE2\x82\xAC\xC3\xAD\xC2\xA0\xC2\xBD"},
        {"caff\xE8", "caff\xC3\xA8"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        AppendLineAsUtf8(c.In, out);
        EXPECT_EQ(out, "x" + c.Out) << c.In;
    }
}

TEST(AsciiText, FoldsOnlyAsciiLettersAndOrdersPaths) {
    EXPECT_EQ(UpperAsciiCopy("abz AZ \xC3\xA9{"), "ABZ AZ \xC3\xA9{");
    EXPECT_LT(ComparePaths("/d/a.odt", "/d/B.odt"), 0);
    EXPECT_LT(ComparePaths("/d/A.odt", "/d/a.odt"), 0);  // ties in byte order
    EXPECT_EQ(ComparePaths("/d/a.odt", "/d/a.odt"), 0);
    // "_" (0x5F) sorts after the upper-cased letters, before the lower-case ones.
    EXPECT_LT(ComparePaths("/d/z", "/d/_"), 0);
    EXPECT_EQ(TrimBlanksAndControls("\t  a b \n"), "a b");
}

TEST(AsciiText, FoldBlankRunsLeavesOneBlank) {
    std::string text = "  a   b\t\t c  ";
    FoldBlankRuns(text);
    EXPECT_EQ(text, " a b\t\t c ");

    for (const auto& [before, from, after] :
         {std::tuple{"  a   b\t\t c  ", 0, " a b c "},
          {"a b\t", 0, "a b "},
          {"ab", 0, "ab"},
          {"x \t y", 1, "x y"},
          {"x \t", 1, "x "},
          // words of eight bytes and more, runs across them
          {"abcdefg  hijklmnopq\t\t r", 0, "abcdefg hijklmnopq r"},
          {"abcdefgh        ijklmnop ", 0, "abcdefgh ijklmnop "},
          {"abcdefghijklmnopqrstuvwxyz", 3, "abcdefghijklmnopqrstuvwxyz"},
          {"x        y", 1, "x y"},
          // a line break inside a paragraph is a blank too, at any length
          {"un a capo\v manuale", 0, "un a capo manuale"},
          {"xxxxxxxxxxxxxxxxxxxun a capo\v manuale beta.", 0,
           "xxxxxxxxxxxxxxxxxxxun a capo manuale beta."},
          // across sixteen-byte steps, after letters of two bytes
          {"abcdefghijklmno  pqrstuvwxyzabcdefgh\t", 0, "abcdefghijklmno pqrstuvwxyzabcdefgh "},
          {"abcdefghijklmnopqrstuvwxyzabcde  fg", 1, "abcdefghijklmnopqrstuvwxyzabcde fg"},
          {"x abcdefghijklmnopqrstuvwxyz\u00A0y", 1, "x abcdefghijklmnopqrstuvwxyz y"},
          {"x perché città così abcdefghijklmnop  q", 1, "x perché città così abcdefghijklmnop q"},
          // the other spaces of Unicode are blanks
          {"100\u00A0€ e\u202F3\u3000x", 0, "100 € e 3 x"},
          {"a \u00A0 \u2003b è\u00A1", 0, "a b è\u00A1"},
          {"città  \u2009  perché  ", 0, "città perché "}}) {
        std::string folded = before;
        FoldBlanksAndTabs(folded, static_cast<std::size_t>(from));
        EXPECT_EQ(folded, after) << before;
    }
    text = "a\t\u00A0 \u00A0b";
    FoldBlankRuns(text);
    EXPECT_EQ(text, "a\t b");
}

}  // namespace
}  // namespace quelvano
