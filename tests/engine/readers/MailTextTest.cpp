// E-mail messages and mailboxes: what a reader of the message sees, encodings
// and character sets decoded, searched like any text; a mailbox's place is
// its message.
#include "MailText.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ArchiveBuilder.h"
#include "AsciiText.h"
#include "KetivoRicerche.h"
#include "OdfBuilder.h"
#include "PdfBuilder.h"
#include "RunFoldersFixture.h"
#include "TextCache.h"

namespace quelvano {
namespace {

const std::string kOffer = R"(From: =?UTF-8?Q?Mario_Rossi?= <mario@esempio.it>
To: Anna Bianchi <anna@esempio.it>
Cc: ufficio@esempio.it
Subject: =?ISO-8859-1?Q?Offerta_per_la_fornitura_di_carta_-_citt=E0?=
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="XX"

--XX
Content-Type: multipart/alternative; boundary="YY"

--YY
Content-Type: text/plain; charset=iso-8859-1
Content-Transfer-Encoding: quoted-printable

Gentile Anna,
la fornitura arriver=E0 venerd=EC.
--YY
Content-Type: text/html; charset=utf-8

<p>solo nella forma HTML</p>
--YY--

--XX
Content-Type: text/html; charset=windows-1252
Content-Transfer-Encoding: base64

PHA+cHJlenpvIGluIIA8L3A+PHNjcmlwdD5ub248L3NjcmlwdD4=
--XX
Content-Type: message/rfc822

Subject: inoltrato
Content-Type: text/plain

testo del messaggio allegato
--XX
Content-Type: application/pdf; name="listino prezzi.pdf"
Content-Disposition: attachment; filename="listino prezzi.pdf"
Content-Transfer-Encoding: base64

JVBERi0xLjQK
--XX--
)";

std::vector<std::pair<std::string, std::string>> Messages(std::string_view bytes, bool mailbox) {
    std::vector<std::pair<std::string, std::string>> out;
    ReadMessages(bytes, mailbox, [&](std::uint64_t number, const std::string& subject,
                                     const std::string& text, std::uint64_t) {
        EXPECT_EQ(number, out.size() + 1);
        out.emplace_back(subject, text);
        return true;
    });
    return out;
}

TEST(MailText, WhatTheReaderOfAMessageSees) {
    const auto messages = Messages(kOffer, false);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Offerta per la fornitura di carta - città");
    // Of the plain and HTML forms of one text, the plain one, a paragraph a
    // line; an HTML part (base64, Windows-1252) through the web page reader;
    // the attached message, its subject first; the attachment's name; last
    // the message's own subject and addresses.
    EXPECT_EQ(messages[0].second,
              "Gentile Anna,\vla fornitura arriverà venerdì.\n"
              "prezzo in €\n"
              "inoltrato\ntesto del messaggio allegato\n"
              "listino prezzi.pdf\n"
              "Offerta per la fornitura di carta - città\n"
              "Mario Rossi <mario@esempio.it>\n"
              "Anna Bianchi <anna@esempio.it>\n"
              "ufficio@esempio.it\n");
}

TEST(MailText, BrokenAndHostileMessagesGiveWhatCanBeRead) {
    // A character set nobody knows: the bytes as they are (the search reads
    // a line that is not UTF-8 as Windows-1252).
    auto messages = Messages("Subject: prova\nContent-Type: text/plain; charset=x-nessuno\n\n"
                             "citt\xE0 della fornitura\n",
                             false);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, "citt\xE0 della fornitura\nprova\n");
    // A multipart without its end, a boundary never used.
    messages = Messages("Subject: rotto\nContent-Type: multipart/mixed; boundary=\"zz\"\n\n--zz\n"
                        "Content-Type: text/plain\n\nprima parte\n--zz\nContent-Type: text/plain\n",
                        false);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].second.find("prima parte"), std::string::npos);
    // Ten thousand nested multiparts: read to a depth, no deeper.
    std::string deep = "Subject: profondo\nContent-Type: multipart/mixed; boundary=\"b0\"\n\n";
    for (int i = 0; i < 10000; ++i) {
        deep += "--b" + std::to_string(i) + "\nContent-Type: multipart/mixed; boundary=\"b" +
                std::to_string(i + 1) + "\"\n\n";
    }
    deep += "--b10000\nContent-Type: text/plain\n\nin fondo\n";
    messages = Messages(deep, false);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, "profondo\n");  // no body read, the subject
    // Not a mailbox: no message.
    EXPECT_TRUE(Messages(kOffer, true).empty());
    // A long subject is cut for the place to about 200 bytes, at a whole
    // character, blanks folded.
    std::string words;
    for (int i = 0; i < 25; ++i) {
        words += "uno  a\tè ";  // blanks before an ASCII letter and before a wider one
    }
    for (int shift = 0; shift < 9; ++shift) {  // a blank and a character at every byte
        messages = Messages("Subject: " + std::string(shift, 'x') + words + "\n\ntesto\n", false);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_LE(messages[0].first.size(), 200u) << shift;
        EXPECT_GE(messages[0].first.size(), 190u) << shift;
        EXPECT_EQ(IncompleteUtf8Tail(messages[0].first), 0u) << shift;
    }
    EXPECT_EQ(messages[0].first.substr(0, 16), "xxxxxxxxuno a è");
}

