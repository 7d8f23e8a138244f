// The matcher: search items, the three modes, case, whole words, the tail kept
// between chunks and the UTF-8 round trip of plain-text lines.
#include "AsciiText.h"
#include "LineSearch.h"
#include "TextMatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvano {
namespace {

// Each value stands for one of three separate flags on the matcher. Prepared turns the chosen one
// on and the other two off.
enum Mode { Phrase, All, Any };

// Sets every option before it calls PrepareSearchText, because the items are built from the
// options: the mode decides whether the text is split into words, and CaseSensitive whether the
// letters are folded. An option changed afterwards would leave items built under the old one.
TTextMatcher Prepared(const std::string& searchText, Mode mode, bool caseSensitive = false,
                      bool wholeWords = false) {
    TTextMatcher r;
    r.StandardSearch = mode == Phrase;
    r.AllWords = mode == All;
    r.AnyWord = mode == Any;
    r.CaseSensitive = caseSensitive;
    r.WholeWordsOnly = wholeWords;
    r.PrepareSearchText(searchText);
    return r;
}

// Feeds the chunks as an extractor does: fold, append, test, cut.
bool Feed(TTextMatcher& r, const std::vector<std::string>& chunks, bool recode = false) {
    std::string text;
    // In All mode the matcher remembers which words it has met between calls of MatchText, so a
    // matcher used before has to forget them here.
    r.ClearFoundFlags();
    // The chunk is taken by copy because Fold rewrites it in place.
    for (std::string chunk : chunks) {
        // Only the new chunk is folded. What KeepTail left in the text was folded when it arrived.
        r.Fold(chunk);
        text += chunk;
        // Stops at the first chunk that settles the search. In All mode that is the chunk holding
        // the last word still missing, not the first word met.
        if (r.MatchText(text, recode)) {
            return true;
        }
        // Cuts the text to the end that an occurrence may still need. For "alfabeto" (8 bytes) the
        // chunk "xx alfa" has 7 bytes and stays whole, so that adding "beto yy" completes the
        // word.
        r.KeepTail(text);
    }
    return false;
}

// Gives the items as the matcher compares them, after folding and splitting, in the order in which
// they were typed.
std::vector<std::string> ItemTexts(const TTextMatcher& r) {
    std::vector<std::string> out;
    for (const auto& item : r.SearchItems()) {
        out.push_back(item.Text.Pattern());
    }
    return out;
}

TEST(PrepareSearchText, BuildsItemsPerMode) {
    // A phrase is one item, blanks included. Without CaseSensitive it is held in lower case.
    EXPECT_EQ(ItemTexts(Prepared("cAsa Nostra", Phrase)),
              (std::vector<std::string>{"casa nostra"}));
    EXPECT_EQ(ItemTexts(Prepared("  cAsa  ", Phrase, true)),
              (std::vector<std::string>{"  cAsa  "}));
    // The word modes part the text at spaces and drop the empty pieces, so leading, trailing and
    // doubled blanks yield no items.
    EXPECT_EQ(ItemTexts(Prepared("  rosso   verde ", Any)),
              (std::vector<std::string>{"rosso", "verde"}));
    // A tab does not part words: "a\tb" stays one item.
    EXPECT_EQ(ItemTexts(Prepared("a\tb c", All)), (std::vector<std::string>{"a\tb", "c"}));
    EXPECT_TRUE(ItemTexts(Prepared("    ", All)).empty());
    // Accented letters composed, typed either way.
    EXPECT_EQ(ItemTexts(Prepared("perché", Phrase)), (std::vector<std::string>{"perché"}));
    // The letter and its combining accent become the single composed letter, so both ways of
    // typing give the same item.
    EXPECT_EQ(ItemTexts(Prepared("perche\u0301", Phrase)), (std::vector<std::string>{"perché"}));
    // Folding here replaces one letter by one letter: the long s becomes "s" and the capital sharp
    // s becomes "ß", not "ss". The expansion to "ss" is seen only with IgnoreAccents.
    EXPECT_EQ(ItemTexts(Prepared("PERCHÉ ſ ẞ", Phrase)), (std::vector<std::string>{"perché s ß"}));

    TTextMatcher r = Prepared("uno tre quattro", Any);
    // The longest item is "quattro", 7 bytes against 3 for "uno" and 5 for...
    EXPECT_EQ(r.LongestItem(), 7);
    EXPECT_FALSE(r.WholeWordsActive());
    EXPECT_TRUE(Prepared("x", Phrase, false, true).WholeWordsActive());
    // The whole-word option takes effect only for a phrase. It is asked for here, but All mode
    // leaves it inactive.
    EXPECT_FALSE(Prepared("x", All, false, true).WholeWordsActive());
}

// One row of the table. Feed receives the chunks one after another, so a row with several chunks
// also tests what is carried from one to the next. Name becomes part of the test's name and must
// therefore be unique and made of letters, digits or underscores.
struct MatchCase {
    const char* Name;
    const char* SearchText;
    Mode SearchMode;
    bool CaseSensitive;
    bool WholeWords;
    std::vector<std::string> Chunks;
    bool Expected;
};
// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of MatchCase. Without it a failure would show the bytes of the struct instead of the name.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.Name;
}

