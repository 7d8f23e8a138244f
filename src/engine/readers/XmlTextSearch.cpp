#include "XmlTextSearch.h"

#include <expat.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "AsciiText.h"
#include "DocumentKinds.h"
#include "InstallationSettings.h"
#include "OfficeOpenXmlParts.h"

namespace quelvano {

namespace {

// What one archive may inflate in all ("odf_entry_limit").
std::uint64_t ZipBudget() {
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(InstallationSettings().Number("odf_entry_limit"), 0));
}

}  // namespace

void TXmlTextSearch::Begin(TLeggiXmlOooConSax& reader, TXmlDialect dialect) {
    reader.Dialect = dialect;
    reader.OnChunk = [this](const std::string& element, std::string& chunk) {
        Chunk(element, chunk);
    };
    // Sheets and pages are followed only where they name the place.
    reader.FollowsTablesAndPages =
        dialect == TXmlDialect::OpenDocument &&
        (PlaceKind == TPlaceKind::Sheet || PlaceKind == TPlaceKind::Slide ||
         PlaceKind == TPlaceKind::Page);
    reader_ = &reader;
    found_ = false;
    text_.clear();
    for (std::string& chunk : recent_) {
        chunk.clear();
    }
    chunks_ = 0;
    foundPlace_ = {};
    cut_ = false;
    softEnd_ = false;
    dialect_ = dialect;
}

void TXmlTextSearch::Locate(bool readerEnded) {
    if (!KeepsPlace) {
        return;
    }
    // The last chunks as the document has them, blanks folded as in the
    // tested text, which ends where they do.
    std::string shown;
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        shown += recent_[(chunks_ + i) % recent_.size()];
    }
    if (matcher_.NormaliseSpaces) {
        FoldBlankRuns(shown);
    }
    const TTextMatcher::Occurrence occurrence = matcher_.DecidingOccurrence();
    const TShownOccurrence at =
        OccurrenceInShown(shown, text_, occurrence.Offset, occurrence.Length, matcher_.Folding());
    foundPlace_.Snippet =
        at.Found ? MakeSnippet(shown, at.Start, at.Length, chunks_ <= recent_.size() && at.Whole)
                 : MakeSnippet(text_, occurrence.Offset, occurrence.Length, !cut_);
    TMatchPlace& place = foundPlace_.Place;
    place.Kind = PlaceKind;
    if (reader_ != nullptr) {
        switch (PlaceKind) {
            case TPlaceKind::Paragraph:
                // A chunk comes before the end of its paragraph is counted;
                // once the reader ended, the last paragraph was counted.
                place.Number = reader_->ParagraphsEnded + (readerEnded ? 0 : 1);
                break;
            case TPlaceKind::Sheet:
                place.Sheet = reader_->TableName;
                break;
            case TPlaceKind::Slide:
            case TPlaceKind::Page:
                place.Number = reader_->PagesBegun;
                break;
            default:
                break;
        }
    }
    if ((place.Kind == TPlaceKind::Sheet && place.Sheet.empty()) ||
        (place.Kind != TPlaceKind::Sheet && place.Number == 0)) {
        place = {};
    }
}

TSearchOutcome TXmlTextSearch::End(bool textEnded) {
    // The end of the text separates: what touched it is decided now.
    if (textEnded && !found_ && softEnd_ && matcher_.MatchText(text_, false, !cut_, true)) {
        Locate(true);
        found_ = true;
    }
    reader_ = nullptr;
    text_.clear();
    // Found before anything wrong further on counts.
    return found_      ? TSearchOutcome::soFound
           : textEnded ? TSearchOutcome::soNotFound
                       : TSearchOutcome::soFailed;
}

TSearchOutcome TXmlTextSearch::SearchContent(std::string_view content, TXmlDialect dialect) {
    TLeggiXmlOooConSax reader;
    Begin(reader, dialect);
    bool sound = true;
    try {
        reader.Parse(content);
    } catch (...) {
        sound = false;
    }
    return End(sound);
}

