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
