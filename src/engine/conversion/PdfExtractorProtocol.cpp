/*
 * Builds and parses both directions of the talk between the program and an extractor process.
 * Requests travel as single socket messages, with an open descriptor attached when a document is
 * handed over, and are told apart by their length. Answers come back as a byte stream of frames,
 * which a reader cuts up again however the reads happened to split them. Both directions carry the
 * document's number, so that an answer can be matched to its request. The scan settings pass
 * separately, as command-line arguments written and parsed here.
 */
#include "PdfExtractorProtocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quelvano {

namespace {

constexpr std::size_t kNumber = 8;
// Kind, document number, payload length: 1 + 8 + 4 = 13 bytes before the payload.
constexpr std::size_t kHeader = 1 + kNumber + 4;

// Lowest byte first, whatever the machine's order: 258 in 4 bytes becomes 02 01 00 00. Bits above
// the given width are dropped silently.
void AppendNumber(std::string& out, std::uint64_t number, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
    }
}

std::uint64_t NumberAt(const char* bytes, int count) {
    std::uint64_t number = 0;
    for (int i = 0; i < count; ++i) {
        // Through unsigned char first: where char is signed, a byte of 0x80 or more would
        // otherwise be sign-extended and set all the higher bits.
        number |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return number;
}

// An unknown kind gives npos, which Next takes as a broken stream.
std::size_t LongestPayload(char kind) {
    switch (kind) {
        case kFrameReady:
        case kFrameRecognising:
            return 0;
        case kFramePageEnd:
            return 1;
        case kFrameText:
            return kLongestTextFrame;
        case kFrameEnd:
            return 1 + kLongestMessages;
        default:
            return std::string::npos;
    }
}

}  // namespace

bool SendRequest(int socket, char kind, std::uint64_t document, int fd,
                 std::uint32_t firstPage, unsigned char reading) {
    std::string bytes(1, kind);
    AppendNumber(bytes, document, kNumber);
    // The length tells the receiver the form: 9 bytes for the plain request, 13 with a page, 14
    // with a reading too. A reading therefore brings the page along even when that is 1.
    if (firstPage > 1 || reading != 0) {
        AppendNumber(bytes, firstPage, 4);
    }
    if (reading != 0) {
        bytes.push_back(static_cast<char>(reading));
    }
    iovec part{bytes.data(), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    }
    ssize_t n;
    do {
        // With MSG_NOSIGNAL a peer that has gone shows as a failed send, not as a SIGPIPE that
        // would end the process.
        n = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(bytes.size());
}

TRequestRead ReceiveRequest(int socket, TRequest& request, int flags) {
    // One byte more than the longest request, so that an overlong message gives 15 and matches no
    // form instead of passing for a valid one cut short.
    char bytes[1 + kNumber + 4 + 1 + 1];
    iovec part{bytes, sizeof bytes};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(socket, &message, flags | MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
        return TRequestRead::End;
    }
    if (n < 0) {
        return errno == EAGAIN ? TRequestRead::None : TRequestRead::End;
    }
    const bool said = n == static_cast<ssize_t>(1 + kNumber + 4 + 1) && bytes[0] == kRequestDocument;
    const bool paged =
        (n == static_cast<ssize_t>(1 + kNumber + 4) && bytes[0] == kRequestDocument) || said;
    const bool shaped = n == static_cast<ssize_t>(1 + kNumber) || paged;
    // A misshapen message is still Taken, with Kind 0, so that a descriptor that came with it
    // reaches the caller, who has to close it.
    request.Kind = shaped ? bytes[0] : 0;
    request.Document = shaped ? NumberAt(bytes + 1, kNumber) : 0;
    request.FirstPage = paged ? static_cast<std::uint32_t>(NumberAt(bytes + 1 + kNumber, 4)) : 1;
    request.Reading = said ? static_cast<unsigned char>(bytes[1 + kNumber + 4]) : 0;
    if (request.FirstPage == 0 || (request.Reading & ~(kReadScans | kReadImage)) != 0) {
        request.Kind = 0;  // no page has that number, no reading that name
    }
    request.Fd = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
            c->cmsg_len == CMSG_LEN(sizeof(int))) {
            std::memcpy(&request.Fd, CMSG_DATA(c), sizeof(int));
        }
    }
    return TRequestRead::Taken;
}

std::vector<std::string> RecognitionArguments(const TRecognitionSettings& settings) {
    return {"--ocr=" + settings.Languages, "--ocr-data=" + settings.DataFolder,
            "--ocr-resolution=" + std::to_string(settings.Resolution),
            "--ocr-page-timeout=" + std::to_string(settings.PageSeconds)};
}

bool TakeRecognitionArgument(std::string_view argument, TRecognitionSettings& settings) {
    // Split at the first '=', so a value may itself contain one.
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    const std::string_view name = argument.substr(0, equals);
    const std::string value(argument.substr(equals + 1));
    if (name == "--ocr") {
        settings.Languages = value;
    } else if (name == "--ocr-data") {
        settings.DataFolder = value;
    } else if (name == "--ocr-resolution") {
        // Text that is no number counts as 0 and so becomes 50.
        settings.Resolution = std::clamp(std::atoi(value.c_str()), 50, 1200);
    } else if (name == "--ocr-page-timeout") {
        settings.PageSeconds = std::max(std::atoi(value.c_str()), 0);
    } else {
        return false;
    }
    return true;
}

bool SaysPopplerDataMissing(std::string_view messages) {
    // poppler's words when a cidToUnicode, CMap, unicodeMap or nameToUnicode
    // file is not there or cannot be opened.
    for (const char* sign : {"Missing language pack", "CMap file for", "character collection",
                             "Couldn't open cidToUnicode", "Couldn't open unicodeMap",
                             "Couldn't open nameToUnicode", "Couldn't find unicodeMap"}) {
        if (messages.find(sign) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// The payload's length is not checked here: one beyond LongestPayload makes the reader at the
// other end give up the stream.
void AppendFrame(std::string& out, char kind, std::uint64_t document, std::string_view payload) {
    out.push_back(kind);
    AppendNumber(out, document, kNumber);
    AppendNumber(out, payload.size(), 4);
    out.append(payload);
}

void TFrameReader::Feed(std::string_view bytes) {
    // Bytes already read are cut off only once they are half the buffer, which saves moving the
    // rest at each call: with 60 of 100 read, 40 move to the front. This and the append invalidate
    // payloads handed out before.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

TFrameReader::TNext TFrameReader::Next(char& kind, std::uint64_t& document,
                                       std::string_view& payload) {
    if (broken_) {
        return TNext::Broken;
    }
    const std::size_t available = buffer_.size() - start_;
    if (available < kHeader) {
        return TNext::NeedMore;
    }
    const char* header = buffer_.data() + start_;
    const std::uint64_t length = NumberAt(header + 1 + kNumber, 4);
    const std::size_t longest = LongestPayload(header[0]);
    // Checked before the payload is awaited, so a wrong length never makes the reader collect
    // bytes for it. An end frame needs at least one byte, since TakeEnd reads its first as the
    // outcome.
    if (longest == std::string::npos || length > longest ||
        (header[0] == kFrameEnd && length == 0)) {
        broken_ = true;
        return TNext::Broken;
    }
    if (available - kHeader < length) {
        return TNext::NeedMore;
    }
    kind = header[0];
    document = NumberAt(header + 1, kNumber);
    // A view into the buffer, not a copy: good until the next Feed.
    payload = std::string_view(header + kHeader, length);
    start_ += kHeader + length;
    return TNext::Frame;
}

}  // namespace quelvano