TSearchOutcome TXmlTextSearch::SearchZipPart(const TZipReader& archive, const std::string& part,
                                             TXmlDialect dialect, std::uint64_t& budget,
                                             bool* partMissing) {
    TLeggiXmlOooConSax reader;
    Begin(reader, dialect);
    // Inflated piece by piece straight into the parser: what is held at any
    // time is a piece, the parser's state and one chunk of text.
    std::uint64_t total = 0;
    bool sound = false;
    try {
        reader.Begin();
        sound = archive.Stream(
            part, budget,
            [&](std::string_view piece) {
                total += piece.size();
                reader.Feed(piece, false);
                return !reader.StopRequested && !Stopped();
            },
            partMissing);
        budget -= std::min(budget, total);
        if (Stopped() && !found_) {
            End(false);
            return TSearchOutcome::soInterrupted;
        }
        if (sound && !found_ && total > 0) {
            reader.Feed({}, true);
        }
    } catch (...) {
        sound = false;
    }
    return End(sound);  // an empty part holds no text: not found
}

TSearchOutcome TXmlTextSearch::SearchPageStyles(const TZipReader& archive, std::uint64_t& budget) {
    // What comes before the master pages (the styles proper, often ten times
    // the text of a letter) is inflated but not parsed: the parser begins at
    // them, under a root of the same name as the part's.
    static constexpr std::string_view kMasterPages = "<office:master-styles";
    TLeggiXmlOooConSax reader;
    reader.PageStylesOnly = true;
    Begin(reader, TXmlDialect::OpenDocument);
    // The end of the last piece, for a name cut between two pieces.
    std::string carry;
    bool started = false;
    bool missing = false;
    bool sound = false;
    std::uint64_t total = 0;
    try {
        reader.Begin();
        sound = archive.Stream(
            "styles.xml", budget,
            [&](std::string_view piece) {
                total += piece.size();
                if (started) {
                    reader.Feed(piece, false);
                    return !reader.StopRequested && !Stopped();
                }
                // The name within the end of the last piece and the start of
                // this one, else within this one.
                const std::size_t reach = std::min(piece.size(), kMasterPages.size() - 1);
                const std::string joint = carry + std::string(piece.substr(0, reach));
                std::size_t at = joint.find(kMasterPages);
                if (at != std::string::npos && at < carry.size()) {
                    started = true;
                    reader.Feed("<office:document-styles>", false);
                    reader.Feed(std::string_view(joint).substr(at), false);
                    reader.Feed(piece.substr(reach), false);
                } else if (at = piece.find(kMasterPages); at != std::string::npos) {
                    started = true;
                    reader.Feed("<office:document-styles>", false);
                    reader.Feed(piece.substr(at), false);
                } else {
                    // Keep the last bytes of all that came, for the next piece.
                    const std::size_t keep = kMasterPages.size() - 1;
                    if (piece.size() >= keep) {
                        carry.assign(piece.substr(piece.size() - keep));
                    } else {
                        carry += piece;
                        carry.erase(0, carry.size() - std::min(carry.size(), keep));
                    }
                }
                return !reader.StopRequested && !Stopped();
            },
            &missing);
        budget -= std::min(budget, total);
        if (Stopped() && !found_) {
            End(false);
            return TSearchOutcome::soInterrupted;
        }
        if (sound && started && !found_) {
            reader.Feed({}, true);
        }
    } catch (...) {
        sound = false;
    }
    return End(sound || missing);
}

void TXmlTextSearch::Chunk(const std::string& elementName, std::string& chunk) {
    if (!found_) {
        if (matcher_.NormaliseSpaces && !chunk.empty() &&
            TLeggiXmlOooConSax::IsInlineBreak(elementName)) {
            chunk.back() = ' ';
        }
        // What came before is already folded: only the joint and the chunk need it.
        const std::size_t joint = text_.empty() ? 0 : text_.size() - 1;
        text_.append(chunk);
        if (matcher_.NormaliseSpaces) {
            FoldBlankRuns(text_, joint);
        }
        matcher_.Fold(text_, joint);
        // The chunk as it is, kept for a snippet without a copy (the reader
        // drops what it gets back).
        recent_[chunks_++ % recent_.size()].swap(chunk);
        // A link, a number or a field ends a chunk in the middle of a word.
        const char* suffix = TLeggiXmlOooConSax::FlushSuffix(elementName, dialect_);
        softEnd_ = suffix == nullptr || *suffix == '\0';
        if (matcher_.MatchText(text_, false, !cut_, !softEnd_)) {
            Locate(false);
            found_ = true;
        } else {
            cut_ = matcher_.KeepTail(text_) || cut_;
        }
    }
    if (found_ && reader_ != nullptr) {
        reader_->StopRequested = true;
    }
}

