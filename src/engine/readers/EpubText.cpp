/*
 * Searches an EPUB book held in a ZIP archive. The container XML names the package, the package
 * gives the title and the spine, and each spine entry is inflated piece by piece through
 * THtmlTextMaker into plain lines for SearchLines. With the cache on, the chapters are made first,
 * kept as one document and searched from memory; otherwise, or when they outgrow the cache, they
 * are made and searched one at a time. The chapters share one budget of inflated bytes, and their
 * line counts add up, so a match is placed in the whole book.
 */
#include "EpubText.h"

#include <expat.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>

#include "AsciiText.h"
#include "LineSearch.h"
#include "MadeText.h"
#include "HtmlText.h"
#include "InstallationSettings.h"
#include "KetivoZip.h"

namespace quelvano {

namespace {

// The container and the package are small; a larger one is not read.
constexpr std::uint64_t kLongestPackage = std::uint64_t{16} << 20;
// The longest title kept.
constexpr std::size_t kLongestTitle = 1024;

// The parser is created without namespace handling, so names arrive with their prefix: "dc:title"
// becomes "title", and a name without a colon comes back whole. The result is a view into name.
std::string_view LocalName(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Calls start with every element's local name and attributes (by local name)
// and text with the text of the elements named textOf.
struct TXmlVisitor {
    // Called without a test, so it must be set; End and Text may be left empty.
    std::function<void(std::string_view, const std::map<std::string, std::string, std::less<>>&)>
        Start;
    std::function<void(std::string_view)> End;
    std::function<void(std::string_view)> Text;
};

// Parses the whole document in one call. The parser's verdict is not passed on: when the XML
// breaks halfway, the visitor has had what came before the break, and the callers work with that.
void Visit(std::string_view xml, const TXmlVisitor& visitor) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr || xml.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        if (parser != nullptr) {
            XML_ParserFree(parser);
        }
        return;
    }
    // The handlers capture nothing, as Expat wants plain function pointers, and reach the visitor
    // through this pointer. The cast only fits it to void*.
    XML_SetUserData(parser, const_cast<TXmlVisitor*>(&visitor));
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char* name, const XML_Char** attributes) {
            std::map<std::string, std::string, std::less<>> values;
            // Expat hands over names and values in turn, ended by a null name, hence the step of
            // two. Of two attributes with the same local name the later one wins.
            for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
                values[std::string(LocalName(a[0]))] = a[1];
            }
            static_cast<TXmlVisitor*>(user)->Start(LocalName(name), values);
        },
        [](void* user, const XML_Char* name) {
            const auto& visitor = *static_cast<TXmlVisitor*>(user);
            if (visitor.End) {
                visitor.End(LocalName(name));
            }
        });
    // One run of text can arrive in several calls, so a visitor has to join what it gets.
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* text, int length) {
        const auto& visitor = *static_cast<TXmlVisitor*>(user);
        if (visitor.Text) {
            visitor.Text(std::string_view(text, static_cast<std::size_t>(length)));
        }
    });
    XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    XML_ParserFree(parser);
}

bool IsContentType(std::string_view mediaType) {
    return mediaType == "application/xhtml+xml" || mediaType == "text/html";
}

}  // namespace

