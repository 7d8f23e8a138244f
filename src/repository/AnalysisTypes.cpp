/*
 * Supplies a fixed list of analysis types and a test that upper-cases a start-directory text
 * before looking for the repository root in it, so the prefix constant has to stay in upper case
 * itself.
 */
#include "AnalysisTypes.h"

#include "AsciiText.h"

namespace quelvano {

const std::vector<TAnalysisType>& AnalysisTypeTable() {
    static const std::vector<TAnalysisType> table = {
        {"Definizione requisiti", "DEF_REQ"},
        {"Funzionali", "FUNZ"},
        {"Strutturali", "STRUTT"},
        {"Tecniche/Programmi", "TECH/PROG"},
        {"Tecniche/Copy", "TECH/COPY"},
        {"Tecniche/Generici", "TECH/GEN"},
        {"Tecniche/Basedati", "TECH/DB"},
        {"Attività", "ATTIV"},
        {"Note", "NOTE"},
    };
    return table;
}

bool NamesRepository(std::string_view startDirectories) {
    return UpperAsciiCopy(startDirectories).find(kRepositoryRootPrefix) != std::string::npos;
}

}  // namespace quelvano
