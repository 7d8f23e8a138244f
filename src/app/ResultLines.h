// The lines quelvano-search writes for each document beyond its path: where
// the text was found (-n), and every outcome as one JSON object per line
// (--json).
#pragma once

#include <cstdint>
#include <string>

#include "SearchRecords.h"

namespace quelvano {

// "path:PLACE: snippet" (PLACE as p12, l40, §3, [Foglio], d2; empty when the
// reader knows none), without a line end.
std::string PlaceLine(const TResultRow& row, bool color = false);

// {"type":"found", "path", "kind", "size", "modified", "place", "snippet"}: one
// found document. A path that is not UTF-8 is given in "path_base64" too, so
// that its bytes can be rebuilt ("path" then has U+FFFD for what is not).
std::string FoundJson(const TResultRow& row);
// {"type":"unreadable", "path", "reason"} for a line of the error list about
// a document or folder; {"type":"error", "message"} otherwise.
std::string ErrorJson(const TErrorLine& error);
// {"type":"summary", "listed", "found", "unreadable", "duration_ms",
// "interrupted"}: the last line.
std::string SummaryJson(std::int64_t listed, std::int64_t found, std::int64_t unreadable,
                        std::int64_t durationMs, bool interrupted);

}  // namespace quelvano
