// Archives as folders of documents: every format's members searched by the
// reader of their kind, each a result of its own; archives inside archives;
// protected, damaged and hostile archives bounded with a reason; links never
// followed; a member in the text cache never unpacked again.
#include "ArchiveText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ArchiveBuilder.h"
#include "DocumentKinds.h"
#include "OdfBuilder.h"
#include "ReadableFile.h"
#include "RunFoldersFixture.h"
#include "TestDir.h"
#include "TextCache.h"

namespace quelvano {
namespace {

using test::ArchiveEntrySpec;
using Type = ArchiveEntrySpec::Type;

// A search's results copied out of its TRicerche as plain strings, so that a test compares whole
// vectors at once and a failure prints the lines themselves.
struct TSearched {
    TSearchOutcome Outcome;
    std::string Error;  // the archive's own line
    // "name: found" / "name: <error line>" of each member result, in order.
    std::vector<std::string> Members;
};

class ArchiveText : public test::RunFoldersFixture {
protected:
    // The archive searched as a run searches it, with the masks of the
    // given extensions when there are some.
    static TSearched Search(const std::string& path, const std::string& text,
                            const std::string& masks = {}) {
        TRicerche r;
        r.PrepareSearchText(text);
        if (!masks.empty()) {
            r.Masks.emplace(masks);
        }
        r.RicercaPerEstensione(path);
        TSearched out{r.Outcome, r.ErrorMessage, {}};
        for (const TMemberOutcome& member : r.Members) {
            // A hit becomes a place code, such as "found l2" for the second line of a text or
            // "found §1" for a first paragraph; other outcomes show their error line. A result
            // with an empty member name speaks for the archive as a whole and so starts with ": ",
            // as the one of tanti.7z does.
            out.Members.push_back(member.Member + ": " +
                                  (member.Outcome == TSearchOutcome::soFound
                                       ? "found " + PlaceCode(member.Found.Place)
                                       : member.ErrorMessage));
        }
        return out;
    }
    // The bytes of a one-paragraph .odt. The text goes into the XML as it is, so it must not hold
    // characters such as < or &. Each call writes over the same member.odt, after the previous
    // bytes were already read back.
    std::string Odt(const std::string& text) {
        const std::string path = temp_.Path("member.odt");
        test::WriteOdt(path, "<text:p>" + text + "</text:p>");
        return test::ReadFileBytes(path);
    }
};

TEST_F(ArchiveText, EveryFormatGivesItsMembersAsDocumentsOfTheirOwn) {
    // Five entries, two results: the folder gives none, altro.txt lacks the text, and the .xyz
    // file holds it but no reader takes that extension. "./docs/note.txt" must come back without
    // its leading "./".
    const std::vector<ArchiveEntrySpec> members{
        {"docs/", "", Type::Folder},
        {"docs/lettera.odt", Odt("il prezzo della carta")},
        {"./docs/note.txt", "prima riga\nil prezzo della carta\n"},
        {"docs/altro.txt", "nulla"},
        {"docs/senza tipo.xyz", "il prezzo della carta"},
    };
    const struct {
        const char* Name;
        const char* Format;
        const char* Filter;
    } archives[] = {
        {"a.zip", "zip", ""},         {"a.tar", "tar", ""},          {"a.tar.gz", "tar", "gzip"},
        {"a.tgz", "tar", "gzip"},     {"a.tar.bz2", "tar", "bzip2"}, {"a.tar.xz", "tar", "xz"},
        {"a.tar.zst", "tar", "zstd"}, {"a.7z", "7zip", ""},
    };
    // Each archive is searched three times: without masks; with masks that admit .txt and the
    // archives' own extensions but not .odt, which leaves the note alone; and for a word that no
    // member holds.
    for (const auto& a : archives) {
        const std::string path = docs_.Path(a.Name);
        test::WriteArchive(path, a.Format, a.Filter, members);
        const TSearched searched = Search(path, "prezzo della carta");
        EXPECT_EQ(searched.Outcome, TSearchOutcome::soFound) << a.Name;
        EXPECT_EQ(searched.Members, (std::vector<std::string>{"docs/lettera.odt: found §1",
                                                              "docs/note.txt: found l2"}))
            << a.Name;
        // The masks of the search hold inside: only the texts.
        EXPECT_EQ(Search(path, "prezzo della carta",
                         "*.txt;*.zip;*.7z;*.tar;*.gz;*.tgz;*.bz2;"
                         "*.xz;*.zst;")
                      .Members,
                  std::vector<std::string>{"docs/note.txt: found l2"})
            << a.Name;
        EXPECT_EQ(Search(path, "assente").Outcome, TSearchOutcome::soNotFound) << a.Name;
    }
    // One document compressed alone is named after its file.
    for (const char* filter : {"gzip", "bzip2", "xz", "zstd"}) {
        const std::string path = docs_.Path(std::string("rapporto.txt.") + filter);
        // The filter's name is not the extension: bzip2 becomes .bz2 and zstd .zst. What is left
        // without that last extension, rapporto.txt, names the member in the result and for
        // ExtractMember, although the entry was written as "data".
        const std::string named =
            docs_.Path(std::string("rapporto.txt") + (std::string(filter) == "gzip"    ? ".gz"
                                                      : std::string(filter) == "bzip2" ? ".bz2"
                                                      : std::string(filter) == "xz"    ? ".xz"
                                                                                       : ".zst"));
        test::WriteArchive(named, "raw", filter, {{"data", "il prezzo della carta"}});
        EXPECT_EQ(Search(named, "prezzo").Members,
                  std::vector<std::string>{"rapporto.txt: found l1"})
            << filter;
        std::string bytes, why;
        EXPECT_TRUE(ExtractMember(
            named, "rapporto.txt",
            [&](std::string_view piece) {
                bytes.append(piece);
                return true;
            },
            why))
            << filter << why;
        EXPECT_EQ(bytes, "il prezzo della carta") << filter;
    }
}

TEST_F(ArchiveText, ArchivesInsideArchivesAreReadThreeLevelsDeep) {
    // deepest.zip in level3.tar.gz in level2.7z in level1.zip in the archive.
    std::string inner = "il prezzo della carta";
    // name and inner carry the archive made in one round into the next, as its first member. They
    // start as the innermost document, which ends up five archives down and must not be reached.
    std::string name = "fondo.txt";
    const char* levels[][3] = {{"level3.zip", "zip", ""},
                               {"level2.tar.gz", "tar", "gzip"},
                               {"level1.7z", "7zip", ""},
                               {"level0.zip", "zip", ""}};
    std::vector<std::string> names;
    for (const auto& level : levels) {
        const std::string path = temp_.Path(level[0]);
        test::WriteArchive(path, level[1], level[2],
                           {{name, inner}, {"accanto.txt", "il prezzo della carta, accanto"}});
        inner = test::ReadFileBytes(path);
        name = level[0];
        names.push_back(name);
    }
    test::WriteArchive(docs_.Path("fuori.zip"), "zip", "", {{name, inner}});
    const TSearched searched = Search(docs_.Path("fuori.zip"), "prezzo della carta");
    // Results come depth first, since each inner archive precedes the accanto.txt beside it.
    // level0.zip, level1.7z and level2.tar.gz are levels 1, 2 and 3 and are opened; level3.zip
    // would be the fourth and is refused by name, while its neighbours are still read.
    EXPECT_EQ(
        searched.Members,
        (std::vector<std::string>{
            "level0.zip//level1.7z//level2.tar.gz//level3.zip: Errore nell'estrazione dei "
            "dati da: \"" +
                docs_.Path("fuori.zip") +
                "//level0.zip//level1.7z//level2.tar.gz//level3.zip\"  (archivi uno dentro "
                "l'altro oltre 3 livelli)",
            "level0.zip//level1.7z//level2.tar.gz//accanto.txt: found l1",
            "level0.zip//level1.7z//accanto.txt: found l1", "level0.zip//accanto.txt: found l1"}));
    // Each is extracted through the archives it lies in.
    std::string bytes;
    std::string why;
    EXPECT_TRUE(ExtractMember(
        docs_.Path("fuori.zip"), "level0.zip//level1.7z//level2.tar.gz//accanto.txt",
        [&](std::string_view piece) {
            bytes.append(piece);
            return true;
        },
        why))
        << why;
    EXPECT_EQ(bytes, "il prezzo della carta, accanto");
    EXPECT_FALSE(ExtractMember(
        docs_.Path("fuori.zip"), "level0.zip//manca.txt", [](std::string_view) { return true; },
        why));
    std::string archive, member;
    // The cut falls after the outermost archive, the one that is a file on disk; the rest stays
    // one member path with its own "//". Without a "//", or with an archive that does not exist,
    // there is nothing to split.
    EXPECT_TRUE(
        SplitMemberPath(docs_.Path("fuori.zip") + "//level0.zip//accanto.txt", archive, member));
    EXPECT_EQ(archive, docs_.Path("fuori.zip"));
    EXPECT_EQ(member, "level0.zip//accanto.txt");
    EXPECT_FALSE(SplitMemberPath(docs_.Path("fuori.zip"), archive, member));
    EXPECT_FALSE(SplitMemberPath(docs_.Path("manca.zip//a.txt"), archive, member));
}

// A TAR of one member whose header claims size (in base-256, as GNU tar
// writes sizes of 8 GiB and more), its checksum made again.
std::string TarClaiming(const std::string& name, const std::string& data, std::uint64_t size) {
    // A TAR header is one 512-byte block with fields at fixed offsets. Each replace puts in as
    // many bytes as it takes out, or the later fields would shift. The name must fit the 100 bytes
    // before the mode.
    std::string header(512, '\0');
    header.replace(0, name.size(), name);
    header.replace(100, 7, "0000644");
    // The high bit of the first size byte marks a binary number instead of octal digits. The loop
    // lays the lowest byte at offset 135 and the highest at 128: for 1 << 62 only offset 128 is
    // set, to 0x40.
    header[124] = static_cast<char>(0x80);
    for (int i = 0; i < 8; ++i) {
        header[135 - i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
    header.replace(136, 11, "14473011200");
    header[156] = '0';
    // The length is given because the magic ends in a NUL: from the literal alone the string would
    // stop at five bytes and shorten the header by one.
    header.replace(257, 6, std::string("ustar\0", 6));
    header.replace(263, 2, "00");
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    for (const char c : header) {
        // Bytes count as unsigned: where char is signed, the 0x80 of the size field would
        // otherwise lower the sum instead of raising it.
        sum += static_cast<unsigned char>(c);
    }
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    // 512 bytes of at most 255 add up to no more than 130,560, which is six octal digits. Digits
    // and NUL take seven of the eight bytes; the last keeps its blank.
    header.replace(148, 7, std::string(checksum, 6) + '\0');
    std::string padded = data;
    padded.resize((data.size() + 511) / 512 * 512, '\0');
    return header + padded;
}

TEST_F(ArchiveText, ProtectedDamagedAndHostileArchivesAreBoundedWithAReason) {
    SetInstallationSettings(Settings("odf_entry_limit = 1000000\narchive_members = 50\n"));
    const std::string kLead = "Errore nell'estrazione dei dati da: \"";
    // A ZIP with one member encrypted: the rest is still searched.
    test::WriteArchive(docs_.Path("protetto.zip"), "zip", "",
                       {{"segreto.txt", "il prezzo della carta"}}, "parola");
    test::WriteArchive(temp_.Path("chiaro.zip"), "zip", "", {{"chiaro.txt", "il prezzo"}});
    // A TAR.GZ cut in the middle of its second member.
    std::string big(300000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 97) {
        big[i] = static_cast<char>('a' + i % 23);
    }
    test::WriteArchive(temp_.Path("intero.tar.gz"), "tar", "gzip",
                       {{"primo.txt", "il prezzo della carta"}, {"secondo.txt", big}});
    const std::string whole = test::ReadFileBytes(temp_.Path("intero.tar.gz"));
    // Half of the compressed file still holds primo.txt whole and ends inside secondo.txt, so the
    // first must be found and the second fail.
    test::WriteFileBytes(docs_.Path("tagliato.tar.gz"), whole.substr(0, whole.size() / 2));
    // A member larger than a member may be, and a bomb: little bytes that
    // unpack past what the archive may (its floor lowered for the test by
    // lowering the member limit: each member stops at it).
    test::WriteArchive(docs_.Path("grande.zip"), "zip", "",
                       {{"grande.txt", std::string(2000000, ' ') + "il prezzo"},
                        {"piccolo.txt", "il prezzo della carta"}});
    // More members than an archive may have.
    std::vector<ArchiveEntrySpec> many;
    // vuoto3.txt, the only member with text, is the fourth of 60 and so comes before the limit of
    // 50: what was read until then must count.
    for (int i = 0; i < 60; ++i) {
        many.push_back({"vuoto" + std::to_string(i) + ".txt", i == 3 ? "il prezzo" : ""});
    }
    test::WriteArchive(docs_.Path("tanti.7z"), "7zip", "", many);
    // 2^62 bytes claimed, 21 present: the member must fail as damaged, with no hit from the words
    // that are there.
    test::WriteFileBytes(
        docs_.Path("enorme.tar"),
        TarClaiming("enorme.txt", "il prezzo della carta", std::uint64_t{1} << 62));
    test::WriteFileBytes(docs_.Path("finto.zip"), "non sono un archivio, ma il prezzo c'è");
    test::WriteFileBytes(docs_.Path("finto.gz"), "il prezzo, senza compressione");
    test::WriteFileBytes(docs_.Path("vuoto.zip"), "");

    // The strings are the starts of lines; what follows, as after "danneggiato: ", is left open.
    // The outcome is soFound once one member has the text, even when others failed (tagliato,
    // grande, tanti), and soFailed when nothing was found and something failed. The two finto
    // files hold the words as plain text, yet must not be searched as texts.
    const struct {
        const char* Name;
        TSearchOutcome Outcome;
        std::vector<std::string> Members;
        std::string Error;  // the start of the archive's own line, when it has one
    } cases[] = {
        {"protetto.zip",
         TSearchOutcome::soFailed,
         {"segreto.txt: Errore nell'apertura del file: \"" + docs_.Path("protetto.zip") +
          "//segreto.txt\"  (archivio protetto da password)"},
         ""},
        {"tagliato.tar.gz",
         TSearchOutcome::soFound,
         {"primo.txt: found l1", "secondo.txt: Errore nell'apertura del file: \"" +
                                     docs_.Path("tagliato.tar.gz") +
                                     "//secondo.txt\"  (archivio danneggiato: "},
         ""},
        {"grande.zip",
         TSearchOutcome::soFound,
         {"grande.txt: Errore nell'apertura del file: \"" + docs_.Path("grande.zip") +
              "//grande.txt\"  (documento dell'archivio troppo grande (più di 1000000 byte))",
          "piccolo.txt: found l1"},
         ""},
        {"tanti.7z",
         TSearchOutcome::soFound,
         {"vuoto3.txt: found l1", ": " + kLead + docs_.Path("tanti.7z") +
                                      "\"  (troppi documenti nell'archivio (più di 50))"},
         ""},
        {"enorme.tar",
         TSearchOutcome::soFailed,
         {"enorme.txt: Errore nell'apertura del file: \"" + docs_.Path("enorme.tar") +
          "//enorme.txt\"  (archivio danneggiato"},
         ""},
        {"finto.zip", TSearchOutcome::soFailed, {}, kLead + docs_.Path("finto.zip") + "\"  (non è"},
        {"finto.gz", TSearchOutcome::soFailed, {}, kLead + docs_.Path("finto.gz") + "\"  (non è"},
        {"vuoto.zip", TSearchOutcome::soFailed, {}, kLead + docs_.Path("vuoto.zip") + "\"  (non è"},
    };
    for (const auto& c : cases) {
        const TSearched searched = Search(docs_.Path(c.Name), "il prezzo");
        EXPECT_EQ(searched.Outcome, c.Outcome) << c.Name;
        // ASSERT, because the loop below indexes by the expected count and would run past the end
        // of a shorter result.
        ASSERT_EQ(searched.Members.size(), c.Members.size()) << c.Name;
        for (std::size_t i = 0; i < c.Members.size(); ++i) {
            EXPECT_EQ(searched.Members[i].substr(0, c.Members[i].size()), c.Members[i]) << c.Name;
        }
        EXPECT_EQ(searched.Error.substr(0, c.Error.size()), c.Error) << c.Name;
    }
}

TEST_F(ArchiveText, LinksAreNeverFollowedAndNamesAreOnlyNames) {
    test::WriteFileBytes(docs_.Path("fuori.txt"), "il prezzo della carta");
    // Three of the six members answer. Neither the hard link nor the symbolic links give a result,
    // though their targets hold the text; "../../risalita.txt" and "/assoluto.txt" are read like
    // other members and keep their names unchanged.
    test::WriteArchive(docs_.Path("a.tar"), "tar", "",
                       {{"originale.txt", "il prezzo, dentro"},
                        {"copia.txt", "", Type::HardLink, "originale.txt"},
                        {"collegamento.txt", "", Type::Link, docs_.Path("fuori.txt")},
                        {"relativo.txt", "", Type::Link, "../fuori.txt"},
                        {"../../risalita.txt", "il prezzo, risalito"},
                        {"/assoluto.txt", "il prezzo, assoluto"}});
    EXPECT_EQ(Search(docs_.Path("a.tar"), "il prezzo").Members,
              (std::vector<std::string>{"originale.txt: found l1", "../../risalita.txt: found l1",
                                        "/assoluto.txt: found l1"}));
}

TEST_F(ArchiveText, AMemberInTheCacheIsNotUnpackedAgain) {
    test::TestDir cacheFolder;
    SetTextCache(std::make_unique<TTextCache>(cacheFolder.Path("cache"), 1 << 24));
    const std::string archive = docs_.Path("a.zip");
    // Not a real ZIP, as nothing here opens it as one: it only gives the container a file on disk
    // that can change.
    test::WriteFileBytes(archive, "l'archivio su disco");
    const std::string bytes = Odt("il prezzo della carta");
    int unpacked = 0;
    const auto search = [&](const std::string& text) {
        const TReadableFile container(archive);
        struct stat status {};
        status.st_mode = S_IFREG | 0400;
        status.st_size = static_cast<off_t>(bytes.size());
        const std::shared_ptr<TReadableFile> member =
            TReadableFile::Inside(container, status, [&](int fd) {
                // Runs only when the content is needed: a search answered from the cache leaves
                // the count as it is.
                ++unpacked;
                return WriteAllTo(fd, bytes);
            });
        TTextMatcher matcher;
        matcher.PrepareSearchText(text);
        const std::string path = MemberPath(archive, "lettera.odt");
        return ReadDocumentOfKind(*DocumentKindOf("lettera.odt"),
                                  {*member, path, matcher, nullptr, true})
            .Outcome;
    };
    EXPECT_EQ(search("prezzo"), TSearchOutcome::soFound);
    EXPECT_EQ(unpacked, 1);
    // Other words, one text present and one absent, are answered from what the first search kept:
    // an entry serves any search, not just the one that made it.
    EXPECT_EQ(search("della carta"), TSearchOutcome::soFound);
    EXPECT_EQ(search("assente"), TSearchOutcome::soNotFound);
    EXPECT_EQ(unpacked, 1);
    // The archive changed: its members are read again.
    test::WriteFileBytes(archive, "l'archivio su disco, cambiato");
    // The archive is now 29 bytes instead of 19, so its size differs even if both writes share a
    // time stamp. The member's own bytes are the same and are still fetched again.
    EXPECT_EQ(search("prezzo"), TSearchOutcome::soFound);
    EXPECT_EQ(unpacked, 2);
    // The cache is shared by the whole process and lies in cacheFolder, so it is taken out before
    // that goes out of scope.
    SetTextCache(nullptr);
}

}  // namespace
}  // namespace quelvano