class MatchTextTable : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchTextTable, FindsWhatTheModeAsks) {
    const MatchCase& c = GetParam();
    // Each row gets a matcher of its own, so no items or found flags pass from one row to another.
    TTextMatcher r = Prepared(c.SearchText, c.SearchMode, c.CaseSensitive, c.WholeWords);
    EXPECT_EQ(Feed(r, c.Chunks), c.Expected);
}

// The whole-word rows fix what bounds a word: the ends of the text, blanks, line ends, a form
// feed, a full stop, parentheses and the underscore do, while letters (accented ones too), digits
// and "@" do not. In "bobcat cat" the first occurrence is refused and the search must go on to the
// second. In the All row with three chunks, "verde" is met in the first and "rosso" in the third,
// so the match depends on the flags kept between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchTextTable,
    testing::Values(
        MatchCase{
            "PhraseIgnoresCase", "cAsa Nostra", Phrase, false, false, {"la casa nostra"}, true},
        MatchCase{"PhraseKeepsDoubleBlanks",
                  "casa nostra",
                  Phrase,
                  false,
                  false,
                  {"casa  nostra"},
                  false},
        MatchCase{"CaseSensitiveMisses", "Casa", Phrase, true, false, {"la casa"}, false},
        MatchCase{"CaseSensitiveHits", "Casa", Phrase, true, false, {"la Casa"}, true},
        MatchCase{"EveryLetterFolded", "perché", Phrase, false, false, {"PERCHÉ"}, true},
        MatchCase{"AccentedCapitalTyped", "CITTÀ", Phrase, false, false, {"la città"}, true},
        MatchCase{"CapitalAtTheStart", "È vero", Phrase, false, false, {"è vero"}, true},
        MatchCase{"GreekAndCyrillic", "ΣΟΦΊΑ москва", Phrase, false, false, {"σοφία МОСКВА"}, true},
        MatchCase{"AccentsCount", "citta", Phrase, false, false, {"la città"}, false},
        MatchCase{"AccentedCaseSensitive", "È", Phrase, true, false, {"è"}, false},
        MatchCase{"AccentsMatchThemselves", "perché", Phrase, false, false, {"Perché no"}, true},
        MatchCase{"PhraseSplitAcrossChunks",
                  "alfabeto",
                  Phrase,
                  false,
                  false,
                  {"xx alfa", "beto yy"},
                  true},
        MatchCase{"AllWordsInAnyOrderAcrossChunks",
                  "rosso verde",
                  All,
                  false,
                  false,
                  {"un prato verde\n", "nulla\n", "un fiore rosso\n"},
                  true},
        MatchCase{
            "AllWordsMissingOne", "rosso verde", All, false, false, {"verde\n", "blu\n"}, false},
        MatchCase{"AnyWordOneIsEnough",
                  "  rosso   verde ",
                  Any,
                  false,
                  false,
                  {"nero\n", "Verde\n"},
                  true},
        MatchCase{"AnyWordNone", "rosso verde", Any, false, false, {"nero bianco"}, false},
        MatchCase{"BlanksAloneNeverMatch", "   ", Any, false, false, {"   "}, false},
        MatchCase{"EmptyPhraseNeverMatches", "", Phrase, false, false, {"abc"}, false},
        MatchCase{"WholeWordAfterFullStop", "cat", Phrase, false, true, {"the cat."}, true},
        MatchCase{"WholeWordInParentheses", "cat", Phrase, false, true, {"(cat)"}, true},
        MatchCase{"WholeWordAlone", "cat", Phrase, false, true, {"cat"}, true},
        MatchCase{"WholeWordUnderscoreAfter", "cat", Phrase, false, true, {"cat_"}, true},
        MatchCase{"WholeWordUnderscoreBefore", "cat", Phrase, false, true, {"_cat"}, true},
        MatchCase{"WholeWordInsideWord", "cat", Phrase, false, true, {"concat"}, false},
        MatchCase{"WholeWordPlural", "cat", Phrase, false, true, {"cats"}, false},
        MatchCase{"WholeWordDigitAfter", "cat", Phrase, false, true, {"cat9"}, false},
        MatchCase{"WholeWordAtSignAfter", "cat", Phrase, false, true, {"cat@x"}, false},
        MatchCase{"WholeWordTabBefore", "cat", Phrase, false, true, {"a\tcat b"}, true},
        MatchCase{"WholeWordLineFeedAfter", "cat", Phrase, false, true, {"a cat\n"}, true},
        MatchCase{"WholeWordCarriageReturnAfter", "cat", Phrase, false, true, {"a cat\r\n"}, true},
        MatchCase{"WholeWordFormFeedBefore", "cat", Phrase, false, true, {"\fcat"}, true},
        MatchCase{"WholeWordAccentedLetterAfter", "cat", Phrase, false, true, {"catè"}, false},
        MatchCase{"WholeWordSecondOccurrence", "cat", Phrase, false, true, {"bobcat cat"}, true},
        MatchCase{"WholeWordLastWordOfParagraph",
                  "fine",
                  Phrase,
                  false,
                  true,
                  {"la fine\n", "altro\n"},
                  true},
        MatchCase{"WholeWordIgnoredInAllWords", "cat", All, false, true, {"concat"}, true}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.Name); });

