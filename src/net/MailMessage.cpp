/*
 * Builds the text of a MIME message from a TMailContent with GMime. ComposeMailText first loads
 * the attachments into memory, so an unreadable file throws before any message object exists. It
 * then sets the headers, puts the text part and after it the files into one multipart container,
 * and turns the whole into a string. GMime objects are reference counted: the GPtr variables here
 * hold one reference each, and a part added to a container lives on after its variable has gone.
 */
#include "MailMessage.h"

#include <gmime/gmime.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>

#include "AsciiText.h"

namespace quelvano {

namespace {

// Gives back one reference; the object itself goes only with the last one.
struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

void InitialiseGMime() {
    // GMime must be initialised before its first use, and call_once makes threads that compose at
    // the same moment wait for that.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

std::string ReadAttachment(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno still belongs to the failed open here; a call placed in between could overwrite
        // it.
        throw std::system_error(errno, std::generic_category(), path);
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw std::system_error(EIO, std::generic_category(), path);
    }
    return bytes;
}

// A part whose content is the given bytes.
GPtr<GMimePart> PartWithBytes(const char* type, const char* subtype, const std::string& bytes) {
    GPtr<GMimePart> part(g_mime_part_new_with_type(type, subtype));
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    // DEFAULT says that the bytes in the stream are not encoded yet; the caller chooses the
    // transfer encoding of the part afterwards.
    GPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part.get(), content.get());
    return part;
}

// A header whose value is written exactly as given: GMime takes these for
// address lists and writes one that holds no address (the " <>" of a message
// with no sender, a receipt request with no address) without its line end.
void SetRawHeader(GMimeObject* object, const char* name, const std::string& value) {
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    // The empty value only creates the entry, so that the next lookup finds a header to give the
    // raw value to.
    g_mime_header_list_set(headers, name, "", nullptr);
    const std::string raw = " " + value + "\n";
    g_mime_header_set_raw_value(g_mime_header_list_get_header(headers, name), raw.c_str());
}

void AddAddresses(GMimeMessage* message, GMimeAddressType type,
                  const std::vector<std::string>& addresses) {
    if (addresses.empty()) {
        return;  // no header at all rather than an empty one
    }
    // The list belongs to the message and is not released here, whereas each new mailbox is,
    // because the list keeps a reference of its own.
    InternetAddressList* list = g_mime_message_get_addresses(message, type);
    for (const std::string& address : addresses) {
        const std::string trimmed(TrimBlanksAndControls(address));
        InternetAddress* mailbox = internet_address_mailbox_new(nullptr, trimmed.c_str());
        internet_address_list_add(list, mailbox);
        g_object_unref(mailbox);
    }
}

// A boundary that depends on the content only, so that composing twice gives
// the same text; the encoded parts (quoted-printable, base64) never hold "=-".
std::string BoundaryFor(const TMailContent& content, const std::vector<std::string>& files) {
    // Each hash starts from the one before, so the order of lines and files counts. Sender and
    // recipients do not enter: messages that differ only there share a boundary.
    std::uint64_t hash = Fnv1a64(content.Subject);
    for (const std::string& line : content.BodyLines) {
        hash = Fnv1a64(line, hash);
    }
    for (const std::string& file : files) {
        hash = Fnv1a64(file, hash);
    }
    return "=-quelvano-" + Hex64(hash);
}

}  // namespace

std::string ComposeMailText(const TMailContent& content) {
    InitialiseGMime();
    // files[i] holds the bytes of content.Attachments[i]; the loop that adds the parts relies on
    // equal indexes to find each name.
    std::vector<std::string> files;
    for (const std::string& path : content.Attachments) {
        files.push_back(ReadAttachment(std::string(TrimBlanksAndControls(path))));
    }

    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    GMimeObject* head = GMIME_OBJECT(message.get());
    if (content.SenderName.empty() && content.SenderAddress.empty()) {
        SetRawHeader(head, "From", " <>");
    } else {
        g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM,
                                   content.SenderName.c_str(), content.SenderAddress.c_str());
    }
    // A blank ReplyTo falls back to the sender's address; when that is blank too, no Reply-To
    // header is written.
    const std::string replyTo =
        TrimBlanksAndControls(content.ReplyTo).empty() ? content.SenderAddress : content.ReplyTo;
    if (!TrimBlanksAndControls(replyTo).empty()) {
        AddAddresses(message.get(), GMIME_ADDRESS_TYPE_REPLY_TO, {replyTo});
    }
    AddAddresses(message.get(), GMIME_ADDRESS_TYPE_TO, content.Recipients);
    AddAddresses(message.get(), GMIME_ADDRESS_TYPE_CC, content.CopyRecipients);
    g_mime_message_set_subject(message.get(), content.Subject.c_str(), "utf-8");

    const std::string subtype =
        content.MultipartSubtype.empty() ? "mixed" : content.MultipartSubtype;
    GPtr<GMimeMultipart> container(g_mime_multipart_new_with_subtype(subtype.c_str()));
    // Without this GMime would make up a random boundary, and equal content would no longer give
    // equal text.
    g_mime_multipart_set_boundary(container.get(), BoundaryFor(content, files).c_str());

    std::string body;
    for (const std::string& line : content.BodyLines) {
        body += line;
        body.push_back('\n');
    }
    GPtr<GMimePart> text = PartWithBytes("text", "plain", body);
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(text.get()), "charset", "utf-8");
    // The choice depends on the bytes of the part, so the content must already be set. The 7BIT
    // constraint makes text with other characters get an encoding that is plain ASCII on the wire.
    g_mime_part_set_content_encoding(text.get(), g_mime_part_get_best_content_encoding(
                                                     text.get(), GMIME_ENCODING_CONSTRAINT_7BIT));
    g_mime_multipart_add(container.get(), GMIME_OBJECT(text.get()));

    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path(TrimBlanksAndControls(content.Attachments[i]));
        GPtr<GMimePart> attachment = PartWithBytes("application", "octet-stream", files[i]);
        // "/tmp/a.pdf" gives "a.pdf". Without a slash rfind returns npos, and npos + 1 wraps to 0,
        // so the whole name stays.
        g_mime_part_set_filename(attachment.get(), path.substr(path.rfind('/') + 1).c_str());
        g_mime_part_set_content_encoding(attachment.get(), GMIME_CONTENT_ENCODING_BASE64);
        g_mime_multipart_add(container.get(), GMIME_OBJECT(attachment.get()));
    }
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(container.get()));

    if (content.ReceiptRequests) {
        SetRawHeader(head, "Disposition-Notification-To", content.SenderAddress);
        SetRawHeader(head, "Read-Receipt-To", content.SenderAddress);
    }

    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_UNIX);
    char* encoded = g_mime_object_to_string(head, options);
    g_mime_format_options_free(options);
    // GMime hands over the string, which is copied here and then freed with g_free; a null one
    // gives an empty result.
    std::string result = encoded == nullptr ? std::string() : std::string(encoded);
    g_free(encoded);
    return result;
}

}  // namespace quelvano
