// Writes OpenDocument text files for the end-to-end comparison: make_corpus
// DIR COUNT [docx]. Each holds headings, paragraphs with spans, tabs, repeated
// spaces and a table, between 20 and 400 paragraphs of Italian-looking words.
// With "docx" the same kind of text goes into Word documents instead (runs,
// tabulations, a table). With "pdf TEXT" it writes PDF documents of 1 to 4
// pages of 45 lines each, the lines taken in turn from the file TEXT (real
// text: licences, documentation), the first line of each document
// "documento numero N"; "pdf TEXT PAGES" writes one document of PAGES pages.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "OdfBuilder.h"
#include "PdfBuilder.h"

namespace {

// Fills a folder with numbered documents in one of three formats, chosen by the arguments. PDF
// text is taken in turn from a real text file, while the OpenDocument and Word branches build body
// markup word by word and hand it to the test builders. The generators start from fixed seeds and
// documents are made in order, so a larger count repeats the earlier documents and adds new ones;
// an extra random draw anywhere changes everything after it.
int WritePdfs(const std::string& dir, int count, const std::string& textFile, int pages) {
    std::ifstream in(textFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        std::string ascii;
        for (const char c : line) {
            // Keeps printable ASCII only, whether char is signed or not: tabs and each byte of an
            // accented UTF-8 letter are dropped, so "città" becomes "citt".
            if (c >= 0x20 && c < 0x7F) {
                ascii.push_back(c);
            }
        }
        if (ascii.find_first_not_of(' ') != std::string::npos) {
            lines.push_back(ascii.substr(0, 95));
        }
    }
    // Must come before the loop below, which takes a remainder by lines.size() and would divide by
    // zero.
    if (lines.empty()) {
        std::fprintf(stderr, "%s: nessuna riga di testo\n", textFile.c_str());
        return 1;
    }
    std::mt19937 rng(2026);
    // Carries on from one document to the next, so consecutive documents hold different stretches
    // of the text until it wraps round.
    std::size_t next = 0;
    for (int n = 0; n < count; ++n) {
        const int pageCount = pages > 0 ? pages : 1 + static_cast<int>(rng() % 4);
        std::vector<std::vector<std::string>> document(static_cast<std::size_t>(pageCount));
        document[0].push_back("documento numero " + std::to_string(n));
        for (auto& page : document) {
            // The first page already holds its title line and takes 44 lines; a two-page document
            // uses up 89.
            while (page.size() < 45) {
                page.push_back(lines[next++ % lines.size()]);
            }
        }
        quelvano::test::WritePagedPdf(dir + "/documento-" + std::to_string(n) + ".pdf", document);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Tested before the argument count check, which would refuse the five or six arguments of this
    // form.
    if (argc >= 5 && std::string(argv[3]) == "pdf") {
        return WritePdfs(argv[1], std::atoi(argv[2]), argv[4], argc > 5 ? std::atoi(argv[5]) : 0);
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "uso: %s DIR NUMERO [docx | pdf TESTO [PAGINE]]\n", argv[0]);
        return 2;
    }
    const bool word = argc == 4 && std::string(argv[3]) == "docx";
    const std::string dir = argv[1];
    const int count = std::atoi(argv[2]);
    const char* words[] = {"offerta",  "fornitura", "materiale", "consegna",  "prezzo",
                           "quantità", "cliente",   "ordine",    "fattura",   "magazzino",
                           "verbale",  "riunione",  "progetto",  "relazione", "allegato",
                           "perché",   "caffè",     "città",     "totale",    "sconto"};
    std::mt19937 rng(2024);
    for (int n = 0; n < count && word; ++n) {
        std::string body;
        const int paragraphs = 20 + static_cast<int>(rng() % 380);
        for (int p = 0; p < paragraphs; ++p) {
            body += "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr>";
            const int length = 8 + static_cast<int>(rng() % 40);
            for (int w = 0; w < length; ++w) {
                body +=
                    "<w:r><w:rPr><w:lang w:val=\"it-IT\"/></w:rPr><w:t xml:space=\"preserve\">" +
                    std::string(words[rng() % 20]) + " </w:t></w:r>";
                // Words 7, 20, 33 and 46 are followed by a tab. A paragraph has at least 8 words,
                // so each one gets a tab.
                if (w % 13 == 7) {
                    body += "<w:r><w:tab/></w:r>";
                }
            }
            body += "</w:p>";
            // A table follows paragraphs 39, 79 and so on; a document of fewer than 40 paragraphs
            // has none.
            if (p % 40 == 39) {
                body +=
                    "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>totale</w:t></w:r></w:p></w:tc><w:tc>"
                    "<w:p><w:r><w:t>1.234,56</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
            }
        }
        quelvano::test::WriteZip(
            dir + "/documento-" + std::to_string(n) + ".docx",
            {{"[Content_Types].xml", "<Types/>"},
             {"word/document.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://"
              "schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                  body + "</w:body></w:document>"}});
    }
    for (int n = 0; n < count && !word; ++n) {
        std::string body;
        const int paragraphs = 20 + static_cast<int>(rng() % 380);
        for (int p = 0; p < paragraphs; ++p) {
            // Paragraph 0 counts too, so each document opens with "Capitolo 1"; paragraph 50
            // brings "Capitolo 3".
            if (p % 25 == 0) {
                body += "<text:h text:outline-level=\"1\">Capitolo " + std::to_string(p / 25 + 1) +
                        "</text:h>";
            }
            body += "<text:p text:style-name=\"P1\">";
            const int length = 8 + static_cast<int>(rng() % 40);
            for (int w = 0; w < length; ++w) {
                const std::string text = words[rng() % 20];
                if (w % 9 == 4) {
                    body += "<text:span text:style-name=\"T1\">" + text + "</text:span>";
                } else {
                    body += text;
                }
                // The tab is tested first: word 20 meets both conditions (20 % 13 is 7, 20 % 17 is
                // 3) and gets the tab, not the double space.
                body +=
                    (w % 13 == 7) ? "<text:tab/>" : (w % 17 == 3 ? "<text:s text:c=\"2\"/>" : " ");
            }
            body += "</text:p>";
            if (p % 40 == 39) {
                body +=
                    "<table:table><table:table-row><table:table-cell><text:p>totale</text:p>"
                    "</table:table-cell><table:table-cell><text:p>1.234,56</text:p>"
                    "</table:table-cell></table:table-row></table:table>";
            }
        }
        quelvano::test::WriteOdt(dir + "/documento-" + std::to_string(n) + ".odt", body);
    }
    return 0;
}