// A search text in a text, letter case and whole words as said.
struct TFoldCase {
    const char* SearchText;
    const char* Text;
    // The cases are filled by position and the three flags have the same type, so a swapped pair
    // would still compile: letter case comes first, then whole words, then the expected result.
    bool CaseSensitive;
    bool WholeWords;
    bool Expected;
};

// Each case through both readers' paths (recoded: the plain-text reader's).
void ExpectMatches(const std::vector<TFoldCase>& cases, bool ignoreAccents) {
    for (const TFoldCase& c : cases) {
        for (const bool recode : {false, true}) {
            // A new matcher for each path, with the mode flags left at their defaults. As in
            // Prepared, the options are set before the search text is prepared.
            TTextMatcher r;
            r.IgnoreAccents = ignoreAccents;
            r.CaseSensitive = c.CaseSensitive;
            r.WholeWordsOnly = c.WholeWords;
            r.PrepareSearchText(c.SearchText);
            // The text goes in as a single chunk, so the result comes from one call of MatchText
            // and the cutting of the tail plays no part.
            EXPECT_EQ(Feed(r, {c.Text}, recode), c.Expected)
                << c.SearchText << " in " << c.Text << (recode ? " (recoded)" : "");
        }
    }
}

// Ignoring accents, both texts are compared after compatibility
// decomposition, case folding and with the marks removed.
TEST(MatchText, AccentsIgnoredOnRequest) {
    // Marks are removed on both sides, so "città" finds "citta" as well as the reverse. Letter
    // case remains a separate matter: "Citta" with case counting does not find "città". Whole
    // words still see a letter where the accent was: "citt" is refused in "città" because an "a"
    // follows it.
    ExpectMatches(
        {
            {"citta", "la Città", false, false, true},
            {"CITTA", "la città", false, false, true},
            {"perché", "PERCHE", false, false, true},
            {"fine", "la ﬁne", false, false, true},
            {"strasse", "Straße", false, false, true},
            {"città", "citta\u0300 decomposta", false, false, true},
            {"Ávila", "AVILA", false, false, true},
            {"citta", "città, poi", false, true, true},
            {"citt", "città", false, true, false},
            {"Citta", "città", true, false, false},
            {"città", "citta", true, false, true},
            {"citta", "cittadino", false, false, true},
            {"ø", "o", false, false, false},  // a letter of its own, not o with a mark
        },
        true);
}

