// What quelvano-search writes of the documents it found: each path on standard
// output as it is found, and the CSV file at the end. Whatever way the program
// ends (the end of the run, or a second interrupt from another thread), what
// was found gets out, and the CSV file is either whole or as it was.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FileWriting.h"
#include "SearchRecords.h"

namespace quelvano {

// What is written of each found document: its path, its path with where the
// text was found ("path:PLACE: snippet"), or a JSON object on a line.
enum class TOutputForm { Paths, Places, Json };

class TSearchOutput {
public:
    // csvFile: empty for none, "-" for standard output (the paths are then
    // not listed); nullTerminated: "\0" after each path (or place line)
    // instead of "\n"; flushEach: every line reaches the output at once (a
    // terminal).
    TSearchOutput(std::string csvFile, bool nullTerminated, bool flushEach,
                  TOutputForm form = TOutputForm::Paths, bool color = false);
    ~TSearchOutput();

    // Before the search, so that a path that cannot be written costs no
    // search: a regular file (or a new one) is written beside its name, the
    // target of a link beside the target; anything else (a pipe,
    // "/dev/stdout") is written through. 0 or the error number.
    int PrepareCsv();
    // A found document. False (errno set) when standard output cannot be
    // written; later paths are not written then.
    bool Add(const TResultRow& row);
    // Any other line for standard output (a JSON object), ended by "\n";
    // false as for Add.
    bool AddLine(const std::string& line);
    // What was written so far reaches the output now; false as for Add.
    bool Flush();
    // Writes what is still pending: standard output flushed, the CSV file
    // written whole and put in its place. Only the first call writes; paths
    // added afterwards are dropped. Returns 0, or the error number of the CSV
    // file (csvFailed true) or of standard output.
    int Finish(bool& csvFailed);

private:
    std::mutex mutex_;
    std::string csvFile_;
    bool Write(const std::string& text, char end);

    bool nullTerminated_, flushEach_;
    bool color_;  // place lines in grep's colours
    TOutputForm form_;
    bool finished_ = false;
    bool outputFailed_ = false;
    std::vector<TResultRow> rows_;
    std::unique_ptr<TPendingFile> pendingCsv_;  // a regular file, replaced when whole
    std::FILE* throughCsv_ = nullptr;           // anything else, written through
};

}  // namespace quelvano
