/*
 * Turns search outcomes into single lines of text, either for a terminal or as compact JSON,
 * without writing them anywhere. The JSON functions each fill an ordered object, whose keys come
 * out in the order they were assigned, and end in Line, which serialises it. Paths take a detour
 * through PutPath, because a file name may hold bytes that JSON text cannot. No state is kept
 * between calls, and the caller adds the line end.
 */
#include "ResultLines.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "AsciiText.h"
#include "DocumentKinds.h"
#include "MatchPlace.h"

namespace quelvano {

namespace {

using json = nlohmann::ordered_json;

// Packs three bytes into 24 bits and cuts them into four 6-bit digits; one or two bytes left over
// are padded with "=". The single byte 0xFF gives n = 0xFF0000, digits 63 and 48, so "/w==". Empty
// input gives empty text.
std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The cast to unsigned char comes first because char may be signed: a byte from 0x80 up
        // would otherwise spread its sign over the higher bits and spoil the table index.
        const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
        out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63], kDigits[n & 63]};
    }
    if (const std::size_t left = bytes.size() - i; left > 0) {
        const auto n =
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
            (left > 1 ? static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8
                      : 0);
        out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], left > 1 ? kDigits[(n >> 6) & 63] : '=',
                '='};
    }
    return out;
}

// The path as a JSON string, and its bytes when they are not UTF-8.
void PutPath(json& object, const std::string& path) {
    if (IsValidUtf8(path)) {
        object["path"] = path;
        return;
    }
    std::string shown;
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t n = Utf8SequenceLength(path, i);
        // A length of 0 marks a byte that begins no valid sequence. Only that byte is replaced, so
        // reading resumes at the next one: 61 FF 62 is shown as "a", U+FFFD, "b", with "Yf9i" as
        // its base64.
        if (n == 0) {
            shown += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        } else {
            shown.append(path, i, n);
            i += n;
        }
    }
    object["path"] = shown;
    object["path_base64"] = Base64(path);
}

std::string UtcTime(std::int64_t unixTime) {
    const auto seconds = static_cast<std::time_t>(unixTime);
    std::tm parts{};
    char text[32] = "";
    // A time whose year does not fit the tm structure makes gmtime_r return null, and the result
    // is then empty text. Time 0 gives "1970-01-01T00:00:00Z".
    if (::gmtime_r(&seconds, &parts) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    }
    return text;
}

std::string Line(const json& object) {
    // Text that is not UTF-8 cannot reach here (paths are handled above,
    // snippets are UTF-8); replaced rather than thrown if it ever did.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string PlaceLine(const TResultRow& row, bool color) {
    if (!color) {
        return ShownPath(row) + ":" + PlaceCode(row.Found.Place) + ": " + row.Found.Snippet.Text;
    }
    // grep's colours: the name magenta, the place green, the separators cyan,
    // the match bold red; each ends with the clearing of the rest of the line.
    const auto paint = [](std::string_view colour, std::string_view text) {
        std::string out("\033[");
        out.append(colour).append("m\033[K").append(text).append("\033[m\033[K");
        return out;
    };
    const TSnippet& snippet = row.Found.Snippet;
    std::string line = paint("35", ShownPath(row)) + paint("36", ":");
    line += paint("32", PlaceCode(row.Found.Place)) + paint("36", ":") + " ";
    line.append(snippet.Before());
    // Without an occurrence no colour codes are written around nothing.
    if (!snippet.Occurrence().empty()) {
        line += paint("01;31", snippet.Occurrence());
    }
    line.append(snippet.After());
    return line;
}

std::string FoundJson(const TResultRow& row) {
    json object;
    object["type"] = "found";
    PutPath(object, row.FileName);
    // A member of an archive: the archive's path, and its name there.
    if (!row.Member.empty()) {
        object["member"] = row.Member;
    }
    // For a member the kind follows its own name, not the archive's: a PDF inside a .zip is looked
    // up as the PDF.
    const TDocumentKind* kind = DocumentKindOf(row.Member.empty() ? row.FileName : row.Member);
    object["kind"] = kind != nullptr ? kind->Name : "";
    object["size"] = row.Size;
    object["modified"] = UtcTime(row.ModificationTime);
    const TMatchPlace& place = row.Found.Place;
    if (place.Kind == TPlaceKind::None) {
        object["place"] = nullptr;
    } else {
        json where;
        where["kind"] = PlaceKindName(place.Kind);
        // The Sheet field serves several kinds: it goes out as "name" for a sheet or an
        // attachment, and as "subject" for a message.
        if (place.Kind == TPlaceKind::Sheet || place.Kind == TPlaceKind::Attachment) {
            where["name"] = place.Sheet;
        }
        if (place.Kind != TPlaceKind::Sheet &&
            !(place.Kind == TPlaceKind::Attachment && place.Number == 0)) {
            where["number"] = place.Number;  // of an attachment, its message's in a mailbox
        }
        if (place.Kind == TPlaceKind::Message) {
            where["subject"] = place.Sheet;
        }
        where["code"] = PlaceCode(place);
        object["place"] = where;
    }
    const TSnippet& snippet = row.Found.Snippet;
    // Each inner pair begins with a string, so the library builds an object here and not an array
    // of arrays.
    object["snippet"] = {{"text", snippet.Text},
                         {"match", snippet.Occurrence()},
                         {"start", snippet.Start},
                         {"length", snippet.Length},
                         {"cut_before", snippet.CutBefore},
                         {"cut_after", snippet.CutAfter}};
    return Line(object);
}

std::string ErrorJson(const TErrorLine& error) {
    json object;
    // Without a path there is no document to name, so the whole line becomes the message.
    if (error.Path.empty()) {
        object["type"] = "error";
        object["message"] = error.Line;
    } else {
        object["type"] = "unreadable";
        PutPath(object, error.Path);
        if (!error.Member.empty()) {
            object["member"] = error.Member;
        }
        object["reason"] = error.Reason;
    }
    return Line(object);
}

std::string SummaryJson(std::int64_t listed, std::int64_t found, std::int64_t unreadable,
                        std::int64_t durationMs, bool interrupted) {
    json object;
    object["type"] = "summary";
    object["listed"] = listed;
    object["found"] = found;
    object["unreadable"] = unreadable;
    object["duration_ms"] = durationMs;
    object["interrupted"] = interrupted;
    return Line(object);
}

}  // namespace quelvano