// Accents counting, a character and its canonical equivalent (a letter and a
// combining accent) are the same text, and a letter alone is never the same as
// the letter with its accent. What no reader sees (a soft hyphen) is no text,
// and a non-breaking hyphen is a hyphen, in documents and in what is typed.
TEST(MatchText, CanonicalEquivalentsMatchAndInvisibleCharactersDoNotCount) {
    // The document's "cafe" followed by a combining accent contains the bytes of "cafe", yet must
    // not match it: the last letter and the accent count as "é". "caf" does match, as it ends
    // before that letter. The soft hyphen is dropped before words are bounded, so "fornitura" is
    // still one whole word.
    ExpectMatches(
        {
            {"caffè", "il caffe\u0300 amaro", true, false, true},
            {"caffe\u0300", "il caffè amaro", true, false, true},
            {"CAFFÈ", "il caffe\u0300", false, false, true},
            {"città", "la citta\u0300, poi", false, true, true},
            {"cafe", "il café", false, false, false},
            {"cafe", "il cafe\u0301", false, false, false},
            {"cafe", "il cafe\u0301", false, true, false},
            {"caf", "il cafe\u0301", false, false, true},
            {"fornitura", "la forni\u00ADtura", false, true, true},
            {"forni\u00ADtura", "la fornitura", false, true, true},
            {"e-mail", "l'e\u2011mail", false, false, true},
            {"e\u2011mail", "l'e-mail", false, false, true},
            {"Ångström", "A\u030Angstro\u0308m", true, true, true},
        },
        false);
}

// The item "12345" has 5 bytes, so 5 bytes are kept, or 6 with whole words. An occurrence at the
// very end cannot be decided until the next chunk shows what follows it, and by then the byte
// before it is needed too.
TEST(KeepTail, KeepsLongestItemAndWithWholeWordsOneByteMore) {
    struct Case {
        bool WholeWords;
        std::string Text;
        std::string Expected;
    };
    const Case cases[] = {
        {true, "abcdefghij", "efghij"},  // an undecided occurrence and the byte before it
        {false, "abcdefghij", "fghij"}, {false, "abc", "abc"},
        {true, "abcde", "abcde"},       {true, "", ""},
    };
    for (const Case& c : cases) {
        TTextMatcher r = Prepared("12345", Phrase, false, c.WholeWords);
        std::string text = c.Text;
        // The result says whether anything was removed. A text no longer than the tail, such as
        // "abcde" against 6 bytes, is left as it is and gives false.
        const bool cut = r.KeepTail(text);
        EXPECT_EQ(cut, text.size() < c.Text.size());
        EXPECT_EQ(text, c.Expected) << c.Text << " whole words " << c.WholeWords;
    }
    // Without items nothing needs to be kept.
    TTextMatcher none = Prepared("  ", Any);
    // Blanks alone yield no items, so no occurrence can be pending and the text is emptied.
    std::string text = "abc";
    none.KeepTail(text);
    EXPECT_EQ(text, "");
}

// The count is of the bytes already there, not of those missing: the first two bytes of the euro
// sign give 2, though one more is awaited. Bytes that no later byte could complete, such as 0xC0,
// 0xFF or continuation bytes without a lead, give 0.
TEST(IncompleteUtf8Tail, CountsTheBytesOfACharacterStillToCome) {
    const struct {
        std::string Text;
        std::size_t Expected;
    } cases[] = {
        {"perch\xC3", 1},    {"perch\xC3\xA9", 0},
        {"\xE2\x82", 2},     {"\xE2\x82\xAC", 0},
        {"\xF0\x9F\x98", 3}, {"\xF0\x9F\x98\x80", 0},
        {"abc", 0},          {"", 0},
        {"\x80\x80\x80", 0}, {"x\xFF", 0},
        {"x\xC0", 0},        {"\xA9", 0},
    };
    for (const auto& c : cases) {
        // Several of these texts end inside a character, so a failure message shows them through
        // PrintToString instead of writing the raw bytes.
        EXPECT_EQ(IncompleteUtf8Tail(c.Text), c.Expected) << testing::PrintToString(c.Text);
    }
}

TEST(MatchText, RecodeFlagComparesWithTheRoundTrippedItem) {
    // A search text that is not valid UTF-8 (Latin-1 from a script) is read as
    // the plain-text reader reads such a line: Windows-1252, as UTF-8.
    TTextMatcher r = Prepared("caf\xE9", Phrase, true);
    // The search text ends in the single byte 0xE9, which Windows-1252 reads as "é". With the
    // recode flag the item is compared in that UTF-8 form, so it matches here and does not match
    // "caf?". Without the flag the byte itself is compared, as the last check shows.
    std::string text = "un café";
    r.Fold(text);  // as every reader does before it tests
    EXPECT_TRUE(r.MatchText(text, true));
    EXPECT_FALSE(r.MatchText("un caf?", true));
    EXPECT_TRUE(r.MatchText("un caf\xE9", false));
}

