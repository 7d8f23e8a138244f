// The lines of the command line's machine-readable output that stand alone:
// an error line of the run turned into an object.
#include "ResultLines.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quelvano {
namespace {

// The path and the reason are the record's own: a name that looks like the
// end of a line's path and the start of a reason stays whole.
TEST(ErrorJson, ThePathAndTheReasonOfAnErrorLine) {
    const struct {
        TErrorLine Error;
        const char* Type;
    } cases[] = {
        {{"Errore nell'apertura del file: \"/d/rapporto\"  (bozza).pdf\"  (non è un file PDF)",
          "/d/rapporto\"  (bozza).pdf", "Errore nell'apertura del file (non è un file PDF)"},
         "unreadable"},
        {{"\"/srv/a/chiusa\": non leggibile (Permission denied)", "/srv/a/chiusa",
          "non leggibile (Permission denied)"},
         "unreadable"},
        {{"Creazione del thread non riuscita: ", "", ""}, "error"},
    };
    for (const auto& c : cases) {
        const nlohmann::json object = nlohmann::json::parse(ErrorJson(c.Error));
        EXPECT_EQ(object["type"], c.Type) << c.Error.Line;
        if (!c.Error.Path.empty()) {
            EXPECT_EQ(object["path"], c.Error.Path) << c.Error.Line;
            EXPECT_EQ(object["reason"], c.Error.Reason) << c.Error.Line;
            EXPECT_FALSE(object.contains("message"));
        } else {
            EXPECT_EQ(object["message"], c.Error.Line);
        }
    }
}

}  // namespace
}  // namespace quelvano
