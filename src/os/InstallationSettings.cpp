/*
 * Keeps the installation's settings as text under their keys: a table supplies the known keys with
 * their defaults, and a file of "key = value" lines overrides some of them. LoadFile reads the
 * file, lets Parse fill in the values, and then clears secrets if the file's mode lets others read
 * it. SetInstallationSettings copies the result into the single instance that
 * InstallationSettings() hands out. Readers take no lock, so loading has to be finished before
 * other threads read. Lines that cannot be used are noted in Problems and the rest still counts.
 */
#include "InstallationSettings.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>

#include <sys/stat.h>

#include "InstalledPlaces.h"
#include "StartupValues.h"

// The project's page and address and where the installation puts its
// documents, as this build was configured.
#ifndef QUELVANO_HOMEPAGE
#define QUELVANO_HOMEPAGE ""
#endif
#ifndef QUELVANO_CONTACT
#define QUELVANO_CONTACT ""
#endif
#ifndef QUELVANO_TESSDATA
#define QUELVANO_TESSDATA "/usr/share/tesseract-ocr/5/tessdata"
#endif
#ifndef QUELVANO_DATADIR
#define QUELVANO_DATADIR "/usr/local/share"
#endif

namespace quelvano {

// Each entry gives the key, its default, a description and whether the value is secret. The
// constructor starts from these defaults, Parse refuses a key that is not here, and Number falls
// back on the default, so a key read as a number needs a default of plain digits. The list is
// built at the first call and never changes, which keeps the pointers from FindKey valid.
const std::vector<TSettingKey>& KnownSettingKeys() {
    static const std::vector<TSettingKey> keys{
        {"pdf_converter", "quelvano-pdftext",
         "\"pdftotext\": PDF text from the outside converter, one process per document", false},
        {"pdf_extractor_path", "",
         "the resident PDF text extractor (empty: quelvano-pdftext beside the program)", false},
        {"pdftotext_path", "/usr/bin/pdftotext", "the PDF converter tried first", false},
        {"catdoc_path", "/usr/bin/catdoc", "the converter of Word 97-2003 documents (.doc)", false},
        {"xls2csv_path", "/usr/bin/xls2csv", "the converter of Excel 97-2003 workbooks (.xls)",
         false},
        {"converter_confinement", "on",
         "\"off\": the outside converters (pdftotext, catdoc, xls2csv) run unconfined, for one "
         "that must start programs",
         false},
        {"pdf_cache", "on", "\"off\": no cache of the text extracted from PDF documents", false},
        {"pdf_cache_limit", "1073741824", "largest size of that cache, in bytes", false},
        {"pdf_timeout", "120", "longest conversion of one PDF, .doc or .xls document, in seconds (0: no limit)",
         false},
        {"pdf_memory_limit", "2147483648",
         "largest address space of one PDF, .doc or .xls conversion, in bytes (0: no limit)", false},
        {"ocr_languages", "ita+eng",
         "the languages of scanned pages and pictures, \"+\" between them (Tesseract's names)",
         false},
        {"ocr_data_path", QUELVANO_TESSDATA, "the folder of Tesseract's language data", false},
        {"ocr_resolution", "300", "dots per inch a scanned PDF page is drawn at to be read",
         false},
        {"ocr_page_timeout", "60",
         "longest reading of one scanned page or picture, in seconds (0: no limit)", false},
        {"odf_entry_limit", "1073741824",
         "most bytes inflated from one OpenDocument or Office Open XML file", false},
        {"archive_limit", "4294967296",
         "most bytes unpacked from one archive and the archives inside it (never more than 100 "
         "times its size, unless that is below 256 MiB)",
         false},
        {"archive_members", "100000",
         "most members of one archive, with the archives inside it, and attachments of one "
         "e-mail",
         false},
        {"text_extensions", "",
         "more extensions read as plain text, beside .txt, .csv, .md and .log (\".tex .ini\")",
         false},
        {"local_developer_account", "", "login name of the developer outside repository mode",
         false},
        {"repository_developer_account", "",
         "login name of the developer in repository mode (compared in upper case)", false},
        {"developer_build_folder", "",
         "a program run from a path containing this folder is a test run", false},
        {"update_folder_url", "", "HTTP folder of the update archive, ending in /", false},
        {"download_page_url", QUELVANO_HOMEPAGE, "the program's download page", false},
        {"contact_email", QUELVANO_CONTACT, "contact address shown in the About window", false},
        {"licence_file", QUELVANO_DATADIR "/doc/quelvano/copyright",
         "the terms of use shown in the About window", false},
        {"credit_line", "", "author line shown in the About window", false},
        {"repository_proxy_host", "", "HTTP proxy used in repository mode (port 8080)", false},
        {"donation_page_url", "", "the donation page", false},
        {"smtp_server", "", "SMTP server of the developer account (port 465, TLS)", false},
        {"smtp_user", "", "user name of the developer's mail account", false},
        {"smtp_password", "", "password of the developer's mail account", true},
        {"smtp_ca_file", "", "certificates trusted for the SMTP server (empty: the system's)",
         false},
        {"repository_excluded_folder", "",
         "second folder name left out of every search in repository mode", false},
        {"repository_old_documents_prefix", "",
         "path prefix of the old-documents archive in repository mode", false},
        {"mount_point_g", "", "mount point of drive letter G", false},
        {"mount_point_k", "", "mount point of drive letter K", false},
    };
    return keys;
}

namespace {

// Names must match exactly, case included; null means the key is unknown.
const TSettingKey* FindKey(std::string_view name) {
    for (const TSettingKey& key : KnownSettingKeys()) {
        if (name == key.Name) {
            return &key;
        }
    }
    return nullptr;
}

// The carriage return counts as blank so that a file with CRLF line ends reads the same: "60\r"
// gives "60". The result is a view into the caller's text, not a copy.
std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

TInstallationSettings::TInstallationSettings() {
    for (const TSettingKey& key : KnownSettingKeys()) {
        values_[key.Name] = key.Default;
    }
}

void TInstallationSettings::Parse(std::string_view text) {
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its newline; it then ends with the text, and start moves past the
        // end and stops the loop.
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        // Counted before blank lines and comments are skipped, so that the number in a message is
        // the line's place in the file. A "#" opens a comment only at the start of a line; after a
        // value it belongs to the value.
        ++lineNumber;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The first "=" divides the line, so a value may contain others: "smtp_password = a=b"
        // gives "a=b".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            Problems.push_back("riga " + std::to_string(lineNumber) + ": manca \"=\"");
            continue;
        }
        const std::string_view name = Trim(line.substr(0, equals));
        if (FindKey(name) == nullptr) {
            Problems.push_back("riga " + std::to_string(lineNumber) + ": chiave sconosciuta \"" +
                               std::string(name) + "\"");
            continue;
        }
        // A key given twice keeps its last value, and "pdf_converter =" with nothing after it
        // replaces the default with empty text.
        values_[std::string(name)] = std::string(Trim(line.substr(equals + 1)));
    }
}

