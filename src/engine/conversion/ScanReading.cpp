#include "ScanReading.h"

#include <sys/stat.h>

#include <algorithm>

#include "InstallationSettings.h"
#include "PathNames.h"

namespace quelvano {

namespace {

bool PlainName(const std::string& language) {
    return !language.empty() && std::all_of(language.begin(), language.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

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

std::string DataFile(const TScanReading& reading, const std::string& language) {
    return reading.DataFolder + "/" + language + ".traineddata";
}

}  // namespace

TScanReading ScanReadingSettings() {
    const TInstallationSettings& settings = InstallationSettings();
    TScanReading reading;
    for (const std::string& language : Languages(settings.Text("ocr_languages"))) {
        if (PlainName(language)) {
            reading.Languages += (reading.Languages.empty() ? "" : "+") + language;
        }
    }
    reading.DataFolder = settings.Text("ocr_data_path");
    reading.Resolution =
        static_cast<int>(std::clamp<std::int64_t>(settings.Number("ocr_resolution"), 50, 1200));
    reading.PageSeconds = static_cast<int>(
        std::clamp<std::int64_t>(settings.Number("ocr_page_timeout"), 0, 24 * 3600));
    return reading;
}

std::string ScanReadingMissing(const TScanReading& reading) {
    if (reading.Languages.empty()) {
        return "nessuna lingua per la lettura delle scansioni (impostazione ocr_languages)";
    }
    std::string missing;
    for (const std::string& language : Languages(reading.Languages)) {
        if (!PathExists(DataFile(reading, language))) {
            missing += (missing.empty() ? "" : ", ") + std::string("tesseract-ocr-") + language;
        }
    }
    if (!missing.empty()) {
        return "mancano i dati di Tesseract per la lettura delle scansioni (pacchetti " + missing +
               ")";
    }
    return {};
}

std::string ScanReadingMissing() {
    return ScanReadingMissing(ScanReadingSettings());
}

std::vector<std::string> ScanReadingArguments(const TScanReading& reading) {
    return {"--ocr=" + reading.Languages, "--ocr-data=" + reading.DataFolder,
            "--ocr-resolution=" + std::to_string(reading.Resolution),
            "--ocr-page-timeout=" + std::to_string(reading.PageSeconds)};
}

std::string ScanReadingMarker(const TScanReading& reading) {
    std::string marker = "ocr " + reading.Languages + " " + std::to_string(reading.Resolution);
    for (const std::string& language : Languages(reading.Languages)) {
        struct stat status;
        if (::stat(DataFile(reading, language).c_str(), &status) == 0) {
            marker += " " + std::to_string(status.st_size) + ":" +
                      std::to_string(status.st_mtim.tv_sec) + ":" + std::to_string(status.st_ino);
        }
    }
    return marker;
}

std::string HowToReadScans() {
    const std::string missing = ScanReadingMissing();
    return missing.empty() ? "per leggerla: «Leggi le scansioni (OCR)», --ocr" : missing;
}

std::string ScannedPdfReason(bool readingScans) {
    if (readingScans) {
        return std::string(kScannedPdf) + "; le immagini delle pagine non si sono potute leggere";
    }
    return std::string(kScannedPdf) + "; " + HowToReadScans();
}

std::string UnreadPictureReason() {
    return "immagine: il testo si legge solo con la lettura delle scansioni; " + HowToReadScans();
}

}  // namespace quelvano
