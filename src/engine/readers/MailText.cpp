#include "MailText.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "ArchiveText.h"
#include "AsciiText.h"
#include "CharsetDecoder.h"
#include "DocumentKinds.h"
#include "HtmlText.h"
#include "InstallationSettings.h"
#include "LineSearch.h"
#include "MadeText.h"
#include "PathNames.h"
#include "PdfText.h"
#include "ReadableFile.h"

namespace quelvano {

namespace {

// Messages attached to messages, and multiparts inside multiparts, are read
// this deep; what lies deeper is not (a hostile message can nest without end).
constexpr int kDeepestPart = 32;
// The longest subject kept for a place.
constexpr std::size_t kLongestSubject = 200;

void InitialiseGmime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// A GObject reference released at the end of its scope.
template <typename T>
struct TOwned {
    explicit TOwned(T* object) : Object(object) {}
    ~TOwned() {
        if (Object != nullptr) {
            g_object_unref(Object);
        }
    }
    TOwned(const TOwned&) = delete;
    TOwned& operator=(const TOwned&) = delete;
    T* Object;
};

std::uint64_t PartLimit() {
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(InstallationSettings().Number("odf_entry_limit"), 0));
}

void AppendLine(std::string_view line, std::string& out) {
    if (!line.empty()) {
        out.append(line);
        out.push_back('\n');
    }
}

void AppendAddresses(InternetAddressList* list, std::string& out) {
    if (list == nullptr || internet_address_list_length(list) == 0) {
        return;
    }
    char* text = internet_address_list_to_string(list, nullptr, FALSE);
    if (text != nullptr) {
        AppendLine(text, out);
        g_free(text);
    }
}

// A leaf part's content, transfer encoding decoded; false when it is larger
// than a part may be.
bool DecodedContent(GMimePart* part, std::string& out) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr) {
        return true;
    }
    GMimeStream* raw = g_mime_data_wrapper_get_stream(content);
    const gint64 length = raw != nullptr ? g_mime_stream_length(raw) : -1;
    if (length >= 0 && static_cast<std::uint64_t>(length) > PartLimit()) {
        return false;
    }
    TOwned<GMimeStream> memory(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, memory.Object);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.Object));
    out.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
    return true;
}

// A leaf part's content, transfer encoding decoded, into fd; false when it
// is larger than a document inside another may be (its own limit, or what
// its container may still unpack).
bool WriteContent(GMimePart* part, int fd, TUnpackBudget& budget) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr) {
        return true;
    }
    GMimeStream* raw = g_mime_data_wrapper_get_stream(content);
    const gint64 length = raw != nullptr ? g_mime_stream_length(raw) : -1;
    // Decoding never makes more bytes than were encoded.
    if (length < 0 || static_cast<std::uint64_t>(length) > std::min(PartLimit(), budget.Bytes)) {
        return false;
    }
    TOwned<GMimeStream> out(g_mime_stream_fs_new(fd));
    g_mime_stream_fs_set_owner(GMIME_STREAM_FS(out.Object), FALSE);
    const gint64 written = g_mime_data_wrapper_write_to_stream(content, out.Object);
    if (written < 0 || g_mime_stream_flush(out.Object) != 0) {
        return false;
    }
    budget.Bytes -= std::min<std::uint64_t>(budget.Bytes, static_cast<std::uint64_t>(length));
    return true;
}

void AppendMessage(GMimeMessage* message, std::string& out, int depth);

// A plain text as paragraphs, as a mail program shows it: the lines of a
// paragraph joined by line breaks inside it ("\v"), the blank lines between
// paragraphs left out; one paragraph a line.
void AppendParagraphs(std::string_view text, std::string& out) {
    bool inParagraph = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (TrimBlanksAndControls(line).empty()) {
            if (inParagraph) {
                out.push_back('\n');
                inParagraph = false;
            }
            continue;
        }
        if (inParagraph) {
            out.push_back('\v');
        }
        out.append(line);
        inParagraph = true;
    }
    if (inParagraph) {
        out.push_back('\n');
    }
}

