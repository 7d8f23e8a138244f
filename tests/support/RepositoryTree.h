// A small analysis repository as it stands on a Linux disk: the folders "R"
// and "R:\App" that switch repository mode on, and below "R:\App\PAY" two
// releases, a version folder that is no release, documents of several types,
// the two excluded folders and an old-documents archive "V:\Vecchi\".
#pragma once

#include <string>
#include <vector>

#include "TestDir.h"

namespace quelvano::test {

// The documents, relative to the tree's root; each one holds "fornitura".
inline const std::vector<std::string>& RepositoryDocuments() {
    static const std::vector<std::string> documents = {
        "R:\\App\\PAY/01.00.00/analisi/CUST/spec.txt",
        "R:\\App\\PAY/02.00.00/ANALISI/cust/SPEC.TXT",
        "R:\\App\\PAY/20.20.00/analisi/SOLO/x.txt",
        "R:\\App\\PAY/02.00.00/analisi/CUST/TECH/PROG/p.txt",
        "R:\\App\\PAY/02.00.00/analisi/CUST/note/n.txt",
        "R:\\App\\PAY/02.00.00/analisi/CUST/doc_prima_macro_compilatori_nuovi/old.txt",
        "R:\\App\\PAY/02.00.00/analisi/CUST/doc_prima_framework_2/f.txt",
        "V:\\Vecchi\\PAY/v.txt",
    };
    return documents;
}

// Writes the tree below dir and returns its root.
inline std::string WriteRepositoryTree(const TestDir& dir) {
    dir.Dir("repo/R");
    dir.Dir("repo/R:\\App");
    for (const std::string& document : RepositoryDocuments()) {
        dir.File("repo/" + document, "la fornitura\n");
    }
    return dir.Path("repo");
}

// The settings that name the second excluded folder and the archive.
inline constexpr const char* kRepositorySettings =
    "repository_excluded_folder = doc_prima_framework_2\n"
    "repository_old_documents_prefix = V:\\VECCHI\\\n";

}  // namespace quelvano::test
