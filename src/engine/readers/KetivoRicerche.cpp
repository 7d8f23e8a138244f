#include "KetivoRicerche.h"

#include "ArchiveText.h"
#include "DocumentKinds.h"
#include "LineSearch.h"
#include "ReadableFile.h"
#include "XmlTextSearch.h"

namespace quelvano {

namespace {

// What an error line says of a document that no reader reads; the line is
// "<lead>: <path>...".
constexpr const char* kUnsupported = "File con estensione non gestita per le ricerche";

// What the error list says of a document that could not be read: the line
// names it ("<lead>: "<path>"  (<reason>)"), the reason alone does not.
void FailureTexts(const char* lead, const std::string& path, const std::string& reason,
                  std::string& message, std::string& alone) {
    alone = lead;
    message = alone + ": \"" + path + "\"";
    // Why, when the reader or the converter said so: a protected document
    // is not a missing one, nor a closed one a broken one.
    if (!reason.empty()) {
        message += "  (" + reason + ")";
        alone += " (" + reason + ")";
    }
}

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
        result = ReadDocumentOfKind(*kind, {file, fileName, *this, StopFlag, WantsPlace, true,
                                            ReadScans, Masks ? &*Masks : nullptr, 0, nullptr,
                                            Delegate ? &Delegate : nullptr});
    }
    Members.clear();
    for (TMemberResult& member : result.Members) {
        TMemberOutcome& outcome = Members.emplace_back();
        outcome.Member = std::move(member.Name);
        outcome.Outcome = member.Result.Outcome;
        outcome.Found = std::move(member.Result.Found);
        outcome.Title = std::move(member.Result.Title);
        outcome.Size = member.Size;
        outcome.Modified = member.Modified;
        if (outcome.Outcome == TSearchOutcome::soFailed) {
            FailureTexts((member.Kind != nullptr ? member.Kind : kind)->FailureLead,
                         outcome.Member.empty() ? fileName : MemberPath(fileName, outcome.Member),
                         member.Result.Reason, outcome.ErrorMessage, outcome.ErrorReason);
        }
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
            FailureTexts(kind->FailureLead, fileName, result.Reason, ErrorMessage, ErrorReason);
            break;
        case TSearchOutcome::soUnsupported:
            ErrorReason = kUnsupported;
            ErrorMessage = ErrorReason + ": " + quoted;
            break;
    }
}

void TRicerche::SearchMember(const std::string& fileName, const TMemberJob& job) {
    FileName = fileName;
    Extension = LowerExtension(job.Member);
    Members.clear();
    // An archive inside is never handed on (it is walked where its archive
    // is, within the archive's bounds): its members are none of this one's.
    TReadResult result = ReadDocumentOfKind(
        *job.Kind, {*job.File, job.Path, *this, StopFlag, WantsPlace, true, ReadScans,
                    Masks ? &*Masks : nullptr, job.Depth, nullptr, nullptr});
    Outcome = result.Outcome;
    Found = std::move(result.Found);
    Title = std::move(result.Title);
    FileSize = static_cast<std::int64_t>(job.File->Status().st_size);
    FileModified = job.Modified;
    ErrorMessage.clear();
    ErrorReason.clear();
    if (Outcome == TSearchOutcome::soFailed) {
        FailureTexts(job.Kind->FailureLead, MemberPath(fileName, job.Member), result.Reason,
                     ErrorMessage, ErrorReason);
    }
}

TSearchOutcome TRicerche::SearchOdfContent(std::string_view content, TXmlDialect dialect) {
    return TXmlTextSearch(*this, StopFlag).SearchContent(content, dialect);
}

TSearchOutcome TRicerche::SearchTextBytes(std::string_view text) {
    return quelvano::SearchTextBytes(*this, text, StopFlag);
}

}  // namespace quelvano