void AppendPart(GMimeObject* object, std::string& out, int depth) {
    if (object == nullptr || depth > kDeepestPart) {
        return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        AppendMessage(g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)), out, depth + 1);
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        GMimeContentType* type = g_mime_object_get_content_type(object);
        // Of the forms of one text, the plain one when there is one.
        if (type != nullptr && g_mime_content_type_is_type(type, "multipart", "alternative")) {
            for (int i = 0; i < count; ++i) {
                GMimeObject* form = g_mime_multipart_get_part(multipart, i);
                GMimeContentType* formType = g_mime_object_get_content_type(form);
                if (GMIME_IS_PART(form) && formType != nullptr &&
                    g_mime_content_type_is_type(formType, "text", "plain")) {
                    AppendPart(form, out, depth + 1);
                    return;
                }
            }
        }
        for (int i = 0; i < count; ++i) {
            AppendPart(g_mime_multipart_get_part(multipart, i), out, depth + 1);
        }
        return;
    }
    if (!GMIME_IS_PART(object)) {
        return;
    }
    GMimePart* part = GMIME_PART(object);
    if (const char* name = g_mime_part_get_filename(part); name != nullptr) {
        AppendLine(name, out);
    }
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (type == nullptr || !g_mime_content_type_is_type(type, "text", "*")) {
        return;  // an attachment that is not text: its name only
    }
    std::string content;
    if (!DecodedContent(part, content)) {
        return;
    }
    const char* label = g_mime_content_type_get_parameter(type, "charset");
    const std::string charset = label != nullptr ? CharsetForLabel(label) : std::string();
    std::string text;
    if (g_mime_content_type_is_type(type, "text", "html")) {
        HtmlToText(content, text, nullptr, kLongestHtmlPiece, label != nullptr ? label : "");
        out.append(text);
    } else {
        if (!charset.empty()) {
            TCharsetDecoder(charset).Decode(content, true, text);
        } else {
            text = std::move(content);  // read line by line, as UTF-8 or Windows-1252
        }
        AppendParagraphs(text, out);
    }
    if (!out.empty() && out.back() != '\n') {
        out.push_back('\n');
    }
}

// The message's subject and addresses, one a line.
void AppendHeaders(GMimeMessage* message, std::string& out) {
    if (const char* subject = g_mime_message_get_subject(message); subject != nullptr) {
        AppendLine(subject, out);
    }
    AppendAddresses(g_mime_message_get_from(message), out);
    AppendAddresses(g_mime_message_get_to(message), out);
    AppendAddresses(g_mime_message_get_cc(message), out);
}

// A message within a message shows its headers above its text.
void AppendMessage(GMimeMessage* message, std::string& out, int depth) {
    if (message == nullptr || depth > kDeepestPart) {
        return;
    }
    AppendHeaders(message, out);
    AppendPart(g_mime_message_get_mime_part(message), out, depth + 1);
}

std::string SubjectLine(GMimeMessage* message) {
    const char* subject = g_mime_message_get_subject(message);
    TFoldedLine line(kLongestSubject);
    line.Append(subject != nullptr ? subject : "");
    return RecodeUtf8(line.Text());
}

// The messages of a stream in turn, as GMime parses them; visit returns
// false to stop. Returns how many were read.
using TParsedVisit = std::function<bool(GMimeParser* parser, GMimeMessage* message)>;
std::uint64_t EachMessage(GMimeStream* stream, bool mailbox, const TParsedVisit& visit) {
    InitialiseGmime();
    TOwned<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    g_mime_parser_set_format(parser.Object, mailbox ? GMIME_FORMAT_MBOX : GMIME_FORMAT_MESSAGE);
    // The parts' content stays in the file until it is wanted.
    g_mime_parser_set_persist_stream(parser.Object, TRUE);
    std::uint64_t number = 0;
    while (!g_mime_parser_eos(parser.Object)) {
        TOwned<GMimeMessage> message(g_mime_parser_construct_message(parser.Object, nullptr));
        if (message.Object == nullptr) {
            break;
        }
        ++number;
        if (!visit(parser.Object, message.Object) || !mailbox) {
            break;
        }
    }
    return number;
}

