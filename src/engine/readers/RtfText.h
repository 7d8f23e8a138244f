// The text of an RTF document, read in process: what its reader sees, without
// the control words, the tables of fonts, colours and styles, the document's
// information, pictures and the destinations marked ignorable ("\*").
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "DocumentReader.h"

namespace quelvano {

// The document's text in UTF-8, a line for each paragraph, table cell and row,
// line and page break; characters written "\'hh" are read in the document's
// code page ("\ansicpg", Windows-1252 unless said, or the \fcharset of the
// font of the text; double-byte pages too),
// "\uN" as the Unicode character it names (the "\ucN" characters that follow
// it for older readers skipped). False when the bytes do not begin as an RTF
// document does ("{\rtf"). Groups nested past a depth are read as text of the
// group that holds them, never as a deeper stack; "\binN" data is skipped.
// pieceSize: the bytes are handed to the reader in pieces of that size, as
// a file is read (0: at once); the text is the same.
bool RtfToText(std::string_view rtf, std::string& text, std::size_t pieceSize = 0);

// An RTF file, read and searched a piece at a time: soFailed when it cannot
// be read or is not RTF (the reason says which). Its place is the line of
// the text above: the paragraph (none in a page header or footer).
TReadResult ReadRtf(const TReadRequest& request);

}  // namespace quelvano
