/*
 * Writes found documents to standard output as they come and, when asked, keeps them to write a
 * CSV at the end. PrepareCsv runs first, then Add and AddLine, and Finish closes the work; what
 * arrives after it is ignored. One mutex keeps lines whole and guards the rows and flags. A
 * failure of standard output during the search is reported once, by a single false.
 */
#include "SearchOutput.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "ResultLines.h"
#include "SearchCommandLine.h"

namespace quelvano {

TSearchOutput::TSearchOutput(std::string csvFile, bool nullTerminated, bool flushEach,
                             TOutputForm form, bool color)
    : csvFile_(std::move(csvFile)),
      nullTerminated_(nullTerminated),
      flushEach_(flushEach),
      color_(color),
      form_(form) {}

TSearchOutput::~TSearchOutput() {
    if (throughCsv_ != nullptr) {
        std::fclose(throughCsv_);
    }
}

// Returns 0 or an errno value. For a named file it must have succeeded before Finish, which relies
// on one of the two outputs opened here.
int TSearchOutput::PrepareCsv() {
    if (csvFile_.empty() || csvFile_ == "-") {
        return 0;
    }
    struct stat st;
    const bool exists = ::stat(csvFile_.c_str(), &st) == 0;
    // A pipe or a device, such as /dev/null, is written through, since replacing it with a new
    // file would destroy it.
    if (exists && !S_ISREG(st.st_mode)) {
        throughCsv_ = std::fopen(csvFile_.c_str(), "wb");
        return throughCsv_ != nullptr ? 0 : errno;
    }
    // A link is followed, a file that is replaced keeps its permissions.
    const TUserFileTarget target = UserFileTarget(csvFile_);
    try {
        pendingCsv_ = std::make_unique<TPendingFile>(target.Path, target.Options);
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

bool TSearchOutput::Add(const TResultRow& row) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) {
        return true;
    }
    // Kept for the CSV file alone.
    if (!csvFile_.empty()) {
        rows_.push_back(row);
    }
    // The CSV takes the place of the paths, so nothing is written before Finish.
    if (csvFile_ == "-") {
        return true;
    }
    switch (form_) {
        case TOutputForm::Paths:
            return Write(ShownPath(row), nullTerminated_ ? '\0' : '\n');
        case TOutputForm::Places:
            return Write(PlaceLine(row, color_), nullTerminated_ ? '\0' : '\n');
        case TOutputForm::Json:
            return Write(FoundJson(row), '\n');
    }
    return true;
}

bool TSearchOutput::AddLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_ || Write(line, '\n');
}

bool TSearchOutput::Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A failure already reported is not reported again.
    if (outputFailed_ || finished_) {
        return true;
    }
    errno = 0;
    if (std::fflush(stdout) != 0) {
        if (errno == 0) {
            errno = EIO;
        }
        outputFailed_ = true;
        return false;
    }
    return true;
}

// The caller must hold mutex_. On false, errno tells the reason, EIO when the library gave none.
bool TSearchOutput::Write(const std::string& text, char end) {
    if (outputFailed_) {
        return true;
    }
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fputc(end, stdout) == EOF || (flushEach_ && std::fflush(stdout) != 0)) {
        if (errno == 0) {
            errno = EIO;
        }
        outputFailed_ = true;
        return false;
    }
    return true;
}

int TSearchOutput::Finish(bool& csvFailed) {
    std::lock_guard<std::mutex> lock(mutex_);
    csvFailed = false;
    if (finished_) {
        return 0;
    }
    // Set before writing, so a second call does nothing even if this one fails.
    finished_ = true;
    int result = 0;
    if (!csvFile_.empty()) {
        const std::string csv = FoundDocumentsCsv(rows_);
        errno = 0;
        if (pendingCsv_) {
            try {
                pendingCsv_->Write(csv);
                // Reached only if Write did not throw, so incomplete text is not committed.
                pendingCsv_->Commit();
            } catch (const std::system_error& e) {
                result = e.code().value();
            }
            pendingCsv_.reset();
        } else {
            std::FILE* out = csvFile_ == "-" ? stdout : throughCsv_;
            // The flush belongs to the test: a full disk may show only when the buffer is emptied.
            const bool written =
                std::fwrite(csv.data(), 1, csv.size(), out) == csv.size() && std::fflush(out) == 0;
            result = written ? 0 : (errno != 0 ? errno : EIO);
            if (throughCsv_ != nullptr) {
                if (std::fclose(throughCsv_) != 0 && result == 0) {
                    result = errno;
                }
                // Keeps the destructor from closing it again.
                throughCsv_ = nullptr;
            }
        }
        csvFailed = result != 0;
    }
    errno = 0;
    // Skipped after a CSV error, so the first reason is the one returned.
    if (result == 0 && std::fflush(stdout) != 0) {
        result = errno != 0 ? errno : EIO;
    }
    return result;
}

}  // namespace quelvano