// The texts of the messages of a stream in turn.
std::uint64_t ReadStream(GMimeStream* stream, bool mailbox, const TMessageVisit& visit) {
    std::uint64_t number = 0;
    return EachMessage(stream, mailbox, [&](GMimeParser*, GMimeMessage* message) {
        // The body's paragraphs, then the headers, which a mail program shows
        // apart from them.
        std::string text;
        AppendPart(g_mime_message_get_mime_part(message), text, 1);
        const auto paragraphs = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
        AppendHeaders(message, text);
        return visit(++number, SubjectLine(message), text, paragraphs);
    });
}

// A new GMime stream of the whole file, read from its start whatever the
// descriptor's offset; the file keeps (and closes) its descriptor.
GMimeStream* FileStream(const TReadableFile& file) {
    InitialiseGmime();
    GMimeStream* stream = g_mime_stream_fs_new_with_bounds(file.Fd(), 0, -1);
    g_mime_stream_fs_set_owner(GMIME_STREAM_FS(stream), FALSE);
    return stream;
}

// A message's attachments of this many at most are read.
constexpr int kMostAttachments = 1000;

// The attachments of a message that a reader of their kind reads, in turn:
// not the parts of text, which are the message's text already, and not
// pictures unless their words are read. visit returns false to stop.
void EachAttachment(GMimeObject* object, bool withPictures, int depth, int& count,
                    const std::function<bool(GMimePart*, const TDocumentKind&, std::string)>& visit,
                    bool& more) {
    if (object == nullptr || depth > kDeepestPart || !more) {
        return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (message != nullptr) {
            EachAttachment(g_mime_message_get_mime_part(message), withPictures, depth + 1, count,
                           visit, more);
        }
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int parts = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < parts && more; ++i) {
            EachAttachment(g_mime_multipart_get_part(multipart, i), withPictures, depth + 1,
                           count, visit, more);
        }
        return;
    }
    if (!GMIME_IS_PART(object)) {
        return;
    }
    GMimePart* part = GMIME_PART(object);
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const char* name = g_mime_part_get_filename(part);
    if (name == nullptr || (type != nullptr && g_mime_content_type_is_type(type, "text", "*"))) {
        return;
    }
    const TDocumentKind* kind = DocumentKindOf(FileNameOf(name));
    if (kind == nullptr || (kind->Read == ReadImage && !withPictures)) {
        return;
    }
    if (++count > kMostAttachments) {
        more = false;
        return;
    }
    more = visit(part, *kind, std::string(FileNameOf(name)));
}

// The attachments of message searched, each as a document of its own taken
// out of the request's file and named path//name; the first found is the
// result, its place the attachment (in the mailbox's message numbered
// message), else the first that could not be read, with its name.
TReadResult SearchAttachments(GMimeMessage* message, const TReadRequest& request,
                              const std::string& path, std::uint64_t messageNumber) {
    TReadResult result;
    TUnpackBudget own;
    TUnpackBudget& budget = BudgetOf(request, own);
    int count = 0;
    bool more = true;
    EachAttachment(
        g_mime_message_get_mime_part(message), request.ReadScans, 1, count,
        [&](GMimePart* part, const TDocumentKind& kind, std::string name) {
            if (request.Stopped()) {
                result.Outcome = TSearchOutcome::soInterrupted;
                return false;
            }
            if (budget.Members == 0) {
                return false;
            }
            --budget.Members;
            struct stat status {};
            status.st_mode = S_IFREG | 0400;
            const std::shared_ptr<TReadableFile> file = TReadableFile::Inside(
                request.File, status, [&](int fd) { return WriteContent(part, fd, budget); });
            const std::string inner = MemberPath(path, name);
            TReadResult read = ReadDocumentOfKind(
                kind, {*file, inner, request.Matcher, request.Stop, request.WantsPlace,
                       request.Keeps, request.ReadScans, request.Masks, request.Depth, &budget});
            if (read.Outcome == TSearchOutcome::soInterrupted) {
                result.Outcome = read.Outcome;
                return false;
            }
            // An archive attached: its first found member names the place.
            for (const TMemberResult& member : read.Members) {
                if (member.Result.Outcome == read.Outcome && !member.Name.empty()) {
                    name = MemberPath(name, member.Name);
                    break;
                }
            }
            if (read.Outcome == TSearchOutcome::soFound) {
                result.Outcome = TSearchOutcome::soFound;
                result.Found = {{TPlaceKind::Attachment, messageNumber, std::move(name)},
                                std::move(read.Found.Snippet)};
                return false;
            }
            if (read.Outcome == TSearchOutcome::soFailed &&
                result.Outcome == TSearchOutcome::soNotFound) {
                result.Outcome = TSearchOutcome::soFailed;
                result.Reason = "allegato " + name + ": " + read.Reason;
            }
            return true;
        },
        more);
    if (count > kMostAttachments && result.Outcome == TSearchOutcome::soNotFound) {
        result = FailedRead("troppi allegati (più di " + std::to_string(kMostAttachments) + ")");
    }
    return result;
}

}  // namespace

