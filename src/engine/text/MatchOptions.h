// The options of a search that say how its text is matched.
#pragma once

namespace quelvano {

// How the search text is matched; exactly one of the three modes is set. The
// window collects these options, each work order carries a copy, and the
// per-file search object is set from it.
struct TMatchOptions {
    bool CaseSensitive = false;
    bool StandardSearch = true;  // the text is one phrase
    bool AnyWord = false;
    bool AllWords = false;
    bool WholeWordsOnly = false;   // in force in phrase mode only
    bool NormaliseSpaces = false;  // fold blanks, tabulations (and line ends of text) to one blank
    bool IgnoreAccents = false;    // compare letters without their accents ("citta" = "città")

    bool operator==(const TMatchOptions&) const = default;
};

}  // namespace quelvano
