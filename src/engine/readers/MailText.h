// E-mail messages, read with GMime: a single message (.eml) or a mailbox of
// many (.mbox). The text of a message is what its reader sees of it: its
// subject, sender and recipients, every text part (an HTML part through the
// web page reader), transfer encodings and character sets decoded, and the
// names of its attachments; a message attached to it is read as part of it.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "DocumentReader.h"

namespace quelvano {

// The messages of bytes in turn, as their number (from 1), subject (on one
// line, cut to about 200 bytes) and text: its body's paragraphs, one a line
// (those of a plain text joined by "\v"), then its subject and addresses;
// paragraphs counts the body's lines. visit returns false to stop.
// mailbox: the bytes are a mailbox ("From " lines part the messages); none
// is visited when they do not begin as one. Returns how many were read.
using TMessageVisit = std::function<bool(std::uint64_t number, const std::string& subject,
                                         const std::string& text, std::uint64_t paragraphs)>;
std::uint64_t ReadMessages(std::string_view bytes, bool mailbox, const TMessageVisit& visit);

// One message (.eml): its place is the line of the message's text (the
// paragraph; none in the headers), its title the subject.
TReadResult ReadMail(const TReadRequest& request);
// A mailbox (.mbox): each message in turn, handed to the reader of messages
// as a document of its own; a found document is the mailbox, its place the
// message (number and subject). soFailed when the file does not begin as a
// mailbox.
TReadResult ReadMailbox(const TReadRequest& request);

}  // namespace quelvano