std::uint64_t ReadMessages(std::string_view bytes, bool mailbox, const TMessageVisit& visit) {
    InitialiseGmime();
    TOwned<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    return ReadStream(stream.Object, mailbox, visit);
}

namespace {

// A message's text searched, as a document of its own: its place is a
// paragraph of the body (none in the headers), its title its subject.
TReadResult SearchMessage(const TReadRequest& request, const TMadeText& message) {
    TReadResult result;
    TTextPlace place;
    result.Outcome = SearchLines(request.Matcher, MemorySource(message.Text), message.Text.size(),
                                 request.Stop, request.WantsPlace ? &place : nullptr, false);
    // The headers are no paragraph of the body.
    result.Found = {place.Line <= message.Lines ? ParagraphPlace(place.Line) : TMatchPlace{},
                    std::move(place.Snippet)};
    result.Title = message.Name;
    return result;
}

// The text of the first message of a stream (none when it holds none).
std::vector<TMadeText> FirstMessage(GMimeStream* stream) {
    std::vector<TMadeText> messages;
    ReadStream(stream, false,
               [&](std::uint64_t, const std::string& subject, const std::string& text,
                   std::uint64_t paragraphs) {
                   messages.push_back({true, true, subject, text, paragraphs});
                   return false;
               });
    return messages;
}

}  // namespace

TReadResult ReadMail(const TReadRequest& request) {
    const TReaderCache cache(request.File, request.Path, "mail 1", request.Keeps);
    TMadeDocument kept;
    if (!FindMadeDocument(cache, kept)) {
        TOwned<GMimeStream> stream(FileStream(request.File));
        kept.Parts = FirstMessage(stream.Object);
        if (cache.On()) {
            KeepMadeDocument(cache, kept);
        }
    }
    if (kept.Parts.empty()) {
        return {};
    }
    TReadResult result = SearchMessage(request, kept.Parts.front());
    if (result.Outcome != TSearchOutcome::soNotFound) {
        return result;
    }
    // Not in its text: in its attachments, each a document of its own.
    TOwned<GMimeStream> stream(FileStream(request.File));
    EachMessage(stream.Object, false, [&](GMimeParser*, GMimeMessage* message) {
        result = SearchAttachments(message, request, request.Path, 0);
        return false;
    });
    if (result.Outcome == TSearchOutcome::soFound) {
        result.Title = kept.Parts.front().Name;
    }
    return result;
}

