// The text of an e-mail message: headers, a plain-text part and the attached
// files, MIME-encoded. The same content always gives the same text.
#pragma once

#include <string>
#include <vector>

namespace quelvano {

struct TMailContent {
    std::vector<std::string> BodyLines;  // each one followed by a line feed
    std::string SenderName;
    std::string SenderAddress;
    std::string ReplyTo;  // when blank, SenderAddress
    std::string Subject;
    std::string MultipartSubtype;  // "mixed" when empty
    std::vector<std::string> Recipients;
    std::vector<std::string> CopyRecipients;
    std::vector<std::string> Attachments;  // paths; each file read whole
    bool ReceiptRequests = false;          // ask the reader for a read receipt
};

// The encoded message, lines ended by line feeds (the SMTP client sends CR
// LF). Throws std::system_error naming an attachment that cannot be read.
std::string ComposeMailText(const TMailContent& content);

}  // namespace quelvano
