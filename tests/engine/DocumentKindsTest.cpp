/*
 * Checks how a file name leads to a kind of document, and which extensions a search offers and
 * ticks. The table of kinds is tested for its form, then single names are looked up, then the flat
 * lists are compared by position, so adding or moving an extension changes the counts and indexes
 * expected here.
 */
#include "DocumentKinds.h"

#include <gtest/gtest.h>

#include <set>

namespace quelvano {
namespace {

TEST(DocumentKinds, EachExtensionBelongsToOneKindWrittenLowerCaseWithItsDot) {
    std::set<std::string> seen;
    for (const TDocumentKind& kind : DocumentKinds()) {
        EXPECT_FALSE(kind.Extensions.empty()) << kind.Name;
        for (const std::string& extension : kind.Extensions) {
            // The set spans all kinds, so an extension repeated within one kind fails just as one
            // shared by two.
            EXPECT_TRUE(seen.insert(extension).second) << extension;
            // An entry ".ODT" would come back as ".odt" and differ.
            EXPECT_EQ(LowerExtension("x" + extension), extension);
        }
    }
}

TEST(DocumentKinds, TheKindOfAFileIsDecidedByItsExtensionAlone) {
    const struct {
        const char* Name;
        const char* Kind;  // "": none
    } cases[] = {
        {"/x/Bilancio.ODS", "OpenDocument"},
        {"archivio.odt.bak", ""},
        {"odt", ""},
        {"/x/.odt", "OpenDocument"},
        {"modello.fodt", ""},
        {"/a.odt/file", ""},
        {"t.OTP", "OpenDocument"},
        {"n.odf", "OpenDocument"},
        {"/a/B.DOCX", "Word, Excel e PowerPoint"},
        {"/a/b.docm", ""},  // macro-enabled forms are not searched
        {"/a/c.Pdf", "PDF"},
        {"/d.x/NOTE.TXT", "Testo"},
        {"/d.x/README", ""},
    };
    for (const auto& c : cases) {
        const TDocumentKind* kind = DocumentKindOf(c.Name);
        // A null kind reads as "", which matches the cases that expect none.
        EXPECT_EQ(kind == nullptr ? "" : kind->Name, std::string(c.Kind)) << c.Name;
    }
    EXPECT_EQ(LowerExtension("/d.x/NOTE.TXT"), ".txt");
    // The dot in the folder "d.x" starts no extension.
    EXPECT_EQ(LowerExtension("/d.x/README"), "");
}

TEST(DocumentKinds, OpenDocumentThenOfficeOpenXmlThenPdfWhenConvertibleThenText) {
    const std::vector<std::string> with = SelectableExtensions(true);
    const std::vector<std::string> without = SelectableExtensions(false);
    // Stops the test here on a wrong size, since index 16 is read below.
    ASSERT_EQ(with.size(), 17u);
    EXPECT_EQ(with.front(), ".odt");
    EXPECT_EQ(with[10], ".odf");
    EXPECT_EQ(with[11], ".docx");
    EXPECT_EQ(with[12], ".xlsx");
    EXPECT_EQ(with[13], ".pptx");
    EXPECT_EQ(with[14], ".pdf");
    EXPECT_EQ(with[15], ".txt");
    EXPECT_EQ(with[16], ".rtf");
    // Only ".pdf" drops out: 17 - 1 = 16.
    EXPECT_EQ(without.size(), 16u);
    EXPECT_EQ(without.back(), ".rtf");
    // The first kinds are ticked unless the user says otherwise; the ones
    // added after them are not, so that a search ticked as before runs as before.
    EXPECT_EQ(DefaultExtensions(true), std::vector<std::string>(with.begin(), with.end() - 1));
    EXPECT_EQ(DefaultExtensions(false),
              std::vector<std::string>(without.begin(), without.end() - 1));
    EXPECT_FALSE(IsTickedByDefault(".rtf"));
    EXPECT_TRUE(IsTickedByDefault(".ods"));
    EXPECT_FALSE(IsTickedByDefault(".doc"));
}

}  // namespace
}  // namespace quelvano