TReadResult ReadMailbox(const TReadRequest& request) {
    const TReaderCache cache(request.File, request.Path, "mailbox 1", request.Keeps);
    TMadeDocument kept;
    const bool fromCache = FindMadeDocument(cache, kept);
    // A mailbox whose text would not fit an entry is read a message at a time.
    const bool keeps = cache.KeepsTextOfItsSize();
    TReadResult result;
    // The message found, or the one that could not be read, as the result of
    // the mailbox; true to go on with the next.
    std::uint64_t number = 0;
    // A message that could not be read whole (an attachment) does not stop
    // the others: the mailbox is unreadable only when none has the text.
    const auto searched = [&](TReadResult inner) {
        switch (inner.Outcome) {
            case TSearchOutcome::soFound:
                // The place is the message, by its number and subject, or
                // its attachment.
                result = {};
                result.Outcome = TSearchOutcome::soFound;
                result.Found = {
                    inner.Found.Place.Kind == TPlaceKind::Attachment
                        ? TMatchPlace{TPlaceKind::Attachment, number,
                                      std::move(inner.Found.Place.Sheet)}
                        : TMatchPlace{TPlaceKind::Message, number, std::move(inner.Title)},
                    std::move(inner.Found.Snippet)};
                return false;
            case TSearchOutcome::soFailed:
                if (result.Outcome != TSearchOutcome::soFailed) {
                    result.Outcome = TSearchOutcome::soFailed;
                    result.Reason = "messaggio " + std::to_string(number) + ", " + inner.Reason;
                }
                return true;
            case TSearchOutcome::soInterrupted:
                result.Outcome = TSearchOutcome::soInterrupted;
                return false;
            default:
                return true;
        }
    };
    // Not in the messages' texts: in their attachments, each a document of
    // its own named after the mailbox, the message's number and its name.
    const auto attachments = [&] {
        if (result.Outcome != TSearchOutcome::soNotFound) {
            return result;
        }
        TOwned<GMimeStream> stream(FileStream(request.File));
        std::uint64_t message = 0;
        EachMessage(stream.Object, true, [&](GMimeParser*, GMimeMessage* parsed) {
            ++message;
            request.Matcher.ClearFoundFlags();
            TReadResult inner = SearchAttachments(
                parsed, request, MemberPath(request.Path, std::to_string(message)), message);
            if (inner.Outcome == TSearchOutcome::soFailed &&
                result.Outcome == TSearchOutcome::soNotFound) {
                result = std::move(inner);
                return true;
            }
            if (inner.Outcome == TSearchOutcome::soFound ||
                inner.Outcome == TSearchOutcome::soInterrupted) {
                result = std::move(inner);
                return false;
            }
            return true;
        });
        return result;
    };
    if (fromCache) {
        for (const TMadeText& message : kept.Parts) {
            ++number;
            if (request.Stopped()) {
                result.Outcome = TSearchOutcome::soInterrupted;
                return result;
            }
            request.Matcher.ClearFoundFlags();
            if (!searched(SearchMessage(request, message))) {
                break;
            }
        }
        return attachments();
    }
    TOwned<GMimeStream> stream(FileStream(request.File));
    const TDocumentKind* messageKind = DocumentKindOf(".eml");
    std::string bytes;
    bool failed = false;
    // Each message where its bytes lie: from its headers to the next
    // message's "From " line (or the end).
    const std::uint64_t read = EachMessage(stream.Object, true, [&](GMimeParser* parser,
                                                                   GMimeMessage*) {
        ++number;
        const gint64 begin = g_mime_parser_get_headers_begin(parser);
        const gint64 end = std::max(begin, g_mime_parser_tell(parser));
        if (request.Stopped()) {
            result.Outcome = TSearchOutcome::soInterrupted;
            failed = true;
            return false;
        }
        // Each message is a document of its own, read by the reader of
        // messages from a file of its bytes.
        bytes.resize(static_cast<std::size_t>(end - begin));
        const ssize_t got = request.File.ReadAt(bytes.data(), bytes.size(), begin);
        if (got < 0) {
            result = FailedRead(std::strerror(errno));
            failed = true;
            return false;
        }
        const std::unique_ptr<TReadableFile> message =
            TReadableFile::OfBytes(std::string_view(bytes).substr(0, static_cast<std::size_t>(got)));
        if (!message->Regular()) {
            result = FailedRead(std::strerror(message->Error()));
            failed = true;
            return false;
        }
        if (!keeps) {
            return searched(ReadDocumentOfKind(*messageKind, {*message, request.Path,
                                                              request.Matcher, request.Stop,
                                                              request.WantsPlace, false}));
        }
        // With the cache, every message is made (as the reader of messages
        // makes it), then all are kept and searched as from the cache.
        TOwned<GMimeStream> one(FileStream(*message));
        std::vector<TMadeText> text = FirstMessage(one.Object);
        kept.Parts.push_back(text.empty() ? TMadeText{} : std::move(text.front()));
        return true;
    });
    if (read == 0 && request.File.Status().st_size > 0) {
        return FailedRead("non è una casella di posta (mbox)");
    }
    if (failed || !keeps) {
        return result;
    }
    KeepMadeDocument(cache, kept);
    number = 0;
    for (const TMadeText& message : kept.Parts) {
        ++number;
        request.Matcher.ClearFoundFlags();
        if (!searched(SearchMessage(request, message))) {
            break;
        }
    }
    return attachments();
}

}  // namespace quelvano
