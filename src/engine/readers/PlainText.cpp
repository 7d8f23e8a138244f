#include "PlainText.h"

#include "LineSearch.h"

namespace quelvano {

TReadResult ReadPlainText(const TReadRequest& request) {
    TTextPlace place;
    // The size at opening saves the read that would only report the end.
    const TSearchOutcome outcome = SearchPlainText(
        request.Matcher, FileSource(request.File),
        static_cast<std::uint64_t>(request.File.Status().st_size), request.Stop,
        request.WantsPlace ? &place : nullptr);
    return {outcome, {{TPlaceKind::Line, place.Line, {}}, std::move(place.Snippet)}, {}, {}, {}};
}

}  // namespace quelvano
