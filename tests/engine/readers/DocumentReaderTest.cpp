#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "DocumentKinds.h"
#include "OdfBuilder.h"
#include "Office97.h"
#include "PdfBuilder.h"
#include "ReadableFile.h"
#include "RunFoldersFixture.h"

namespace quelvano {
namespace {

class DocumentReader : public test::RunFoldersFixture {
protected:
    // The document's bytes searched for text by the reader of the kind of
    // the name: handed over as a file held in memory, under a path where
    // nothing is, so that a reader that opened its path again would fail.
    TReadResult ReadFromMemory(const std::string& bytes, const std::string& name,
                               const std::string& text) {
        const TDocumentKind* kind = DocumentKindOf(name);
        EXPECT_NE(kind, nullptr) << name;
        if (kind == nullptr) {
            return {};
        }
        const std::unique_ptr<TReadableFile> file = TReadableFile::OfBytes(bytes);
        EXPECT_TRUE(file->Regular());
        const std::string path = "/nessuna/cartella/" + name;
        TTextMatcher matcher;
        matcher.PrepareSearchText(text);
        return ReadDocumentOfKind(*kind, {*file, path, matcher, nullptr, true});
    }
};

TEST_F(DocumentReader, EveryKindIsReadFromTheFileItIsHanded) {
    const std::string odt = docs_.Path("a.odt");
    test::WriteOdt(odt, "<text:p>la consegna della merce</text:p>");
    const std::string docx = docs_.Path("a.docx");
    test::WriteDocx(docx, {"la consegna della merce"});
    const std::string pdf = docs_.Path("a.pdf");
    test::WriteTextPdf(pdf, {"la consegna della merce"});
    struct Case {
        std::string Name;
        std::string Bytes;
        TPlaceKind Place;
    };
    std::vector<Case> cases{
        {"a.txt", "riga uno\nla consegna della merce\n", TPlaceKind::Line},
        {"a.odt", test::ReadFileBytes(odt), TPlaceKind::Paragraph},
        {"a.docx", test::ReadFileBytes(docx), TPlaceKind::Paragraph},
        {"a.pdf", test::ReadFileBytes(pdf), TPlaceKind::Page},
        {"a.rtf", "{\\rtf1\\ansi la consegna della merce\\par}", TPlaceKind::Paragraph},
        {"a.html", "<html><body><p>la consegna della merce</p></body></html>",
         TPlaceKind::Paragraph},
        {"a.eml", "Subject: merce\n\nla consegna della merce\n", TPlaceKind::Paragraph},
        {"a.mbox", "From a@b Mon Jan  1 00:00:00 2024\nSubject: merce\n\nla consegna della merce\n",
         TPlaceKind::Message},
    };
    // The Word 97 converter reads the document as its standard input.
    if (!Office97Command(".doc").Program.empty()) {
        cases.push_back({"a.doc", test::ReadFileBytes(std::string(test::kTestDataFolder) +
                                                      "/office97/lettera.doc"),
                         TPlaceKind::Paragraph});
    }
    for (const Case& c : cases) {
        const std::string text = c.Name == "a.doc" ? "la fornitura di carta" : "consegna della merce";
        const TReadResult result = ReadFromMemory(c.Bytes, c.Name, text);
        EXPECT_EQ(result.Outcome, TSearchOutcome::soFound) << c.Name << ": " << result.Reason;
        EXPECT_EQ(result.Found.Place.Kind, c.Place) << c.Name;
        EXPECT_EQ(ReadFromMemory(c.Bytes, c.Name, "assente").Outcome, TSearchOutcome::soNotFound)
            << c.Name;
    }
    // What is not a document of its kind says so, whoever holds it.
    EXPECT_EQ(ReadFromMemory("non un libro", "a.epub", "x").Outcome, TSearchOutcome::soFailed);
    EXPECT_EQ(ReadFromMemory("non RTF", "a.rtf", "x").Reason, "non è un documento RTF");
}

}  // namespace
}  // namespace quelvano
