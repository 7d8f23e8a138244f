#include "SearchRunHelpers.h"

#include <gtest/gtest.h>

#include "OdfTypes.h"

namespace quelvano {
namespace {

TEST(NormaliseStartDirectories, SortsDropsDuplicatesAndNestedDirectories) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b;/a;/c/", "/a/;/c/;"},
        {"/srv/archive;/home/a/docs", "/home/a/docs/;/srv/archive/;"},
        {"/x/;/x", "/x/;"},
        // Linux tells folders apart by case: both are searched.
        {"/x/;/X/", "/X/;/x/;"},
        {"/a/;/A/b/;/a/c/", "/a/;/A/b/;"},
        {"/a;;/b", ";/a/;/b/;"},  // an inner empty piece is kept
        {"/a;/b;", "/a/;/b/;"},   // a trailing one is not
        {"/ab;/a", "/a/;/ab/;"},  // a longer name is not a subdirectory
        {"/;/home", "/;"},
        {"", ""},
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(NormaliseStartDirectories(typed), expected) << typed;
    }
}

TEST(BuildFileMasks, PatternPlusEachTickedExtension) {
    EXPECT_EQ(BuildFileMasks({".odt", ".txt"}, "*"), "*.odt;*.txt;");
    EXPECT_EQ(BuildFileMasks({".odt"}, "offerta*"), "offerta*.odt;");
    EXPECT_EQ(BuildFileMasks({}, "*"), "");
}

TEST(OdfTypes, ElevenExtensionsRecognisedByNameOnly) {
    EXPECT_EQ(OdfExtensions().size(), 11u);
    EXPECT_EQ(OdfExtensions().front(), ".odt");
    EXPECT_EQ(OdfExtensions().back(), ".odf");
    const std::pair<const char*, bool> cases[] = {
        {"/x/Bilancio.ODS", true}, {"archivio.odt.bak", false}, {"odt", false},  {"/x/.odt", true},
        {"modello.fodt", false},   {"/a.odt/file", false},      {"t.OTP", true}, {"n.odf", true},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(IsOpenDocument(name), expected) << name;
    }
    EXPECT_EQ(LowerExtension("/d.x/NOTE.TXT"), ".txt");
    EXPECT_EQ(LowerExtension("/d.x/README"), "");
}

}  // namespace
}  // namespace quelvano

TEST(DurationText, PartsInItalianWithoutTheZeroOnes) {
    struct Case {
        std::int64_t Milliseconds;
        const char* Expected;
    } cases[] = {
        {65'120, "1 minuto, 5 secondi, 120 millesimi"},
        {2 * 3'600'000, "2 ore"},
        {86'400'000 + 3'600'000, "1 giorno, 1 ora"},
        {0, ""},
        {1, "1 millesimo"},
        {1'000, "1 secondo"},
        {10 * 86'400'000LL + 61'001, "10 giorni, 1 minuto, 1 secondo, 1 millesimo"},
        // Only the first two digits of the days count.
        {123 * 86'400'000LL, "12 giorni"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quelvano::DurationText(c.Milliseconds), c.Expected) << c.Milliseconds;
    }
}

TEST(SelectableExtensions, OpenDocumentThenOfficeOpenXmlThenPdfWhenConvertibleThenText) {
    const std::vector<std::string> with = quelvano::SelectableExtensions(true);
    const std::vector<std::string> without = quelvano::SelectableExtensions(false);
    ASSERT_EQ(with.size(), 16u);
    EXPECT_EQ(with.front(), ".odt");
    EXPECT_EQ(with[10], ".odf");
    EXPECT_EQ(with[11], ".docx");
    EXPECT_EQ(with[12], ".xlsx");
    EXPECT_EQ(with[13], ".pptx");
    EXPECT_EQ(with[14], ".pdf");
    EXPECT_EQ(with[15], ".txt");
    EXPECT_EQ(without.size(), 15u);
    EXPECT_EQ(without.back(), ".txt");
}
