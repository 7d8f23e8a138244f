// Archives (ZIP, TAR, 7z, and a single document compressed with gzip,
// bzip2, xz or zstd), read with libarchive as folders of documents: each
// member whose name matches the search's masks is searched by the reader of
// its kind, an archive inside one to a depth of kDeepestArchive, and every
// found or unreadable member is a result of its own (TReadResult::Members).
// A member is never written anywhere: its bytes go to a file in memory, and
// only when its reader wants them (not when it answers from the text cache).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "DocumentReader.h"
#include "SearchRecords.h"

namespace quelvano {

// Archives inside archives are read this deep (the outermost is 0).
inline constexpr int kDeepestArchive = 3;

// The archive on disk and the member a path names: the longest part before a
// kMemberSeparator that is a regular file on disk (the archive) and the rest
// (the member, itself a path through archives inside it). False when the
// path names no member.
bool SplitMemberPath(const std::string& path, std::string& archive, std::string& member);

// The archive's members, searched and results of their own; soFound when
// one was found (Found is the first's), soFailed with the first reason when
// none was but something could not be read, else soNotFound.
TReadResult ReadArchive(const TReadRequest& request);

// The bytes of a member, through the archives inside archive that its name
// goes through, handed to write; within the limits of a search. False with
// why when it cannot be had.
bool ExtractMember(const std::string& archive, const std::string& member,
                   const std::function<bool(std::string_view piece)>& write, std::string& why);

// A container's bounds for its outermost document (the archive on disk, an
// e-mail): what all of it may unpack, from the installation's settings, the
// bytes at most a ratio of its size.
TUnpackBudget UnpackBudgetFor(std::uint64_t containerSize);
// The budget a container reads within: the request's, or (the outermost)
// own, made for the container's size.
TUnpackBudget& BudgetOf(const TReadRequest& request, TUnpackBudget& own);

}  // namespace quelvano
