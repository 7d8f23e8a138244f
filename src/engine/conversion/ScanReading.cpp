/*
 * Turns the OCR settings of the installation into one reading: the extractor's arguments, a marker
 * of what the result depends on, and a sentence for the user when languages or their data are
 * missing. ScanReadingNow builds it on the first call with given settings and afterwards returns
 * the same object. The functions that word the reasons for unread scans and pictures ask it
 * whether to name the missing data or the option that turns OCR on.
 */
#include "ScanReading.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "InstallationSettings.h"
#include "PathNames.h"

namespace quelvano {

namespace {

// Without '/' and '.' a name from the settings cannot lead DataFile out of the data folder.
bool PlainName(const std::string& language) {
    return !language.empty() && std::all_of(language.begin(), language.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// "ita+eng" gives "ita" and "eng": the second part ends at 7, at becomes 8 and the loop stops. An
// empty string gives one empty part, not none.
std::vector<std::string> Languages(const std::string& languages) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= languages.size()) {
        const std::size_t end = std::min(languages.find('+', at), languages.size());
        out.push_back(languages.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::string DataFile(const TRecognitionSettings& settings, const std::string& language) {
    return settings.DataFolder + "/" + language + ".traineddata";
}

TScanReading MakeScanReading(const TInstallationSettings& installation) {
    TScanReading reading;
    TRecognitionSettings& settings = reading.Settings;
    for (const std::string& language : Languages(installation.Text("ocr_languages"))) {
        if (PlainName(language)) {
            settings.Languages += (settings.Languages.empty() ? "" : "+") + language;
        }
    }
    settings.DataFolder = installation.Text("ocr_data_path");
    // Clamped while still 64 bits wide, so that the cast to int cannot overflow.
    settings.Resolution =
        static_cast<int>(std::clamp<std::int64_t>(installation.Number("ocr_resolution"), 50, 1200));
    settings.PageSeconds = static_cast<int>(
        std::clamp<std::int64_t>(installation.Number("ocr_page_timeout"), 0, 24 * 3600));
    reading.Arguments = RecognitionArguments(settings);
    // For example "ocr ita+eng 300", then size:seconds:inode of each data file found, so a
    // replaced file changes the marker.
    reading.Marker = "ocr " + settings.Languages + " " + std::to_string(settings.Resolution);
    std::string missing;
    for (const std::string& language : Languages(settings.Languages)) {
        struct stat status;
        if (::stat(DataFile(settings, language).c_str(), &status) == 0) {
            reading.Marker += " " + std::to_string(status.st_size) + ":" +
                              std::to_string(status.st_mtim.tv_sec) + ":" +
                              std::to_string(status.st_ino);
        } else {
            missing += (missing.empty() ? "" : ", ") + std::string("tesseract-ocr-") + language;
        }
    }
    // Tested first: with no language the loop above has looked for one with an empty name, and
    // missing holds a package that does not exist.
    if (settings.Languages.empty()) {
        reading.Missing =
            "nessuna lingua per la lettura delle scansioni (impostazione ocr_languages)";
    } else if (!missing.empty()) {
        reading.Missing =
            "mancano i dati di Tesseract per la lettura delle scansioni (pacchetti " + missing + ")";
    }
    return reading;
}

std::string HowToReadScans() {
    const std::string& missing = ScanReadingNow().Missing;
    return missing.empty() ? "per leggerla: «Leggi le scansioni (OCR)», --ocr" : missing;
}

}  // namespace

const TScanReading& ScanReadingNow() {
    // One for each value the settings had (there is one but in tests); a
    // reading once made stays where it is. Each thread keeps the one it last
    // had, so that the workers do not queue for the lock.
    const TInstallationSettings& installation = InstallationSettings();
    // The closing '\0' keeps "ab", "c" apart from "a", "bc".
    std::string key;
    for (const char* name : {"ocr_languages", "ocr_data_path", "ocr_resolution", "ocr_page_timeout"}) {
        key += installation.Text(name);
        key += '\0';
    }
    thread_local std::string lastKey;
    thread_local const TScanReading* last = nullptr;
    if (last != nullptr && key == lastKey) {
        return *last;
    }
    static std::mutex mutex;
    // Entries are never removed, which keeps each thread's last pointer and the returned
    // references valid.
    static std::map<std::string, std::unique_ptr<TScanReading>, std::less<>> readings;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = readings.find(key);
    if (it == readings.end()) {
        it = readings.emplace(key, std::make_unique<TScanReading>(MakeScanReading(installation)))
                 .first;
    }
    // Moved only now, since the lookup and the insertion above still needed key.
    lastKey = std::move(key);
    last = it->second.get();
    return *last;
}

std::string ScannedPdfReason(bool readingScans) {
    // OCR was already on here, so advice on turning it on would not help.
    if (readingScans) {
        return std::string(kScannedPdf) + "; le immagini delle pagine non si sono potute leggere";
    }
    return std::string(kScannedPdf) + "; " + HowToReadScans();
}

std::string UnreadPictureReason() {
    return "immagine: il testo si legge solo con la lettura delle scansioni; " + HowToReadScans();
}

}  // namespace quelvano
