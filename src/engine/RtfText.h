// The text of an RTF document, read in process: what its reader sees, without
// the control words, the tables of fonts, colours and styles, the document's
// information, pictures and the destinations marked ignorable ("\*").
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "LineSearch.h"
#include "SearchOutcome.h"
#include "TextMatcher.h"

namespace quelvano {

// The document's text in UTF-8, a line for each paragraph, table cell and row,
// line and page break; characters written "\'hh" are read in the document's
// code page ("\ansicpg", Windows-1252 unless said; single-byte code pages),
// "\uN" as the Unicode character it names (the "\ucN" characters that follow
// it for older readers skipped). False when the bytes do not begin as an RTF
// document does ("{\rtf"). Groups nested past a depth are read as text of the
// group that holds them, never as a deeper stack; "\binN" data is skipped.
bool RtfToText(std::string_view rtf, std::string& text);

// An RTF file: soFailed when it cannot be read, is larger than the archive
// limit of an entry, or is not RTF (failureReason says which). Its place is
// the line of the text above: the paragraph.
TSearchOutcome SearchRtfFile(TTextMatcher& matcher, const std::string& fileName,
                             const std::atomic<bool>* stop, TTextPlace* place,
                             std::string* failureReason);

}  // namespace quelvano
