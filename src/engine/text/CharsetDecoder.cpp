/*
 * Resolves a declared character set label to a converter name, and turns bytes of that set into
 * UTF-8 piece by piece. A decoder's route is fixed when it is made: UTF-8 is recoded without a
 * converter, other sets go through ICU to UTF-16 and from there to UTF-8. Both routes write the
 * same control characters as "?". What a piece leaves unfinished stays in the decoder, so one
 * decoder serves one text, with its pieces given in order.
 */
#include "CharsetDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>

#include "AsciiText.h"

namespace quelvano {

namespace {

bool SameLabel(std::string_view a, std::string_view b) {
    return a.size() == b.size() && LowerAsciiCopy(a) == LowerAsciiCopy(b);
}

bool ShownAsQuestionMark(char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') ||
           (c >= 0x7F && c < 0xA0);
}

}  // namespace

std::string CharsetForLabel(std::string_view label) {
    label = TrimBlanksAndControls(label);
    if (label.empty() || label.size() > 64) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(std::string(label).c_str(), &status);
    if (U_FAILURE(status) || converter == nullptr) {
        return {};
    }
    status = U_ZERO_ERROR;
    const char* found = ucnv_getName(converter, &status);
    // Copied before the close, because the name lives only as long as the converter.
    std::string name = U_SUCCESS(status) && found != nullptr ? found : "";
    ucnv_close(converter);
    // ICU's own names.
    for (const char* latin : {"ISO-8859-1", "US-ASCII"}) {
        if (SameLabel(name, latin)) {
            return "windows-1252";
        }
    }
    for (const char* utf : {"UTF-16", "UTF-16LE", "UTF-16BE", "UTF-16_PlatformEndian",
                            "UTF-16_OppositeEndian", "UTF-8"}) {
        if (SameLabel(name, utf)) {
            return "UTF-8";
        }
    }
    return name;
}

TCharsetDecoder::TCharsetDecoder(const std::string& charset) {
    if (SameLabel(charset, "UTF-8")) {
        utf8_ = true;
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    converter_ = ucnv_open(charset.empty() ? "windows-1252" : charset.c_str(), &status);
    if (U_FAILURE(status) || converter_ == nullptr) {
        // ICU calls do nothing when handed a status that already holds a failure, so it is cleared
        // before the second try.
        status = U_ZERO_ERROR;
        converter_ = ucnv_open("windows-1252", &status);
    }
    status = U_ZERO_ERROR;
    // A byte without a character: U+001A, made "?" below.
    ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_SUBSTITUTE, UCNV_SUB_STOP_ON_ILLEGAL,
                        nullptr, nullptr, &status);
}

TCharsetDecoder::~TCharsetDecoder() {
    if (converter_ != nullptr) {
        ucnv_close(converter_);
    }
}

void TCharsetDecoder::Decode(std::string_view bytes, bool last, std::string& out) {
    if (utf8_) {
        std::string joined;
        if (!utf8Tail_.empty()) {
            joined = utf8Tail_ + std::string(bytes);
            // From here bytes views joined, which therefore has to live until the tail is saved
            // below.
            bytes = joined;
            utf8Tail_.clear();
        }
        // With E2 82 at the end, both bytes wait for the AC that completes the character; on the
        // last piece nothing is held back.
        const std::size_t tail = last ? 0 : IncompleteUtf8Tail(bytes);
        const std::string_view whole = bytes.substr(0, bytes.size() - tail);
        const std::size_t start = out.size();
        AppendRecodedUtf8(whole, out);
        // In place, in one pass: a C1 control's two bytes become one "?".
        std::size_t kept = start;
        // Starts at what this call appended, and kept never passes i, so no unread byte is
        // overwritten.
        for (std::size_t i = start; i < out.size(); ++i) {
            const auto c = static_cast<unsigned char>(out[i]);
            // The test for c < 0x80 keeps continuation bytes out: the 82 of E2 82 AC would
            // otherwise pass for a C1 control.
            if (c < 0x80 && ShownAsQuestionMark(c)) {
                out[kept++] = '?';
            } else if (c == 0xC2 && i + 1 < out.size() &&
                       static_cast<unsigned char>(out[i + 1]) < 0xA0) {
                out[kept++] = '?';  // U+0080..U+009F
                ++i;
            } else {
                out[kept++] = out[i];
            }
        }
        out.resize(kept);
        utf8Tail_.assign(bytes.substr(bytes.size() - tail));
        return;
    }
    std::array<UChar, 8192> buffer;
    const char* source = bytes.data();
    const char* sourceEnd = bytes.data() + bytes.size();
    while (true) {
        UChar* target = buffer.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(converter_, &target, buffer.data() + buffer.size(), &source, sourceEnd,
                       nullptr, last, &status);
        for (const UChar* p = buffer.data(); p < target; ++p) {
            char32_t c = *p;
            if (highSurrogate_ != 0) {
                const char32_t high = highSurrogate_;
                highSurrogate_ = 0;
                if (c >= 0xDC00 && c < 0xE000) {
                    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                    AppendUtf8(0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00), out);
                    continue;
                }
                // The lone high half is written as "?", and the unit after it is still handled
                // below.
                out += '?';
            }
            if (c >= 0xD800 && c < 0xDC00) {
                highSurrogate_ = c;  // its pair may come with the next buffer
                continue;
            }
            if ((c >= 0xDC00 && c < 0xE000) || ShownAsQuestionMark(c)) {
                out += '?';
            } else {
                AppendUtf8(c, out);
            }
        }
        if (status != U_BUFFER_OVERFLOW_ERROR) {
            break;
        }
    }
    // Before the last piece, the other half may still come with the next call.
    if (last && highSurrogate_ != 0) {
        highSurrogate_ = 0;
        out += '?';
    }
}

}  // namespace quelvano
