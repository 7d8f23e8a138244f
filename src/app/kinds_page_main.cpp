// Build tool: writes the help page or the manual page from its template, with
// the list of document kinds in place of the marker line.
// Usage: quelvano-kinds-page html|man TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "KindsPage.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "uso: %s html|man MODELLO USCITA\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string page;
    if (!in || (kind != "html" && kind != "man") ||
        !quelvano::FillKindsTemplate(
            text.str(), kind == "html" ? quelvano::KindsHtml() : quelvano::KindsRoff(), page)) {
        std::fprintf(stderr, "%s: %s non è un modello con la riga %s\n", argv[0], argv[2],
                     std::string(quelvano::kKindsMarker).c_str());
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << page;
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: impossibile scrivere %s\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
