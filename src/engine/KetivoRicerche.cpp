/*
 * Searches one document for the user's text and leaves the result in the object's public fields.
 * RicercaPerEstensione finds the kind by extension, runs the matching reader with this object as
 * the matcher, then turns the outcome into a place or an Italian error message. StopFlag is passed
 * to each reader, so it must be set before the search starts. The short methods at the end run a
 * single reader on content or a file chosen by the caller.
 */
#include "KetivoRicerche.h"

#include "DocumentKinds.h"
#include "EpubText.h"
#include "HtmlText.h"
#include "LineSearch.h"
#include "MailText.h"
#include "Office97.h"
#include "PdfSearch.h"
#include "RtfText.h"
#include "XmlTextSearch.h"

namespace quelvano {

namespace {

// What the user reads about a document that cannot be searched.
// What an error line says of the document; the line is "<lead>: <path>...".
constexpr const char* kOpenError = "Errore nell'apertura del file";
constexpr const char* kExtractError = "Errore nell'estrazione dei dati da";
constexpr const char* kUnsupported = "File con estensione non gestita per le ricerche";

// The place of a paragraph by its number; none for a text outside the
// numbered paragraphs (a page's header or title), which has number 0.
TMatchPlace ParagraphPlace(std::uint64_t number) {
    return number == 0 ? TMatchPlace{} : TMatchPlace{TPlaceKind::Paragraph, number, {}};
}

}  // namespace

bool KindReadableNow(const TDocumentKind& kind) {
    switch (kind.Reader) {
        case TDocumentReader::drConverter:
            // The lookup runs again on each call, so the answer follows what is found at that
            // moment.
            return !FindPdfTextMaker().empty();
        case TDocumentReader::drOffice97:
            // The command is looked up by the first extension alone, so a row with this reader
            // must list at least one.
            return !Office97Command(kind.Extensions.front()).Program.empty();
        default:
            return true;
    }
}

void TRicerche::RicercaPerEstensione(const std::string& fileName) {
    // Clears what an earlier file left, since one object can search file after file. ErrorMessage
    // and ErrorReason are set in the closing switch instead.
    Outcome = TSearchOutcome::soNotFound;
    Title.clear();
    Found = {};
    FileName = fileName;
    Extension = LowerExtension(fileName);
    std::string failureReason;
    ClearFoundFlags();

    const TDocumentKind* kind = DocumentKindOf(fileName);
    if (kind == nullptr) {
        Outcome = TSearchOutcome::soUnsupported;
    } else if (kind->Reader == TDocumentReader::drPlainText) {
        TTextPlace place;
        // The namespace must be spelled out: inside the class, the plain name would find the
        // member SearchTextFile and hide the free function.
        Outcome = quelvano::SearchTextFile(*this, fileName, StopFlag,
                                           WantsPlace ? &place : nullptr, &failureReason);
        // With WantsPlace false the reader got nullptr and place is still untouched; the Found
        // built from it here is dropped after the chain.
        Found = {{TPlaceKind::Line, place.Line, {}}, std::move(place.Snippet)};
    } else if (kind->Reader == TDocumentReader::drConverter) {
        TTextPlace place;
        Outcome =
            SearchPdf(*this, fileName, StopFlag, failureReason, WantsPlace ? &place : nullptr);
        failureReason = PdfReasonInItalian(failureReason, fileName);
        Found = {{TPlaceKind::Page, place.Page, {}}, std::move(place.Snippet)};
    } else if (kind->Reader == TDocumentReader::drRtf) {
        TTextPlace place;
        Outcome = SearchRtfFile(*this, fileName, StopFlag, WantsPlace ? &place : nullptr,
                                &failureReason);
        Found = {ParagraphPlace(place.Line), std::move(place.Snippet)};
    } else if (kind->Reader == TDocumentReader::drOffice97) {
        // This reader fills Found itself, because it receives the whole place rather than a line
        // number to convert.
        Outcome = SearchOffice97File(*this, fileName, StopFlag, WantsPlace ? &Found : nullptr,
                                     &failureReason, &Title);
    } else if (kind->Reader == TDocumentReader::drEpub) {
        TTextPlace place;
        Outcome = SearchEpubFile(*this, fileName, StopFlag, WantsPlace ? &place : nullptr,
                                 &failureReason, &Title);
        Found = {{TPlaceKind::Paragraph, place.Line, {}}, std::move(place.Snippet)};
    } else if (kind->Reader == TDocumentReader::drMail) {
        Outcome = SearchMailFile(*this, fileName, StopFlag, WantsPlace ? &Found : nullptr,
                                 &failureReason);
    } else if (kind->Reader == TDocumentReader::drMailbox) {
        Outcome = SearchMailboxFile(*this, fileName, StopFlag, WantsPlace ? &Found : nullptr,
                                    &failureReason);
    } else if (kind->Reader == TDocumentReader::drHtml) {
        TTextPlace place;
        Outcome = SearchHtmlFile(*this, fileName, StopFlag, WantsPlace ? &place : nullptr,
                                 &failureReason, &Title);
        Found = {ParagraphPlace(place.Line), std::move(place.Snippet)};
    } else if (kind->Dialect == TXmlDialect::OfficeOpenXml) {
        // The dialect is tested only after the other readers, because their rows carry a dialect
        // too: PDF and plain text are marked OpenDocument without being archives.
        Outcome = SearchOfficeOpenXml(*this, fileName, StopFlag, WantsPlace ? &Found : nullptr,
                                      &failureReason);
    } else {
        // Whatever has no branch above ends up here and is read as an OpenDocument file, so a new
        // reader needs its own branch before this one.
        Outcome = SearchOpenDocument(*this, fileName, StopFlag, WantsPlace ? &Found : nullptr,
                                     &failureReason);
    }
    // A place only means something for a match, so one left by a failed, interrupted or fruitless
    // search is discarded.
    if (Outcome != TSearchOutcome::soFound || !WantsPlace) {
        Found = {};
    }

    const std::string quoted = "\"" + fileName + "\"";
    switch (Outcome) {
        case TSearchOutcome::soFound:
        case TSearchOutcome::soNotFound:
        case TSearchOutcome::soInterrupted:
            // An interrupt is not an error: like a plain "not found", it leaves both texts empty.
            ErrorMessage.clear();
            ErrorReason.clear();
            break;
        case TSearchOutcome::soFailed: {
            // kind cannot be null here, since a null kind gives soUnsupported and nothing else.
            // Archive-based kinds speak of extraction, the others of opening.
            ErrorReason = kind->Reader == TDocumentReader::drZipXml ||
                                  kind->Reader == TDocumentReader::drEpub
                              ? kExtractError
                              : kOpenError;
            // Built before the reason is appended to ErrorReason, so that the path comes between
            // the two. For "a.pdf" and a reason R, ErrorMessage reads: Errore nell'apertura del
            // file: "a.pdf"  (R), and ErrorReason is the same without the path.
            ErrorMessage = ErrorReason + ": " + quoted;
            // Why, when the reader or the converter said so: a protected
            // document is not a missing one, nor a closed one a broken one.
            if (!failureReason.empty()) {
                ErrorMessage += "  (" + failureReason + ")";
                ErrorReason += " (" + failureReason + ")";
            }
            break;
        }
        case TSearchOutcome::soUnsupported:
            ErrorReason = kUnsupported;
            ErrorMessage = ErrorReason + ": " + quoted;
            break;
    }
}

// Returns the outcome to the caller without storing it in Outcome, and composes no error text; the
// two methods below do the same.
TSearchOutcome TRicerche::SearchOdfContent(std::string_view content, TXmlDialect dialect) {
    return TXmlTextSearch(*this, StopFlag).SearchContent(content, dialect);
}

TSearchOutcome TRicerche::SearchTextFile(const std::string& fileName) {
    // No place and no failure reason are asked for, so a caller that needs them must use
    // RicercaPerEstensione.
    return quelvano::SearchTextFile(*this, fileName, StopFlag);
}

TSearchOutcome TRicerche::SearchTextBytes(std::string_view text) {
    return quelvano::SearchTextBytes(*this, text, StopFlag);
}

}  // namespace quelvano
