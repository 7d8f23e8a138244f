#include "AnalysisTypes.h"

#include <algorithm>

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
    std::string upper(startDirectories);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return upper.find(kRepositoryRootPrefix) != std::string::npos;
}

}  // namespace quelvano
