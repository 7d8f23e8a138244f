// Plain-text files (.txt, .csv, .md, .log and the installation's own):
// their lines in turn (LineSearch), in UTF-8, UTF-16 with a byte order mark,
// or Windows-1252 line by line; the place is the line.
#pragma once

#include "DocumentReader.h"

namespace quelvano {

TReadResult ReadPlainText(const TReadRequest& request);

}  // namespace quelvano
