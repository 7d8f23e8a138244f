#include "KindsPage.h"

#include <gtest/gtest.h>

#include "BuildPaths.h"
#include "DocumentKinds.h"
#include "OdfBuilder.h"

namespace quelvano {
namespace {

TEST(KindsPage, TheMarkerLineAloneIsReplaced) {
    const struct {
        const char* Template;
        bool Filled;
        const char* Page;
    } cases[] = {
        {"a\n@DOCUMENT_KINDS@\nb\n", true, "a\nLIST\nb\n"},
        {"@DOCUMENT_KINDS@\n", true, "LIST\n"},
        {"a @DOCUMENT_KINDS@\nb\n", false, ""},  // not alone on its line
        {"a\n@DOCUMENT_KINDS@ b\n", false, ""},  // the same
        {"a\n@DOCUMENT_KINDS@", false, ""},      // no line end
        {"a\nb\n", false, ""},
    };
    for (const auto& c : cases) {
        std::string page;
        EXPECT_EQ(FillKindsTemplate(c.Template, "LIST\n", page), c.Filled) << c.Template;
        if (c.Filled) {
            EXPECT_EQ(page, c.Page) << c.Template;
        }
    }
}

// The pages the build wrote: every kind and every extension of the table, and
// no marker left.
TEST(KindsPage, TheBuiltPagesListEveryKindAndExtension) {
    for (const char* name : {"/index.html", "/quelvano-search.1"}) {
        const std::string page = test::ReadFileBytes(std::string(test::kPagesFolder) + name);
        ASSERT_FALSE(page.empty()) << name;
        EXPECT_EQ(page.find(kKindsMarker), std::string::npos) << name;
        for (const TDocumentKind& kind : DocumentKinds()) {
            EXPECT_NE(page.find(kind.Name), std::string::npos) << name << ": " << kind.Name;
            for (const std::string& extension : kind.Extensions) {
                EXPECT_NE(page.find(extension), std::string::npos) << name << ": " << extension;
            }
            // The kinds a search leaves out unless chosen say so.
            EXPECT_EQ(page.find(std::string(kind.HowRead) + kNotTickedNote) != std::string::npos,
                      !kind.TickedByDefault)
                << name << ": " << kind.Name;
        }
    }
}

}  // namespace
}  // namespace quelvano
