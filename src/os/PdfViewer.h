// Opening a PDF document at a page: which application the desktop opens PDF
// documents with (its desktop entry), and how the viewers that take a page
// (and a text for their find box) are told so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DesktopOpener.h"

namespace quelvano {

// The desktop entry of the default application for a MIME type, as xdg-mime
// names it ("org.gnome.Evince.desktop"); empty when there is none or xdg-mime
// does not answer within two seconds.
std::string DefaultApplicationEntry(const std::string& mimeType);

// Where a desktop entry lies: the first of $XDG_DATA_HOME (else
// ~/.local/share) and the folders of $XDG_DATA_DIRS (else /usr/local/share and
// /usr/share), each followed by "/applications/", that holds it ("kde-okular
// .desktop" may also be "kde/okular.desktop"); empty when none does.
std::string DesktopEntryFile(const std::string& entry);

// The program an entry's Exec line starts (its first word, after an "env"
// with its variables); empty when there is none.
std::string DesktopEntryProgram(const std::string& entryText);

// The words that open path at page (from 1) with find in the find box, for a
// viewer that takes them (Evince, Okular, qpdfview, MuPDF); empty for any
// other program.
std::vector<std::string> PageOpeningCommand(const std::string& program, const std::string& path,
                                            std::uint64_t page, const std::string& find);

// Opens a PDF document at the page with the default viewer when it takes one;
// otherwise (or for page 0) as OpenWithDesktop does. Throws like it.
TOpenOutcome OpenPdfAtPage(const std::string& path, std::uint64_t page, const std::string& find,
                           const TOpenFailed& failed = {});

}  // namespace quelvano
