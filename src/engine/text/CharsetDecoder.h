// Text in any character set a document may declare, decoded to UTF-8 a piece
// at a time (a character cut between two pieces is finished by the next one),
// through ICU's converters.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct UConverter;

namespace quelvano {

// The name ICU knows a declared character set by, as a reader should take it:
// "iso-8859-1", "latin1", "us-ascii" and their aliases are Windows-1252, as
// browsers read them (old pages written on Windows say Latin-1 and use its
// quotes); "utf-16" declared inside a page that had no byte order mark is
// UTF-8 (the declaration cannot be true of the bytes that say it). Empty when
// ICU knows no such set.
std::string CharsetForLabel(std::string_view label);

class TCharsetDecoder {
public:
    // charset: a name CharsetForLabel gave; anything else is Windows-1252.
    explicit TCharsetDecoder(const std::string& charset);
    ~TCharsetDecoder();
    TCharsetDecoder(const TCharsetDecoder&) = delete;
    TCharsetDecoder& operator=(const TCharsetDecoder&) = delete;

    // Appends the characters of bytes to out; last: no more bytes follow (an
    // unfinished character then becomes "?"). A byte sequence the set gives
    // no character, and every control character but tabulation, line feed,
    // carriage return and form feed, is "?", as the text reader says them.
    void Decode(std::string_view bytes, bool last, std::string& out);

private:
    UConverter* converter_ = nullptr;
    bool utf8_ = false;
    std::string utf8Tail_;  // the unfinished character of the last piece (UTF-8)
    char32_t highSurrogate_ = 0;  // the first half of a pair cut between buffers
};

}  // namespace quelvano