TEST(MatchText, AllWordsFlagsStayUntilCleared) {
    TTextMatcher r = Prepared("uno due", All);
    EXPECT_FALSE(r.MatchText("uno", false));
    // This text lacks "uno", but the call before has already marked it as found, so "due"
    // completes the pair. After ClearFoundFlags the same text is no longer enough.
    EXPECT_TRUE(r.MatchText("due", false));
    r.ClearFoundFlags();
    EXPECT_FALSE(r.MatchText("due", false));
}

}  // namespace
}  // namespace quelvano

namespace quelvano {
namespace {

// What the most folded form of a text rules out is never found in it, with
// any options: the text need not be searched.
TEST(MayOccurIn, RulesOutOnlyWhatNoSearchFinds) {
    // Some literals are split in two because a hexadecimal escape takes in every hexadecimal digit
    // after it: joined, "\xad" and "e del" would be read as the escape "\xade".
    const std::vector<std::string> texts{
        "Via della Straße 3\nGENOVA",
        "\xc4\xb0stanbul e Ankara",                // İstanbul
        "la \xef\xac\x81ne del mese",              // ligature fi
        "300 \xe2\x84\xaa di temperatura",         // Kelvin sign
        "il cafe\xcc\x81 \xc3\xa8 chiuso",         // e + combining acute
        "la fin\xc2\xad" "e del contratto",        // soft hyphen
        "riga \x8a" "ci non UTF-8\r\naltra riga",  // Windows-1252: Šci
        "l\xe2\x80\x99ufficio\tdi  Roma",
        "prezzo:\xc2\xa0" "10\xc2\xa0" "euro",
        "\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\xa3 larghe",  // fullwidth ABC
    };
    const std::vector<std::string> needles{
        "strasse", "Straße",   "GENOVA",      "genova 3", "istanbul", "İstanbul", "fine",
        "ﬁne",     "300 k",    "kelvin",      "café",     "cafe",     "caf",      "fine del",
        "šci",     "sci",      "ci non",      "l'ufficio", "di roma", "10 euro",  "abc",
        "assente", "ROMA DI",  "prezzo 10"};
    struct TOptions {
        bool Case, Accents, Blanks, Whole;
        int Mode;  // 0 phrase, 1 any word, 2 all words
    };
    std::vector<TOptions> options;
    // The low four bits are the four flags and the bits above them the mode, so 16 combinations
    // times 3 modes make 48. For example, 37 is 32 + 4 + 1: case counting, blanks folded, mode 2.
    for (int bits = 0; bits < 48; ++bits) {
        options.push_back({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0,
                           bits >> 4});
    }
    int ruledOut = 0;
    for (const std::string& text : texts) {
        // The folded form depends on the text alone, so one copy serves every needle and every set
        // of options.
        const std::string folded = MostFoldedText(text);
        for (const std::string& needle : needles) {
            for (const TOptions& o : options) {
                TTextMatcher matcher;
                matcher.CaseSensitive = o.Case;
                matcher.IgnoreAccents = o.Accents;
                matcher.NormaliseSpaces = o.Blanks;
                matcher.WholeWordsOnly = o.Whole;
                matcher.StandardSearch = o.Mode == 0;
                matcher.AnyWord = o.Mode == 1;
                matcher.AllWords = o.Mode == 2;
                matcher.PrepareSearchText(needle);
                // The real search reads the text as it stands, while MayOccurIn is given the
                // folded form. The two answers are then compared.
                const bool found = SearchTextBytes(matcher, text, nullptr) == TSearchOutcome::soFound;
                const bool may = matcher.MayOccurIn(folded);
                // Only one direction is required: a text that is found must not have been ruled
                // out. A text that may match but is not found is allowed and merely costs a
                // search.
                EXPECT_TRUE(may || !found) << "\"" << needle << "\" in \"" << text << "\"";
                ruledOut += may ? 0 : 1;
            }
        }
    }
    // A MayOccurIn that gave true every time would pass the check above, so this asks for a
    // minimum of exclusions among the 10 × 24 × 48 = 11520 combinations.
    EXPECT_GT(ruledOut, 5000);  // (and it does rule out)
}

}  // namespace
}  // namespace quelvano