void TInstallationSettings::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A file that cannot be opened is no error: the defaults stay and Problems gets no entry.
        return;
    }
    Parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    // Like ssh and mail clients, trust a password only in a file that nobody
    // else can read; otherwise forget it and say why once it is wanted.
    struct stat st;
    // Mode 0640 has the group's read bit (040) and withholds the secrets; 0600 has neither bit and
    // keeps them. This must follow Parse, which is what puts the secrets into values_.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        for (const TSettingKey& key : KnownSettingKeys()) {
            // An empty secret is passed over, so a readable file without a password causes no
            // message.
            if (key.Secret && !Text(key.Name).empty()) {
                values_[key.Name].clear();
                SecretsWithheld = "\"" + path +
                                  "\" e' leggibile da altri utenti: password ignorate "
                                  "(rendere il file leggibile solo dal proprietario, chmod 600)";
            }
        }
    }
}

// Looks the key up without adding it; an unknown key gives empty text, just like a known one left
// empty.
std::string TInstallationSettings::Text(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

std::int64_t TInstallationSettings::Number(std::string_view key) const {
    const std::string value = Text(key);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole value must be a number that fits: "300" is taken, while "300 dpi", "+300", empty
    // text or a number beyond 64 bits goes on to the key's default.
    if (error == std::errc() && end == value.data() + value.size()) {
        return number;
    }
    const TSettingKey* known = FindKey(key);
    // An unknown key has no default and gives 0.
    const std::string fallback = known != nullptr ? known->Default : "0";
    std::from_chars(fallback.data(), fallback.data() + fallback.size(), number);
    return number;
}

namespace {
std::mutex settingsMutex;
// Built at first use, so the defaults are there even when nothing has been loaded.
TInstallationSettings& ProcessSettings() {
    static TInstallationSettings settings;
    return settings;
}
}  // namespace

// The reference stays good for the whole run, and it shows later settings too, since
// SetInstallationSettings assigns to the same object.
const TInstallationSettings& InstallationSettings() {
    return ProcessSettings();
}

// Starts from fresh defaults, so a second load keeps nothing of the first: a key missing from the
// new file returns to its default.
void LoadInstallationSettings(const std::string& path) {
    TInstallationSettings loaded;
    loaded.LoadFile(path);
    SetInstallationSettings(loaded);
}

void SetInstallationSettings(const TInstallationSettings& settings) {
    // Set at start-up, before any worker reads it; the lock only orders tests.
    std::lock_guard<std::mutex> lock(settingsMutex);
    ProcessSettings() = settings;
}

std::string InstallationSettingsPath() {
    return InstallationSettingsPathIn(ProgramFolder(), InstalledSettingsFolder());
}

}  // namespace quelvano