class MailSearch : public test::RunFoldersFixture {
protected:
    std::pair<TSearchOutcome, std::string> Search(const std::string& file, const std::string& text,
                                                  bool accents = false) {
        return SearchFile(file, text, accents, &found_, &title_);
    }
    TFoundPlace found_;
    std::string title_;
};

TEST_F(MailSearch, AMessageAndAMailboxOfThem) {
    const std::string message = docs_.File("offerta.EML", kOffer);
    // The paragraph of the body, as a mail program shows them: the headers
    // and the blank lines are none.
    EXPECT_EQ(Search(message, "la fornitura arriverà").first, TSearchOutcome::soFound);
    EXPECT_EQ(found_.Place, (TMatchPlace{TPlaceKind::Paragraph, 1, {}}));
    EXPECT_EQ(Search(message, "prezzo in").first, TSearchOutcome::soFound);
    EXPECT_EQ(found_.Place, (TMatchPlace{TPlaceKind::Paragraph, 2, {}}));
    EXPECT_EQ(Search(message, "Mario Rossi").first, TSearchOutcome::soFound);
    EXPECT_EQ(found_.Place, TMatchPlace{});
    const std::string two = docs_.File(
        "due.eml", "Subject: due\nFrom: a@esempio.it\nTo: b@esempio.it\n\nPrimo paragrafo\n"
                   "di due righe.\n\n\nSecondo paragrafo.\n");
    EXPECT_EQ(Search(two, "Secondo paragrafo").first, TSearchOutcome::soFound);
    EXPECT_EQ(found_.Place, (TMatchPlace{TPlaceKind::Paragraph, 2, {}}));
    EXPECT_EQ(Search(message, "citta", true).first, TSearchOutcome::soFound);
    EXPECT_EQ(Search(message, "listino prezzi").first, TSearchOutcome::soFound);
    // Not in the text: in the attachments, of which the PDF is only a
    // beginning, and the message cannot be read whole.
    for (const char* absent : {"solo nella forma HTML", "JVBERi0"}) {
        const auto [outcome, line] = Search(message, absent);
        EXPECT_EQ(outcome, TSearchOutcome::soFailed);
        EXPECT_NE(line.find("\"  (allegato listino prezzi.pdf: "), std::string::npos) << line;
    }

    const std::string from = "From mario@esempio.it Mon Jan  1 00:00:00 2024\n";
    const std::string mailbox =
        docs_.File("posta.mbox", from + "Subject: primo\n\nniente qui\n\n" + from + kOffer + "\n" +
                                     from + "Subject: terzo\n\n>From la riga citata\n");
    EXPECT_EQ(Search(mailbox, "fornitura arriverà").first, TSearchOutcome::soFound);
    EXPECT_EQ(found_.Place, (TMatchPlace{TPlaceKind::Message, 2,
                                         "Offerta per la fornitura di carta - città"}));
    EXPECT_EQ(Search(mailbox, "riga citata").first, TSearchOutcome::soFound);
    EXPECT_EQ(found_.Place, (TMatchPlace{TPlaceKind::Message, 3, "terzo"}));
    const auto [outcome, line] = Search(mailbox, "assente");
    EXPECT_EQ(outcome, TSearchOutcome::soFailed);
    EXPECT_NE(line.find("\"  (messaggio 2, allegato listino prezzi.pdf: "), std::string::npos)
        << line;

    const std::string notMailbox = docs_.File("finta.mbox", kOffer);
    EXPECT_EQ(Search(notMailbox, "fornitura"),
              std::make_pair(TSearchOutcome::soFailed,
                             "Errore nell'apertura del file: \"" + notMailbox +
                                 "\"  (non è una casella di posta (mbox))"));
    const std::string empty = docs_.File("vuota.mbox", "");
    EXPECT_EQ(Search(empty, "fornitura").first, TSearchOutcome::soNotFound);
}

