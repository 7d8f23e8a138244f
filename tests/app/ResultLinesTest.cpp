// The lines of the command line's machine-readable output that stand alone:
// an error line of the run turned into an object.
#include "ResultLines.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quelvano {
namespace {

TEST(ErrorJson, ThePathAndTheReasonOfAnErrorLine) {
    const struct {
        std::string Line;
        const char* Type;
        const char* Path;
        const char* Reason;
    } cases[] = {
        {"Errore nell'apertura del file: \"/d/a.pdf\"  (Command Line Error: Incorrect password)",
         "unreadable", "/d/a.pdf",
         "Errore nell'apertura del file (Command Line Error: Incorrect password)"},
        // A converter's words may hold double quotes, and so may a name.
        {"Errore nell'apertura del file: \"/d/a.pdf\"  (Syntax Error: bad \"xref\")", "unreadable",
         "/d/a.pdf", "Errore nell'apertura del file (Syntax Error: bad \"xref\")"},
        {"Errore nell'estrazione dei dati da: \"/d/nota \"a\".odt\"", "unreadable",
         "/d/nota \"a\".odt", "Errore nell'estrazione dei dati da"},
        {"\"/srv/a/chiusa\": non leggibile", "unreadable", "/srv/a/chiusa", "non leggibile"},
        {"\"/srv/a/chiusa\": non leggibile (Permission denied)", "unreadable", "/srv/a/chiusa",
         "non leggibile (Permission denied)"},
        {"Creazione del thread non riuscita: ", "error", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const nlohmann::json object = nlohmann::json::parse(ErrorJson(c.Line));
        EXPECT_EQ(object["type"], c.Type) << c.Line;
        if (c.Path != nullptr) {
            EXPECT_EQ(object["path"], c.Path) << c.Line;
            EXPECT_EQ(object["reason"], c.Reason) << c.Line;
        } else {
            EXPECT_EQ(object["message"], c.Line);
        }
    }
}

}  // namespace
}  // namespace quelvano