// With folder "OEBPS/" and href "../Text/ch%201.xhtml#p2", the fragment goes first, "%20" becomes
// a blank, the joined path is "OEBPS/../Text/ch 1.xhtml", and ".." takes "OEBPS" away, which
// leaves "Text/ch 1.xhtml".
std::string ResolveArchivePath(std::string_view folder, std::string_view href) {
    // Cut before decoding, so that an encoded "%23" stays part of the name.
    href = href.substr(0, href.find('#'));
    std::string decoded;
    for (std::size_t i = 0; i < href.size(); ++i) {
        if (href[i] == '%' && i + 2 < href.size() && HexDigitValue(href[i + 1]) >= 0 &&
            HexDigitValue(href[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, a slash; as decoding comes before the split, it parts
            // folders like a written one.
            decoded.push_back(static_cast<char>(HexDigitValue(href[i + 1]) * 16 + HexDigitValue(href[i + 2])));
            i += 2;
        } else {
            decoded.push_back(href[i]);
        }
    }
    // A leading slash means the root of the archive. Otherwise folder is put in front as it is, so
    // it must be empty or end in a slash.
    const std::string joined =
        !decoded.empty() && decoded.front() == '/' ? decoded.substr(1) : std::string(folder) + decoded;
    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const std::string_view part : parts) {
        if (!out.empty()) {
            out.push_back('/');
        }
        out.append(part);
    }
    return out;
}

std::string EpubPackagePath(std::string_view containerXml) {
    std::string first;
    std::string package;
    Visit(containerXml, {[&](std::string_view name, const auto& attributes) {
                             const auto path = attributes.find("full-path");
                             if (name != "rootfile" || path == attributes.end() || !package.empty()) {
                                 return;
                             }
                             const auto type = attributes.find("media-type");
                             if (type != attributes.end() &&
                                 type->second == "application/oebps-package+xml") {
                                 package = path->second;
                             } else if (first.empty()) {
                                 first = path->second;
                             }
                         },
                         {},
                         {}});
    return package.empty() ? first : package;
}

TEpubPackage ReadEpubPackage(std::string_view packageXml, std::string_view packagePath) {
    // "OEBPS/content.opf" has its slash at 5 and gives "OEBPS/". Without a slash, npos + 1 wraps
    // to 0 and the folder is empty.
    const std::string_view folder = packagePath.substr(0, packagePath.rfind('/') + 1);
    struct TItem {
        std::string Href;
        std::string Type;
    };
    // The manifest and the order are gathered apart and joined after the parse, so an itemref may
    // come before its item. A repeated id keeps the last item.
    std::map<std::string, TItem, std::less<>> manifest;
    std::vector<std::string> order;
    TEpubPackage package;
    bool inTitle = false;
    bool titleDone = false;
    TFoldedLine title(kLongestTitle);
    Visit(packageXml,
          {[&](std::string_view name, const auto& attributes) {
               const auto value = [&](std::string_view key) {
                   const auto it = attributes.find(key);
                   return it == attributes.end() ? std::string() : it->second;
               };
               if (name == "item") {
                   manifest[value("id")] = {value("href"), value("media-type")};
               } else if (name == "itemref") {
                   order.push_back(value("idref"));
               } else if (name == "title" && !titleDone) {
                   inTitle = true;
               }
           },
           [&](std::string_view name) {
               if (name == "title" && inTitle) {
                   inTitle = false;
                   // An empty title does not count, and the next one is tried.
                   titleDone = !title.Text().empty();
               }
           },
           [&](std::string_view text) {
               if (inTitle) {
                   title.Append(text);
               }
           }});
    package.Title = title.Text();
    for (const std::string& id : order) {
        const auto item = manifest.find(id);
        if (item != manifest.end() && IsContentType(item->second.Type)) {
            package.Spine.push_back(ResolveArchivePath(folder, item->second.Href));
        }
    }
    return package;
}

TReadResult ReadEpub(const TReadRequest& request) {
    const TReaderCache cache(request.File, request.Path, "epub 1", request.Keeps);
    TMadeDocument kept;
    const bool fromCache = FindMadeDocument(cache, kept);
    TReadResult result;
    TZipReader archive;
    TEpubPackage package;
    // On a cache hit the archive stays unopened and package stays empty; everything below then
    // comes from kept.
    if (!fromCache) {
        if (!archive.Open(request.File, &result.Reason)) {
            result.Outcome = TSearchOutcome::soFailed;
            return result;
        }
        const auto readWhole = [&](const std::string& entry, std::uint64_t limit,
                                   std::string& out) {
            out.clear();
            return archive.Stream(entry, limit, [&](std::string_view piece) {
                out.append(piece);
                return true;
            });
        };
        std::string xml;
        if (!readWhole("META-INF/container.xml", kLongestPackage, xml)) {
            return FailedRead("non è un libro EPUB (manca META-INF/container.xml)");
        }
        const std::string packagePath = EpubPackagePath(xml);
        if (packagePath.empty() || !readWhole(packagePath, kLongestPackage, xml)) {
            return FailedRead("non è un libro EPUB (manca il pacchetto del libro)");
        }
        package = ReadEpubPackage(xml, packagePath);
    }
    // One budget for the whole book, as for the other archives.
    const auto wholeBudget = static_cast<std::uint64_t>(
        std::max<std::int64_t>(InstallationSettings().Number("odf_entry_limit"), 0));
    // What is left for the chapters to come. A negative setting was raised to 0 before the
    // conversion, which would otherwise turn it into a huge number.
    std::uint64_t budget = wholeBudget;
    // Each content document is parsed as it is inflated into its text (a
    // document's, not the book's): sound when it was read to its end, whole
    // when its text was made to its end.
    const auto makeChapter = [&](const std::string& entry) {
        TMadeText chapter;
        chapter.Name = entry;
        std::unique_ptr<THtmlTextMaker> maker;
        std::uint64_t inflated = 0;
        chapter.Sound = archive.Stream(entry, budget, [&](std::string_view piece) {
            inflated += piece.size();
            // The character set is declared in the bytes themselves, so the maker can be built
            // only when the first piece is there. An entry without bytes never gets one.
            if (!maker) {
                std::size_t mark = 0;
                std::string charset = DeclaredHtmlCharset(piece, mark);
                // XML's own default, not a guess from the bytes.
                maker = std::make_unique<THtmlTextMaker>(charset.empty() ? "UTF-8" : charset);
                maker->LeaveTitleOut();  // no reader shows a chapter's title
                piece.remove_prefix(std::min(mark, piece.size()));
            }
            chapter.Whole = maker->Feed(piece, false, chapter.Text);
            // False ends the inflating early, when the maker gave up or the request was stopped.
            return chapter.Whole && !request.Stopped();
        });
        // The min keeps the unsigned budget from wrapping: 100 left and 120 inflated give 0.
        budget -= std::min(budget, inflated);
        if (maker && chapter.Whole) {
            chapter.Whole = maker->Feed({}, true, chapter.Text);
        }
        return chapter;
    };
    bool fits = cache.On();
    if (!fromCache && fits) {
        // All of it made, kept, and searched as it will be from the cache;
        // a book whose text would not fit an entry is read a chapter at a time.
        kept.Title = package.Title;
        std::uint64_t made = 0;
        for (const std::string& entry : package.Spine) {
            kept.Parts.push_back(makeChapter(entry));
            made += kept.Parts.back().Text.size();
            // Tested before anything is kept, as a stop cuts the chapter short and the cache must
            // not hold half a book.
            if (request.Stopped()) {
                result.Outcome = TSearchOutcome::soInterrupted;
                return result;
            }
            if (made > cache.Room()) {
                fits = false;
                kept.Parts.clear();
                budget = wholeBudget;  // read again as it comes
                break;
            }
        }
        if (fits) {
            KeepMadeDocument(cache, kept);
        }
    }
    const bool replay = fromCache || fits;
    result.Title = replay ? kept.Title : package.Title;
    std::uint64_t linesBefore = 0;
    std::string unread;  // the first content document that could not be read
    const std::size_t chapters = replay ? kept.Parts.size() : package.Spine.size();
    for (std::size_t i = 0; i < chapters; ++i) {
        if (request.Stopped()) {
            result.Outcome = TSearchOutcome::soInterrupted;
            return result;
        }
        TMadeText made;
        // made lives outside the expression so that the reference stays valid; it holds one
        // chapter at a time.
        const TMadeText& chapter = replay ? kept.Parts[i] : (made = makeChapter(package.Spine[i]));
        if (!chapter.Sound || !chapter.Whole) {
            if (unread.empty()) {
                unread = chapter.Name;
            }
            // A damaged chapter is passed over, while one that was only cut short is still
            // searched as far as it was made.
            if (!chapter.Sound) {
                continue;
            }
        }
        const std::string& text = chapter.Text;
        TTextPlace place;
        result.Outcome = SearchLines(request.Matcher, MemorySource(text), text.size(),
                                     request.Stop, request.WantsPlace ? &place : nullptr, false);
        if (result.Outcome == TSearchOutcome::soFound) {
            result.Found = {{TPlaceKind::Paragraph, place.Line + linesBefore, {}},
                            std::move(place.Snippet)};
            return result;
        }
        if (result.Outcome != TSearchOutcome::soNotFound) {
            return result;
        }
        // Each line of a made text ends in a newline, so counting them gives its lines.
        linesBefore += static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    }
    // Reached only without a match. "Not found" would speak for text that was never searched, so
    // one unreadable chapter makes it a failure.
    if (!unread.empty()) {
        result.Outcome = TSearchOutcome::soFailed;
        result.Reason = "impossibile leggere \"" + unread + "\" del libro";
    }
    return result;
}

}  // namespace quelvano
