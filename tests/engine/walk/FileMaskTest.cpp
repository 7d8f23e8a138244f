/*
 * Checks the matching of file names against wildcard masks, first one mask at a time through a
 * table of mask and name pairs, then as a semicolon-separated list that matches when one of its
 * masks does. Case is ignored for ASCII letters only, and a question mark takes one whole UTF-8
 * character. A malformed set makes the constructor throw, both for a single mask and for a list.
 * The tests share no state.
 */
#include "FileMask.h"

#include <gtest/gtest.h>

namespace quelvano {
namespace {

TEST(TFileMask, MatchesWildcardsSetsAndIgnoresAsciiCase) {
    const struct {
        const char *Mask, *Name;
        bool Expected;
    } cases[] = {
        {"*.odt", "REPORT.ODT", true},
        {"*.odt", ".offerta.odt", true},
        {"*.odt", "a.odt.bak", false},
        {"*.odt", "odt", false},
        {"*.odt", ".odt", true},
        {"offerta*.odt", "Offerta 2021.odt", true},
        {"offerta*.odt", "la offerta.odt", false},
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"?.txt", "\xC3\xA8.txt", true},  // one character of two bytes
        {"caff?.txt", "caff\xC3\xA8.txt", true},
        {"[ab]*.pdf", "Bilancio.pdf", true},
        {"[ab]*.pdf", "cassa.pdf", false},
        {"[!ab]*.pdf", "cassa.pdf", true},
        {"[^ab]*.pdf", "alfa.pdf", false},
        {"[a-c]?.txt", "C1.txt", true},
        {"[]x].txt", "].txt", true},
        {"[a-].txt", "-.txt", true},
        {"*a*b*c*", "xxaxxbxxcxx", true},
        {"*a*b*c*", "xxaxxcxxbxx", false},
        {"*", "", true},
        {"perch\xC3\xA9*", "PERCH\xC3\x89.odt", false},  // É is not folded
        {"caf\xE9.txt", "caf\xE9.txt", true},            // a bad byte matches itself
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TFileMask(c.Mask).Matches(c.Name), c.Expected) << c.Mask << " / " << c.Name;
    }
}

TEST(TFileMask, MalformedSetsAreErrors) {
    // Both an unclosed set and a range that runs backwards, such as z-a, are refused at
    // construction.
    for (const char* mask : {"[abc.odt", "a[", "[!", "[]", "[z-a].odt"}) {
        EXPECT_THROW(TFileMask{mask}, TMaskError) << mask;
    }
    try {
        TFileMaskList("*.odt;rep[.odt;");
        // Reached only if the constructor returned, in which case the checks in the catch block
        // would be skipped unnoticed.
        FAIL();
    } catch (const TMaskError& e) {
        EXPECT_EQ(e.Mask(), "rep[.odt");
        EXPECT_NE(std::string(e.what()).find("rep[.odt"), std::string::npos);
    }
}

TEST(TFileMaskList, AnyMaskOfTheListMatches) {
    TFileMaskList list("*.odt;*.txt;");
    EXPECT_TRUE(list.Matches("a.TXT"));
    EXPECT_TRUE(list.Matches("b.odt"));
    EXPECT_FALSE(list.Matches("c.pdf"));
    // The trailing semicolon in the list adds no mask that would match an empty name.
    EXPECT_FALSE(list.Matches(""));
    EXPECT_TRUE(TFileMaskList(";;").Empty());
}

}  // namespace
}  // namespace quelvano
