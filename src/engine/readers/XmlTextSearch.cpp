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

void TXmlTextSearch::Begin(TLeggiXmlOooConSax* reader, TXmlDialect dialect) {
    if (reader != nullptr) {
        reader->Dialect = dialect;
        reader->OnChunk = [this](const std::string& element, std::string& chunk) {
            Chunk(element, chunk);
        };
        // Sheets and pages are followed only where they name the place (and
        // for a part's text kept, which any search may read).
        reader->FollowsTablesAndPages =
            dialect == TXmlDialect::OpenDocument &&
            (Recording != nullptr || PlaceKind == TPlaceKind::Sheet ||
             PlaceKind == TPlaceKind::Slide || PlaceKind == TPlaceKind::Page);
    }
    reader_ = reader;
    replayedAt_ = nullptr;
    inflated_ = 0;
    if (Recording != nullptr) {
        *Recording = {};
    }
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
    if (reader_ != nullptr || replayedAt_ != nullptr) {
        const TXmlPosition at = Position();
        switch (PlaceKind) {
            case TPlaceKind::Paragraph:
                // A chunk comes before the end of its paragraph is counted;
                // once the reader ended, the last paragraph was counted.
                place.Number = at.ParagraphsEnded + (readerEnded ? 0 : 1);
                break;
            case TPlaceKind::Sheet:
                place.Sheet = at.TableName;
                break;
            case TPlaceKind::Slide:
            case TPlaceKind::Page:
                place.Number = at.PagesBegun;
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
    replayedAt_ = nullptr;
    text_.clear();
    // Found before anything wrong further on counts.
    return found_      ? TSearchOutcome::soFound
           : textEnded ? TSearchOutcome::soNotFound
                       : TSearchOutcome::soFailed;
}

TXmlPosition TXmlTextSearch::Position() const {
    if (reader_ != nullptr) {
        return {reader_->ParagraphsEnded, reader_->PagesBegun, reader_->TableName};
    }
    return replayedAt_ != nullptr ? *replayedAt_ : TXmlPosition{};
}

TSearchOutcome TXmlTextSearch::EndOfPart(bool textEnded, bool missing, std::uint64_t inflated) {
    if (Recording != nullptr) {
        Recording->AtEnd = Position();
        Recording->Sound = textEnded;
        Recording->Missing = missing;
        Recording->Inflated = inflated;
    }
    return End(textEnded);
}

TSearchOutcome TXmlTextSearch::SearchRecorded(const TXmlPartText& part, TXmlDialect dialect,
                                              std::uint64_t& budget) {
    Begin(nullptr, dialect);
    std::uint64_t inflated = part.Inflated;
    for (const TXmlChunk& chunk : part.Chunks) {
        if (Stopped()) {
            End(false);
            return TSearchOutcome::soInterrupted;
        }
        replayedAt_ = &chunk.At;
        std::string text = chunk.Text;
        Deliver(chunk.InlineBreak, chunk.SoftEnd, text);
        if (found_) {
            inflated = chunk.Inflated;  // where the scan of the part stopped
            break;
        }
    }
    budget -= std::min(budget, inflated);
    replayedAt_ = &part.AtEnd;
    return End(part.Sound);
}

void TXmlPartText::WriteTo(TEntryWriter& out) const {
    out.Number(Chunks.size());
    const std::string* table = nullptr;
    for (const TXmlChunk& chunk : Chunks) {
        const bool sameTable = table != nullptr && *table == chunk.At.TableName;
        out.Number((chunk.InlineBreak ? 1 : 0) | (chunk.SoftEnd ? 2 : 0) | (sameTable ? 4 : 0));
        out.Text(chunk.Text);
        out.Number(chunk.At.ParagraphsEnded);
        out.Number(chunk.At.PagesBegun);
        if (!sameTable) {
            out.Text(chunk.At.TableName);
        }
        table = &chunk.At.TableName;
        out.Number(chunk.Inflated);
    }
    out.Number(AtEnd.ParagraphsEnded);
    out.Number(AtEnd.PagesBegun);
    out.Text(AtEnd.TableName);
    out.Flag(Sound);
    out.Flag(Missing);
    out.Number(Inflated);
}

bool TXmlPartText::ReadFrom(TEntryReader& in) {
    const std::uint64_t count = in.Number();
    Chunks.clear();
    for (std::uint64_t i = 0; i < count && in.Sound(); ++i) {
        TXmlChunk chunk;
        const std::uint64_t flags = in.Number();
        chunk.InlineBreak = (flags & 1) != 0;
        chunk.SoftEnd = (flags & 2) != 0;
        chunk.Text = in.Text();
        chunk.At.ParagraphsEnded = in.Number();
        chunk.At.PagesBegun = in.Number();
        if ((flags & 4) != 0 && !Chunks.empty()) {
            chunk.At.TableName = Chunks.back().At.TableName;
        } else {
            chunk.At.TableName = in.Text();
        }
        chunk.Inflated = in.Number();
        Chunks.push_back(std::move(chunk));
    }
    AtEnd.ParagraphsEnded = in.Number();
    AtEnd.PagesBegun = in.Number();
    AtEnd.TableName = in.Text();
    Sound = in.Flag();
    Missing = in.Flag();
    Inflated = in.Number();
    return in.Sound();
}

TSearchOutcome TXmlTextSearch::SearchContent(std::string_view content, TXmlDialect dialect) {
    TLeggiXmlOooConSax reader;
    Begin(&reader, dialect);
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
    Begin(&reader, dialect);
    // Inflated piece by piece straight into the parser: what is held at any
    // time is a piece, the parser's state and one chunk of text.
    std::uint64_t& total = inflated_;
    bool sound = false;
    bool missing = false;
    try {
        reader.Begin();
        sound = archive.Stream(
            part, budget,
            [&](std::string_view piece) {
                total += piece.size();
                reader.Feed(piece, false);
                return !reader.StopRequested && !Stopped();
            },
            &missing);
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
    if (partMissing != nullptr) {
        *partMissing = missing;
    }
    return EndOfPart(sound, missing, total);  // an empty part holds no text: not found
}

TSearchOutcome TXmlTextSearch::SearchPageStyles(const TZipReader& archive, std::uint64_t& budget) {
    // What comes before the master pages (the styles proper, often ten times
    // the text of a letter) is inflated but not parsed: the parser begins at
    // them, under a root of the same name as the part's.
    static constexpr std::string_view kMasterPages = "<office:master-styles";
    TLeggiXmlOooConSax reader;
    reader.PageStylesOnly = true;
    Begin(&reader, TXmlDialect::OpenDocument);
    // The end of the last piece, for a name cut between two pieces.
    std::string carry;
    bool started = false;
    bool missing = false;
    bool sound = false;
    std::uint64_t& total = inflated_;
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
    return EndOfPart(sound || missing, missing, total);
}

void TXmlTextSearch::Chunk(const std::string& elementName, std::string& chunk) {
    const bool inlineBreak = TLeggiXmlOooConSax::IsInlineBreak(elementName);
    // A link, a number or a field ends a chunk in the middle of a word.
    const char* suffix = TLeggiXmlOooConSax::FlushSuffix(elementName, dialect_);
    const bool softEnd = suffix == nullptr || *suffix == '\0';
    if (Recording != nullptr) {
        recorded_ += chunk.size();
        if (Overflowed()) {
            if (reader_ != nullptr) {
                reader_->StopRequested = true;
            }
            return;
        }
        Recording->Chunks.push_back({chunk, inlineBreak, softEnd, Position(), inflated_});
        return;
    }
    Deliver(inlineBreak, softEnd, chunk);
    if (found_ && reader_ != nullptr) {
        reader_->StopRequested = true;
    }
}

void TXmlTextSearch::Deliver(bool inlineBreak, bool softEnd, std::string& chunk) {
    if (!found_) {
        if (matcher_.NormaliseSpaces && !chunk.empty() && inlineBreak) {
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
        softEnd_ = softEnd;
        if (matcher_.MatchText(text_, false, !cut_, !softEnd_)) {
            Locate(false);
            found_ = true;
        } else {
            cut_ = matcher_.KeepTail(text_) || cut_;
        }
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

namespace {

// The name of the readers' entries in the text cache, with the version of
// their shape.
constexpr std::string_view kOpenDocumentEntries = "opendocument 1";
constexpr std::string_view kOfficeOpenXmlEntries = "officeopenxml 1";

bool IsTextDocument(std::string_view extension) {
    return extension == ".odt" || extension == ".ott" || extension == ".odm";
}

// An OpenDocument file's text as its search reads it: content.xml, then for a
// text document the page headers and footers.
struct TOpenDocumentText {
    TXmlPartText Content;
    bool HasStyles = false;
    TXmlPartText Styles;

    // Whether it is all the document's own: every part read to its end.
    bool Whole() const { return Content.Sound && (!HasStyles || Styles.Sound); }
    std::string Bytes() const {
        TEntryWriter out;
        Content.WriteTo(out);
        out.Flag(HasStyles);
        if (HasStyles) {
            Styles.WriteTo(out);
        }
        return std::move(out.Bytes());
    }
    bool Read(std::string_view bytes) {
        TEntryReader in(bytes);
        return Content.ReadFrom(in) && ((HasStyles = in.Flag()) ? Styles.ReadFrom(in) : true) &&
               in.AtEnd() && Whole();
    }
};

// The same of an Office Open XML document: its text parts in the order they
// are searched, and what names their places.
struct TOfficeDocumentText {
    TOfficeFlavour Flavour = TOfficeFlavour::None;
    std::vector<TShownPart> Shown;
    std::vector<std::string> Parts;
    std::vector<TXmlPartText> Texts;  // of the parts read, in order

    bool Whole() const {
        return Texts.size() == Parts.size() &&
               std::all_of(Texts.begin(), Texts.end(),
                           [](const TXmlPartText& text) { return text.Sound; });
    }
    std::string Bytes() const {
        TEntryWriter out;
        out.Number(static_cast<std::uint64_t>(Flavour));
        out.Number(Shown.size());
        for (const TShownPart& shown : Shown) {
            out.Text(shown.Part);
            out.Text(shown.Name);
        }
        out.Number(Parts.size());
        for (const std::string& part : Parts) {
            out.Text(part);
        }
        for (const TXmlPartText& text : Texts) {
            text.WriteTo(out);
        }
        return std::move(out.Bytes());
    }
    bool Read(std::string_view bytes) {
        TEntryReader in(bytes);
        const std::uint64_t flavour = in.Number();
        if (flavour > static_cast<std::uint64_t>(TOfficeFlavour::Presentation)) {
            return false;
        }
        Flavour = static_cast<TOfficeFlavour>(flavour);
        for (std::uint64_t i = 0, n = in.Number(); i < n && in.Sound(); ++i) {
            TShownPart shown;
            shown.Part = in.Text();
            shown.Name = in.Text();
            Shown.push_back(std::move(shown));
        }
        for (std::uint64_t i = 0, n = in.Number(); i < n && in.Sound(); ++i) {
            Parts.emplace_back(in.Text());
        }
        for (std::size_t i = 0; i < Parts.size() && in.Sound(); ++i) {
            Texts.emplace_back();
            Texts.back().ReadFrom(in);
        }
        return in.AtEnd() && Whole();
    }
};

// The text kept in the cache as a reader's entry, when it is one.
template <typename TText>
bool FindKept(const TReaderCache& cache, TText& text) {
    if (!cache.On()) {
        return false;
    }
    const std::optional<TCachedText> entry = cache.Find();
    return entry && entry->Converted && !entry->Beginning() && text.Read(entry->Text);
}

// The text of a document read whole for the cache, kept when it is all the
// document's own (a part that could not be read is read again next time).
template <typename TText>
void Keep(const TReaderCache& cache, const TText& text) {
    if (text.Whole()) {
        cache.Store(TCachedText{true, {}, text.Bytes()});
    }
}

}  // namespace

TReadResult ReadOpenDocument(const TReadRequest& request) {
    const std::string extension = LowerExtension(request.Path);
    const TReaderCache cache(request.File, request.Path, kOpenDocumentEntries, request.Keeps);
    TOpenDocumentText kept;
    const bool fromCache = FindKept(cache, kept);
    TReadResult result;
    TZipReader archive;
    if (!fromCache && !archive.Open(request.File, &result.Reason)) {
        result.Outcome = TSearchOutcome::soFailed;
        return result;
    }
    TXmlTextSearch search(request.Matcher, request.Stop);
    search.RecordingRoom = cache.Room();
    if (!fromCache && cache.On()) {
        // Read whole, for the cache, then searched as it will be from there.
        std::uint64_t budget = ZipBudget();
        search.Recording = &kept.Content;
        TSearchOutcome read =
            search.SearchZipPart(archive, "content.xml", TXmlDialect::OpenDocument, budget);
        if (read != TSearchOutcome::soInterrupted && kept.Content.Sound &&
            IsTextDocument(extension)) {
            kept.HasStyles = true;
            search.Recording = &kept.Styles;
            read = search.SearchPageStyles(archive, budget);
        }
        search.Recording = nullptr;
        if (read == TSearchOutcome::soInterrupted) {
            result.Outcome = read;
            return result;
        }
        if (!search.Overflowed()) {
            Keep(cache, kept);
        }
    }
    const bool replay = fromCache || (cache.On() && !search.Overflowed());
    bool noContent = false;
    std::uint64_t budget = ZipBudget();
    search.KeepsPlace = request.WantsPlace;
    search.PlaceKind = request.WantsPlace ? OpenDocumentPlaces(extension) : TPlaceKind::None;
    TSearchOutcome outcome =
        replay ? search.SearchRecorded(kept.Content, TXmlDialect::OpenDocument, budget)
              : search.SearchZipPart(archive, "content.xml", TXmlDialect::OpenDocument, budget,
                                     &noContent);
    if (replay ? kept.Content.Missing : noContent) {
        outcome = TSearchOutcome::soNotFound;
    }
    // A text document's page headers and footers: what is printed on every
    // page (their place has no paragraph number).
    if (outcome == TSearchOutcome::soNotFound && IsTextDocument(extension)) {
        search.PlaceKind = TPlaceKind::None;
        outcome = !replay         ? search.SearchPageStyles(archive, budget)
                  : kept.HasStyles ? search.SearchRecorded(kept.Styles, TXmlDialect::OpenDocument,
                                                           budget)
                                   : TSearchOutcome::soNotFound;
    }
    result.Outcome = outcome;
    result.Found = search.Found();
    return result;
}

TReadResult ReadOfficeOpenXml(const TReadRequest& request) {
    const TReaderCache cache(request.File, request.Path, kOfficeOpenXmlEntries, request.Keeps);
    TOfficeDocumentText kept;
    const bool fromCache = FindKept(cache, kept);
    TReadResult result;
    TZipReader archive;
    bool opened = false;
    if (!fromCache) {
        if (!archive.Open(request.File, &result.Reason)) {
            result.Outcome = TSearchOutcome::soFailed;  // an encrypted document is no ZIP archive
            return result;
        }
        opened = true;
        // The main part the package names, and the sheets or slides it shows.
        const TOfficePackage package = OfficePackageOf(
            SmallPart(archive, "_rels/.rels"), LowerExtension(request.Path), archive.EntryNames());
        kept.Flavour = package.Flavour;
        if (package.Flavour == TOfficeFlavour::Workbook ||
            package.Flavour == TOfficeFlavour::Presentation) {
            kept.Shown =
                ShownParts(SmallPart(archive, package.MainPart),
                           SmallPart(archive, RelationsPartOf(package.MainPart)), package.MainPart);
        }
        kept.Parts = OfficeOpenXmlParts(package, archive.EntryNames(), kept.Shown);
    }
    if (kept.Parts.empty()) {
        return FailedRead("manca la parte principale del documento");
    }
    TXmlTextSearch search(request.Matcher, request.Stop);
    search.RecordingRoom = cache.Room();
    if (!fromCache && cache.On()) {
        // Read whole, for the cache, up to a part that cannot be read (the
        // search ends there), then searched as it will be from there.
        std::uint64_t budget = ZipBudget();
        for (const std::string& part : kept.Parts) {
            kept.Texts.emplace_back();
            search.Recording = &kept.Texts.back();
            const TSearchOutcome read =
                search.SearchZipPart(archive, part, TXmlDialect::OfficeOpenXml, budget);
            search.Recording = nullptr;
            if (read == TSearchOutcome::soInterrupted) {
                result.Outcome = read;
                return result;
            }
            if (!kept.Texts.back().Sound || search.Overflowed()) {
                break;
            }
        }
        if (!search.Overflowed()) {
            Keep(cache, kept);
        }
    }
    const bool replay = fromCache || (cache.On() && !search.Overflowed());
    const TOfficePackage package{kept.Flavour, {}};
    // One budget for the whole document: many parts (or many names for the
    // same data) cannot add up to more than one part may be.
    std::uint64_t budget = ZipBudget();
    search.KeepsPlace = request.WantsPlace;
    for (std::size_t i = 0; i < kept.Parts.size(); ++i) {
        const std::string& part = kept.Parts[i];
        // Paragraphs are counted in a Word body and the shared strings of a
        // workbook; a sheet or a slide is looked up once the text is found.
        const bool strings = package.Flavour == TOfficeFlavour::Workbook &&
                             LowerAsciiCopy(part).find("sharedstrings.xml") != std::string::npos;
        search.PlaceKind = (package.Flavour == TOfficeFlavour::Word && i == 0) || strings
                               ? TPlaceKind::Paragraph
                               : TPlaceKind::None;
        result.Outcome =
            replay ? search.SearchRecorded(kept.Texts[i], TXmlDialect::OfficeOpenXml, budget)
                  : search.SearchZipPart(archive, part, TXmlDialect::OfficeOpenXml, budget);
        if (result.Outcome == TSearchOutcome::soFound && request.WantsPlace) {
            TFoundPlace& found = result.Found = search.Found();
            if (strings) {
                // The first sheet with a cell that shows that string.
                if (!opened && found.Place.Number != 0) {
                    opened = archive.Open(request.File, nullptr);
                }
                found.Place = found.Place.Number == 0 || !opened
                                  ? TMatchPlace{}
                                  : SheetShowingString(archive, kept.Shown,
                                                       found.Place.Number - 1, budget);
            } else if (TMatchPlace where = ShownPlace(package, kept.Shown, part);
                       where.Kind != TPlaceKind::None) {
                found.Place = std::move(where);
            }
        }
        if (result.Outcome != TSearchOutcome::soNotFound) {
            return result;
        }
        if (replay && i + 1 >= kept.Texts.size()) {
            break;  // (the parts after one that could not be read were not read)
        }
    }
    return result;
}

}  // namespace quelvano