namespace {

// How an OpenDocument file's places are named: by sheet in a spreadsheet, by
// slide in a presentation, by page in a drawing, else by paragraph.
TPlaceKind OpenDocumentPlaces(std::string_view extension) {
    if (extension == ".ods" || extension == ".ots") {
        return TPlaceKind::Sheet;
    }
    if (extension == ".odp" || extension == ".otp") {
        return TPlaceKind::Slide;
    }
    if (extension == ".odg" || extension == ".otg") {
        return TPlaceKind::Page;
    }
    return TPlaceKind::Paragraph;
}

// The whole of a small part (the list of a workbook's sheets and the like);
// empty when it cannot be read.
std::string SmallPart(const TZipReader& archive, const std::string& part) {
    constexpr std::uint64_t kLargest = std::uint64_t{4} << 20;
    std::string text;
    const bool read = archive.Stream(part, kLargest, [&](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return read ? text : std::string();
}

// The sheet (by the name it shows) or the slide (by the position it is shown
// at) that a part of a workbook or a presentation is; no place for any other
// part (the shared strings of a workbook, whose cells may be on any sheet;
// a slide's notes).
TMatchPlace ShownPlace(const TOfficePackage& package, const std::vector<TShownPart>& shown,
                       const std::string& part) {
    const bool workbook = package.Flavour == TOfficeFlavour::Workbook;
    if (!workbook && package.Flavour != TOfficeFlavour::Presentation) {
        return {};
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (EqualsAsciiNoCase(shown[i].Part, part)) {
            if (workbook) {
                return {TPlaceKind::Sheet, 0, shown[i].Name};
            }
            return {TPlaceKind::Slide, i + 1, {}};
        }
    }
    return {};
}

// Whether a sheet has a cell that shows the shared string of that number
// (from 0): a cell of type "s" whose value is the number.
bool SheetShowsString(const TZipReader& archive, const std::string& part, std::uint64_t number,
                      std::uint64_t& budget) {
    struct State {
        std::string Wanted{};
        bool StringCell = false;
        bool InValue = false;
        std::string Value{};
        bool Shown = false;
        XML_Parser Parser = nullptr;
    } state{.Wanted = std::to_string(number)};
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        return false;
    }
    state.Parser = parser;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char* name, const XML_Char** attributes) {
            auto& s = *static_cast<State*>(user);
            const std::string_view local = LocalXmlName(name);
            if (local == "c") {
                s.StringCell = false;
                for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
                    s.StringCell = s.StringCell ||
                                   (std::string_view(a[0]) == "t" && std::string_view(a[1]) == "s");
                }
            } else if (local == "v" && s.StringCell) {
                s.InValue = true;
                s.Value.clear();
            }
        },
        [](void* user, const XML_Char* name) {
            auto& s = *static_cast<State*>(user);
            if (s.InValue && LocalXmlName(name) == "v") {
                s.InValue = false;
                if (TrimBlanksAndControls(s.Value) == s.Wanted) {
                    s.Shown = true;
                    XML_StopParser(s.Parser, XML_FALSE);
                }
            }
        });
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* text, int length) {
        auto& s = *static_cast<State*>(user);
        if (s.InValue && s.Value.size() < 64) {
            s.Value.append(text, static_cast<std::size_t>(length));
        }
    });
    std::uint64_t total = 0;
    archive.Stream(part, budget, [&](std::string_view piece) {
        total += piece.size();
        return piece.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
               XML_Parse(parser, piece.data(), static_cast<int>(piece.size()), XML_FALSE) ==
                   XML_STATUS_OK &&
               !state.Shown;
    });
    budget -= std::min(budget, total);
    XML_ParserFree(parser);
    return state.Shown;
}