// Each message of a mailbox is a document of its own, read by the reader of
// messages: all the words are looked for in one message, and the place's
// subject is the message's title.
TEST_F(MailSearch, EveryMessageOfAMailboxIsADocumentOfItsOwn) {
    const std::string from = "From mario@esempio.it Mon Jan  1 00:00:00 2024\n";
    const std::string mailbox = docs_.File(
        "posta.mbox", from + "Subject: carta\n\nla carta e basta\n\n" + from +
                          "Subject: toner\n\nil toner e basta\n\n" + from +
                          "Subject: tutto\n\ncarta e toner\n");
    const auto allWords = [&](const std::string& file, const std::string& words) {
        TRicerche r;
        r.StandardSearch = false;
        r.AllWords = true;
        r.PrepareSearchText(words);
        r.RicercaPerEstensione(file);
        return std::make_pair(r.Outcome, r.Found.Place);
    };
    EXPECT_EQ(allWords(mailbox, "carta toner"),
              std::make_pair(TSearchOutcome::soFound, TMatchPlace{TPlaceKind::Message, 3, "tutto"}));
    const std::string apart = docs_.File(
        "separati.mbox", from + "Subject: carta\n\nla carta\n\n" + from + "Subject: toner\n\nil toner\n");
    EXPECT_EQ(allWords(apart, "carta toner").first, TSearchOutcome::soNotFound);
    // A message's own title is its subject; a mailbox has none.
    EXPECT_EQ(Search(docs_.File("offerta.eml", kOffer), "fornitura").first, TSearchOutcome::soFound);
    EXPECT_EQ(title_, "Offerta per la fornitura di carta - città");
    EXPECT_EQ(Search(mailbox, "toner").first, TSearchOutcome::soFound);
    EXPECT_EQ(title_, "");
}

std::string Base64(const std::string& bytes) {
    static const char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        n |= i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0;
        n |= i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        out += digits[n >> 18];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
        if (i % 57 == 54) {
            out += '\n';
        }
    }
    return out;
}

// A message of a line of text with these attachments (name, type, bytes).
std::string WithAttachments(
    const std::string& subject,
    const std::vector<std::tuple<std::string, std::string, std::string>>& attachments) {
    std::string message = "From: a@esempio.it\nSubject: " + subject +
                          "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"XX\"\n\n"
                          "--XX\nContent-Type: text/plain\n\nin allegato\n";
    for (const auto& [name, type, bytes] : attachments) {
        message += "--XX\nContent-Type: " + type + "; name=\"" + name +
                   "\"\nContent-Disposition: attachment; filename=\"" + name +
                   "\"\nContent-Transfer-Encoding: base64\n\n" + Base64(bytes) + "\n";
    }
    return message + "--XX--\n";
}

