/*
 * Checks the table that ties file extensions to readers: no extension is listed twice, a name is
 * matched by its last extension in either case, and the lists offered and ticked follow from which
 * converters are present. Lookups go through DocumentKindOf and LowerExtension, lists through
 * SelectableExtensions and DefaultExtensions with a predicate on kinds. The installation settings
 * are shared by the whole process, so the test that changes them puts the defaults back at its
 * end.
 */
#include "DocumentKinds.h"
#include "PlainText.h"
#include "XmlTextSearch.h"

#include <gtest/gtest.h>

#include <set>

#include "InstallationSettings.h"

namespace quelvano {
namespace {

TEST(DocumentKinds, EachExtensionBelongsToOneKindWrittenLowerCaseWithItsDot) {
    std::set<std::string> seen;
    for (const TDocumentKind& kind : DocumentKinds()) {
        EXPECT_FALSE(kind.Extensions.empty()) << kind.Name;
        for (const std::string& extension : kind.Extensions) {
            // The insertion fails when an extension is already in the set, be it from another kind
            // or from the same one. The next check gives back the same string only if it is lower
            // case and has its dot: "TXT" or ".TXT" would not survive it.
            EXPECT_TRUE(seen.insert(extension).second) << extension;
            EXPECT_EQ(LowerExtension("x" + extension), extension);
        }
    }
}

TEST(DocumentKinds, TheKindOfAFileIsDecidedByItsExtensionAlone) {
    // The edge cases: only the last extension counts (.odt.bak is none), a bare "odt" has no dot,
    // "/x/.odt" is all extension and still matches, and a dot in a folder's name is not the
    // file's.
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
        EXPECT_EQ(kind == nullptr ? "" : kind->Name, std::string(c.Kind)) << c.Name;
    }
    EXPECT_EQ(LowerExtension("/d.x/NOTE.TXT"), ".txt");
    EXPECT_EQ(LowerExtension("/d.x/README"), "");
}

TEST(DocumentKinds, OpenDocumentThenOfficeOpenXmlThenPdfWhenConvertibleThenText) {
    const std::vector<std::string> first{".odt", ".ods", ".ott", ".odm", ".oth", ".ots",
                                         ".odg", ".otg", ".odp", ".otp", ".odf", ".docx",
                                         ".xlsx", ".pptx", ".pdf", ".txt"};
    const std::vector<std::string> with = SelectableExtensions(EveryKind);
    const std::vector<std::string> without = SelectableExtensions(NoConverter);
    // ASSERT, because the lines below take the first 16 elements and read the one after them.
    ASSERT_GT(with.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(with.begin(), with.begin() + 16), first);
    EXPECT_EQ(with[16], ".rtf");
    // Without their converters, PDF, .doc and .xls files are not offered,
    // nor pictures, which the PDF extractor reads.
    const std::vector<std::string> pictures{".png", ".jpg", ".jpeg", ".tif", ".tiff"};
    std::vector<std::string> readInProcess = with;
    for (const std::string& converted : pictures) {
        std::erase(readInProcess, converted);
    }
    std::erase(readInProcess, ".pdf");
    std::erase(readInProcess, ".doc");
    std::erase(readInProcess, ".xls");
    EXPECT_EQ(without, readInProcess);
    const auto onlyPdf = [](const TDocumentKind& kind) {
        return kind.OpensAtPage;
    };
    // Seven fewer than the full list: two for .doc and .xls and five for the pictures. Being able
    // to open a PDF at a page does not bring the pictures in.
    EXPECT_EQ(SelectableExtensions(onlyPdf).size(), with.size() - 2 - pictures.size());
    // Every kind of document is ticked unless the user says otherwise; plain
    // texts of other extensions, mailboxes, pictures (read only by OCR,
    // seconds a page) and archives are there to be asked for.
    std::vector<std::string> ticked = with;
    for (const char* asked : {".mbox", ".csv", ".md", ".log", ".png", ".jpg", ".jpeg", ".tif",
                              ".tiff", ".zip", ".7z", ".tar", ".tgz", ".gz", ".bz2", ".xz",
                              ".zst"}) {
        std::erase(ticked, asked);
        EXPECT_FALSE(IsTickedByDefault(asked)) << asked;
    }
    EXPECT_EQ(DefaultExtensions(EveryKind), ticked);
    // The pictures were already taken out of ticked above, so only these three separate the two
    // default lists.
    std::erase(ticked, ".pdf");
    std::erase(ticked, ".doc");
    std::erase(ticked, ".xls");
    EXPECT_EQ(DefaultExtensions(NoConverter), ticked);
    for (const char* office : {".rtf", ".doc", ".xls", ".html", ".htm", ".epub", ".eml"}) {
        EXPECT_TRUE(IsTickedByDefault(office)) << office;
    }
    EXPECT_TRUE(IsTickedByDefault(".ods"));
}

TEST(DocumentKinds, TheInstallationAddsTextExtensions) {
    TInstallationSettings settings;
    // Commas, semicolons and blanks all separate, the leading dot may be missing and capitals are
    // lowered, so .tex, INI and conf become .tex, .ini and .conf. Left out are .odt, which has its
    // kind, and nome/x, a.b and the lone dot.
    settings.Parse("text_extensions = .tex, INI;conf  .odt nome/x a.b .\n");
    SetInstallationSettings(settings);
    for (const char* name : {"a.tex", "b.INI", "c.conf", "d.csv", "e.md", "f.LOG"}) {
        const TDocumentKind* kind = DocumentKindOf(name);
        ASSERT_NE(kind, nullptr) << name;
        EXPECT_EQ(kind->Read, ReadPlainText) << name;
        EXPECT_FALSE(IsTickedByDefault(LowerExtension(name))) << name;
    }
    // An extension of another kind stays that kind's; words that cannot be
    // extensions are left out.
    EXPECT_EQ(DocumentKindOf("x.odt")->Read, ReadOpenDocument);
    EXPECT_EQ(DocumentKindOf("x.b"), nullptr);
    const std::vector<std::string> with = SelectableExtensions(EveryKind);
    // The additions come last, in the order written, and the .odt of the setting is not listed a
    // second time.
    EXPECT_EQ(std::vector<std::string>(with.end() - 3, with.end()),
              (std::vector<std::string>{".tex", ".ini", ".conf"}));
    SetInstallationSettings(TInstallationSettings());
    EXPECT_EQ(DocumentKindOf("a.tex"), nullptr);
}

}  // namespace
}  // namespace quelvano