// The first sheet, in the order the workbook shows them, with a cell that
// shows the shared string of that number; no place when none does.
TMatchPlace SheetShowingString(const TZipReader& archive, const std::vector<TShownPart>& sheets,
                               std::uint64_t number, std::uint64_t& budget) {
    for (const TShownPart& sheet : sheets) {
        if (SheetShowsString(archive, sheet.Part, number, budget)) {
            return {TPlaceKind::Sheet, 0, sheet.Name};
        }
    }
    return {};
}

}  // namespace

TReadResult ReadOpenDocument(const TReadRequest& request) {
    TReadResult result;
    TZipReader archive;
    if (!archive.Open(request.File, &result.Reason)) {
        result.Outcome = TSearchOutcome::soFailed;
        return result;
    }
    bool noContent = false;
    std::uint64_t budget = ZipBudget();
    TXmlTextSearch search(request.Matcher, request.Stop);
    search.KeepsPlace = request.WantsPlace;
    const std::string extension = LowerExtension(request.Path);
    search.PlaceKind = request.WantsPlace ? OpenDocumentPlaces(extension) : TPlaceKind::None;
    TSearchOutcome outcome =
        search.SearchZipPart(archive, "content.xml", TXmlDialect::OpenDocument, budget, &noContent);
    if (noContent) {
        outcome = TSearchOutcome::soNotFound;
    }
    // A text document's page headers and footers: what is printed on every
    // page (their place has no paragraph number).
    if (outcome == TSearchOutcome::soNotFound &&
        (extension == ".odt" || extension == ".ott" || extension == ".odm")) {
        search.PlaceKind = TPlaceKind::None;
        outcome = search.SearchPageStyles(archive, budget);
    }
    result.Outcome = outcome;
    result.Found = search.Found();
    return result;
}

TReadResult ReadOfficeOpenXml(const TReadRequest& request) {
    TReadResult result;
    TZipReader archive;
    if (!archive.Open(request.File, &result.Reason)) {
        result.Outcome = TSearchOutcome::soFailed;  // an encrypted document is no ZIP archive
        return result;
    }
    // The main part the package names, and the sheets or slides it shows.
    const TOfficePackage package = OfficePackageOf(
        SmallPart(archive, "_rels/.rels"), LowerExtension(request.Path), archive.EntryNames());
    std::vector<TShownPart> shown;
    if (package.Flavour == TOfficeFlavour::Workbook ||
        package.Flavour == TOfficeFlavour::Presentation) {
        shown = ShownParts(SmallPart(archive, package.MainPart),
                           SmallPart(archive, RelationsPartOf(package.MainPart)), package.MainPart);
    }
    const std::vector<std::string> parts =
        OfficeOpenXmlParts(package, archive.EntryNames(), shown);
    if (parts.empty()) {
        return FailedRead("manca la parte principale del documento");
    }
    // One budget for the whole document: many parts (or many names for the
    // same data) cannot add up to more than one part may be.
    std::uint64_t budget = ZipBudget();
    TXmlTextSearch search(request.Matcher, request.Stop);
    search.KeepsPlace = request.WantsPlace;
    for (const std::string& part : parts) {
        // Paragraphs are counted in a Word body and the shared strings of a
        // workbook; a sheet or a slide is looked up once the text is found.
        const bool strings = package.Flavour == TOfficeFlavour::Workbook &&
                             LowerAsciiCopy(part).find("sharedstrings.xml") != std::string::npos;
        search.PlaceKind =
            (package.Flavour == TOfficeFlavour::Word && part == parts.front()) || strings
                ? TPlaceKind::Paragraph
                : TPlaceKind::None;
        result.Outcome = search.SearchZipPart(archive, part, TXmlDialect::OfficeOpenXml, budget);
        if (result.Outcome == TSearchOutcome::soFound && request.WantsPlace) {
            TFoundPlace& found = result.Found = search.Found();
            if (strings) {
                // The first sheet with a cell that shows that string.
                found.Place = found.Place.Number == 0
                                  ? TMatchPlace{}
                                  : SheetShowingString(archive, shown, found.Place.Number - 1, budget);
            } else if (TMatchPlace where = ShownPlace(package, shown, part);
                       where.Kind != TPlaceKind::None) {
                found.Place = std::move(where);
            }
        }
        if (result.Outcome != TSearchOutcome::soNotFound) {
            return result;
        }
    }
    return result;
}

}  // namespace quelvano
