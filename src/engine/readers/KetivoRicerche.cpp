#include "KetivoRicerche.h"

#include "DocumentKinds.h"
#include "LineSearch.h"
#include "ReadableFile.h"
#include "XmlTextSearch.h"

namespace quelvano {

namespace {

// What an error line says of a document that no reader reads; the line is
// "<lead>: <path>...".
constexpr const char* kUnsupported = "File con estensione non gestita per le ricerche";

}  // namespace

void TRicerche::RicercaPerEstensione(const std::string& fileName) {
    FileName = fileName;
    Extension = LowerExtension(fileName);
    // The kind names the reader; the document is opened and checked once,
    // here, and read through that file alone.
    const TDocumentKind* kind = DocumentKindOf(fileName);
    TReadResult result;
    FileSize = -1;
    FileModified = 0;
    if (kind == nullptr) {
        ClearFoundFlags();
        result.Outcome = TSearchOutcome::soUnsupported;
    } else if (const TReadableFile file(fileName); !file.Regular()) {
        result = FailedRead(file.Problem());
    } else {
        FileSize = static_cast<std::int64_t>(file.Status().st_size);
        FileModified = static_cast<std::int64_t>(file.Status().st_mtim.tv_sec);
        result = ReadDocumentOfKind(*kind,
                                    {file, fileName, *this, StopFlag, WantsPlace, true, ReadScans});
    }
    Outcome = result.Outcome;
    Found = std::move(result.Found);
    Title = std::move(result.Title);

    const std::string quoted = "\"" + fileName + "\"";
    switch (Outcome) {
        case TSearchOutcome::soFound:
        case TSearchOutcome::soNotFound:
        case TSearchOutcome::soInterrupted:
            ErrorMessage.clear();
            ErrorReason.clear();
            break;
        case TSearchOutcome::soFailed:
            ErrorReason = kind->FailureLead;
            ErrorMessage = ErrorReason + ": " + quoted;
            // Why, when the reader or the converter said so: a protected
            // document is not a missing one, nor a closed one a broken one.
            if (!result.Reason.empty()) {
                ErrorMessage += "  (" + result.Reason + ")";
                ErrorReason += " (" + result.Reason + ")";
            }
            break;
        case TSearchOutcome::soUnsupported:
            ErrorReason = kUnsupported;
            ErrorMessage = ErrorReason + ": " + quoted;
            break;
    }
}

TSearchOutcome TRicerche::SearchOdfContent(std::string_view content, TXmlDialect dialect) {
    return TXmlTextSearch(*this, StopFlag).SearchContent(content, dialect);
}

TSearchOutcome TRicerche::SearchTextBytes(std::string_view text) {
    return quelvano::SearchTextBytes(*this, text, StopFlag);
}

}  // namespace quelvano
