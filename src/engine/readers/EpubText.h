// EPUB books: a ZIP archive whose package document (named by
// META-INF/container.xml) lists the content documents in reading order (its
// spine); each is XHTML, read by the web page reader.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentReader.h"

namespace quelvano {

// The package document's path inside the archive, from container.xml: the
// first rootfile of the package's media type (else the first rootfile);
// empty when there is none.
std::string EpubPackagePath(std::string_view containerXml);

struct TEpubPackage {
    std::string Title;  // the first dc:title, blanks folded
    // The content documents in reading order, as paths inside the archive
    // (resolved against the package's folder, "%20" decoded, without the
    // fragment); items that are not XHTML or HTML are left out, as are those
    // the manifest does not have.
    std::vector<std::string> Spine;
};
TEpubPackage ReadEpubPackage(std::string_view packageXml, std::string_view packagePath);

// A path relative to a folder of the archive ("OEBPS/"), as the archive names
// its entries: "%hh" decoded, "." and ".." resolved (never above the root),
// the fragment dropped.
std::string ResolveArchivePath(std::string_view folder, std::string_view href);

// A book: its content documents in reading order, each a line for each block
// of its text as the web page reader makes it. The place is the line of the
// whole text (the paragraph); the title is the book's. soFailed, with the
// reason, when the file is no ZIP archive or no EPUB book, or when a content
// document cannot be read (missing, damaged, past the archive's limit) and
// the text was not found in the others.
TReadResult ReadEpub(const TReadRequest& request);

}  // namespace quelvano
