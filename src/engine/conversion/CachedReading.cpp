/*
 * Ties what a reader made of a document to a cache key, and packs values into bytes and back. The
 * key is computed once, at construction; lookups use it, and storing computes it again from the
 * open file's present status. The packed form carries no tags or types, so values must be read in
 * the order they were written.
 */
#include "CachedReading.h"

#include <sys/stat.h>

#include <algorithm>

#include "ConvertedText.h"
#include "ReadableFile.h"

namespace quelvano {

std::string ReaderMakerName(std::string_view reader) {
    return std::string("quelvano " QUELVANO_VERSION " ") + std::string(reader);
}

// The document is held by reference and must outlive this object. When no key is made, lookups
// return nothing and Store does nothing.
TReaderCache::TReaderCache(const TReadableFile& document, const std::string& path,
                           std::string_view readerName, bool allowed)
    : document_(document), path_(path), maker_(ReaderMakerName(readerName)) {
    if (allowed && CurrentTextCache() != nullptr) {
        // A document inside another is keyed by the file on disk it was
        // taken from and its own name (path).
        key_ = TextCacheKeyFor(path_, document_.OnDisk().Status(), maker_);
        room_ = LongestKeptText();
    }
}

bool TReaderCache::KeepsTextOfItsSize() const {
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(document_.Status().st_size, 0));
    // Dividing the room avoids overflow from tripling the size: with room for 300 bytes, a
    // document of 100 passes and one of 101 does not.
    return On() && size <= room_ / 3;
}

std::optional<TCachedText> TReaderCache::Find() const {
    TTextCache* cache = CurrentTextCache();
    return key_ && cache != nullptr ? cache->Find(*key_) : std::nullopt;
}

void TReaderCache::Store(TCachedText made) const {
    TTextCache* cache = CurrentTextCache();
    struct stat now;
    // A document inside another whose bytes could not be had made nothing.
    if (!key_ || cache == nullptr || document_.BytesMissing() ||
        ::fstat(document_.OnDisk().Fd(), &now) != 0 ||
        TextCacheKeyFor(path_, now, maker_) != key_) {
        return;
    }
    cache->Store(*key_, made);
}

void TEntryWriter::Number(std::uint64_t value) {
    do {
        const auto low = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
        // Seven bits a byte, lowest first, the high bit meaning that more follow: 300 becomes 0xAC
        // 0x02. Zero still takes one byte.
        bytes_.push_back(static_cast<char>(low | (value != 0 ? 0x80 : 0)));
    } while (value != 0);
}

void TEntryWriter::Text(std::string_view text) {
    Number(text.size());
    bytes_.append(text);
}

std::uint64_t TEntryReader::Number() {
    std::uint64_t value = 0;
    for (int shift = 0; sound_; shift += 7) {
        // Ten bytes, at shifts 0 to 63, are enough for 64 bits; an eleventh marks the entry
        // unsound.
        if (bytes_.empty() || shift > 63) {
            sound_ = false;
            break;
        }
        const auto byte = static_cast<unsigned char>(bytes_.front());
        bytes_.remove_prefix(1);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    return 0;
}

std::string_view TEntryReader::Text() {
    const std::uint64_t size = Number();
    // The length is itself read from the entry, so it is checked against what is left. The view
    // returned points into the entry's bytes, which must outlive it.
    if (!sound_ || size > bytes_.size()) {
        sound_ = false;
        return {};
    }
    const std::string_view text = bytes_.substr(0, size);
    bytes_.remove_prefix(size);
    return text;
}

}  // namespace quelvano
