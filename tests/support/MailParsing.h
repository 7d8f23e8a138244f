// Reads a message text back with GMime, as a mail program would.
#pragma once

#include <gmime/gmime.h>

#include <string>
#include <utility>
#include <vector>

namespace quelvano::test {

// Filled by ParseMail. Raw keeps the whole message with plain line feeds, and Header searches it.
// When GMime can't build a message, the other fields stay empty.
struct ParsedMail {
    std::string Subject;
    std::string From;  // the header's value as written
    std::string To, Cc, ReplyTo;
    std::string Body;                                              // decoded text of the first part
    std::vector<std::pair<std::string, std::string>> Attachments;  // name, decoded bytes
    std::string Header(const char* name) const { return Headers(name); }
    std::string Raw;

private:
    // Gives the rest of the first matching line, including the space after the colon, or "(none)".
    // The line feed put before the headers lets the first one match too, and shifts positions by
    // one: in "To: a\nCc: b", "Cc" is found at 6, so the value starts at 6 + 4 - 1 = 9. The name
    // must match in letter case, and continuation lines aren't joined.
    std::string Headers(const char* name) const {
        const std::string head = Raw.substr(0, Raw.find("\n\n"));
        const std::string key = std::string("\n") + name + ":";
        const std::size_t at = ("\n" + head).find(key);
        if (at == std::string::npos) {
            return "(none)";
        }
        const std::size_t start = at + key.size() - 1;
        return head.substr(start, head.find('\n', start) - start);
    }
};

// Undoes the transfer encoding but converts no character set. The bytes are copied by length, so
// zero bytes survive, and before the unref, since the stream owns the array.
inline std::string Decoded(GMimePart* part) {
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(part), out);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    std::string text(reinterpret_cast<const char*>(bytes->data), bytes->len);
    g_object_unref(out);
    return text;
}

// The text is allocated by GLib, hence g_free. FALSE asks for readable names, not encoded ones.
inline std::string AddressText(InternetAddressList* list) {
    char* text = internet_address_list_to_string(list, nullptr, FALSE);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

inline ParsedMail ParseMail(std::string text) {
    g_mime_init();
    ParsedMail mail;
    // CR LF as sent by SMTP reads the same as line feeds.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    // Kept only after the line ends are made uniform, because Headers finds the end of the headers
    // by an empty line of bare line feeds.
    mail.Raw = text;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    if (message != nullptr) {
        const char* subject = g_mime_message_get_subject(message);
        mail.Subject = subject != nullptr ? subject : "";
        mail.From = mail.Header("From");
        mail.To = AddressText(g_mime_message_get_to(message));
        mail.Cc = AddressText(g_mime_message_get_cc(message));
        mail.ReplyTo = AddressText(g_mime_message_get_reply_to(message));
        GMimeObject* body = g_mime_message_get_mime_part(message);
        // A message that isn't multipart leaves Body and Attachments empty. The children are
        // expected to be plain parts, not multiparts themselves.
        if (GMIME_IS_MULTIPART(body)) {
            GMimeMultipart* parts = GMIME_MULTIPART(body);
            for (int i = 0; i < g_mime_multipart_get_count(parts); ++i) {
                GMimePart* part = GMIME_PART(g_mime_multipart_get_part(parts, i));
                if (i == 0) {
                    mail.Body = Decoded(part);
                } else {
                    const char* name = g_mime_part_get_filename(part);
                    mail.Attachments.emplace_back(name != nullptr ? name : "", Decoded(part));
                }
            }
        }
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return mail;
}

}  // namespace quelvano::test