// Each attachment is read by the reader of its kind, from the cache the
// second time; the place names it (and the message, in a mailbox).
TEST_F(MailSearch, AttachmentsAreReadByTheReaderOfTheirKind) {
    test::WriteTextPdf(temp_.Path("listino.pdf"), {"Listino 2024: carta A4"});
    test::WriteOdt(temp_.Path("offerta.odt"), "<text:p>prezzo della carta riciclata</text:p>");
    test::WriteArchive(temp_.Path("gara.zip"), "zip", "",
                       {{"bando/note.txt", "scadenza della gara"}});
    const std::string message = docs_.File(
        "offerta.eml",
        WithAttachments("offerta",
                        {{"listino.pdf", "application/pdf", test::ReadFileBytes(temp_.Path("listino.pdf"))},
                         {"offerta.odt", "application/vnd.oasis.opendocument.text",
                          test::ReadFileBytes(temp_.Path("offerta.odt"))},
                         {"gara.zip", "application/zip", test::ReadFileBytes(temp_.Path("gara.zip"))},
                         {"logo.png", "image/png", "timbro"},
                         {"firma.p7s", "application/pkcs7-signature", "sigillo"}}));
    const std::string from = "From mario@esempio.it Mon Jan  1 00:00:00 2024\n";
    const std::string mailbox = docs_.File(
        "posta.mbox", from + "Subject: primo\n\nniente\n\n" + from +
                          test::ReadFileBytes(message) + "\n");
    const struct {
        std::string Text;
        TMatchPlace InMessage;
        TMatchPlace InMailbox;
    } cases[] = {
        {"carta A4", {TPlaceKind::Attachment, 0, "listino.pdf"},
         {TPlaceKind::Attachment, 2, "listino.pdf"}},
        {"carta riciclata", {TPlaceKind::Attachment, 0, "offerta.odt"},
         {TPlaceKind::Attachment, 2, "offerta.odt"}},
        {"scadenza della gara", {TPlaceKind::Attachment, 0, "gara.zip//bando/note.txt"},
         {TPlaceKind::Attachment, 2, "gara.zip//bando/note.txt"}},
        {"in allegato", {TPlaceKind::Paragraph, 1, {}},
         {TPlaceKind::Message, 2, "offerta"}},
    };
    test::TestDir cacheFolder;
    for (const bool cached : {false, true, true}) {
        if (cached) {
            if (!CurrentTextCache()) {
                SetTextCache(std::make_unique<TTextCache>(cacheFolder.Path("cache"), 1 << 24));
            }
        }
        for (const auto& c : cases) {
            EXPECT_EQ(Search(message, c.Text).first, TSearchOutcome::soFound) << c.Text << cached;
            EXPECT_EQ(found_.Place, c.InMessage) << c.Text << cached;
            EXPECT_EQ(title_, "offerta");
            EXPECT_EQ(Search(mailbox, c.Text).first, TSearchOutcome::soFound) << c.Text << cached;
            EXPECT_EQ(found_.Place, c.InMailbox) << c.Text << cached;
        }
        // A signature is no document; a picture is read only with its words.
        for (const char* text : {"sigillo", "timbro"}) {
            EXPECT_EQ(Search(message, text).first, TSearchOutcome::soNotFound) << text;
            EXPECT_EQ(Search(mailbox, text).first, TSearchOutcome::soNotFound) << text;
        }
    }
    // The two texts, and the PDF and the OpenDocument attachment of each (a
    // plain text is read as it is).
    EXPECT_EQ(CurrentTextCache()->EntryCount(), 6u);
    SetTextCache(nullptr);

    // An attachment that cannot be read is said when the text is not found.
    const std::string broken = docs_.File(
        "rotto.eml", WithAttachments("rotto", {{"rotto.zip", "application/zip", "PK non zip"}}));
    EXPECT_EQ(Search(broken, "assente").first, TSearchOutcome::soFailed);
    EXPECT_NE(Search(broken, "assente").second.find("(allegato rotto.zip: non è un archivio"),
              std::string::npos);
    EXPECT_EQ(Search(broken, "in allegato").first, TSearchOutcome::soFound);
    // Ten thousand attachments: the first thousand are read.
    std::vector<std::tuple<std::string, std::string, std::string>> many;
    for (int i = 0; i < 10000; ++i) {
        many.emplace_back("n" + std::to_string(i) + ".txt", "application/octet-stream",
                          i == 10 ? "il decimo" : i == 5000 ? "il cinquemillesimo" : "x");
    }
    const std::string crowded = docs_.File("tanti.eml", WithAttachments("tanti", many));
    EXPECT_EQ(Search(crowded, "il decimo").first, TSearchOutcome::soFound);
    EXPECT_EQ(found_.Place, (TMatchPlace{TPlaceKind::Attachment, 0, "n10.txt"}));
    EXPECT_EQ(Search(crowded, "il cinquemillesimo"),
              std::make_pair(TSearchOutcome::soFailed,
                             "Errore nell'apertura del file: \"" + crowded +
                                 "\"  (troppi allegati (più di 1000))"));
}

}  // namespace
}  // namespace quelvano
