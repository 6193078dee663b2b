#pragma once
// The size of a message as a mail service counts it: attachments travel base64-encoded, four
// characters for every three bytes, in lines of 76 characters and a line break, each with the
// headers of its part, inside the headers and text part of the message.

#include <cstdint>
#include <span>

// Headers and the (empty) text part of a message, as mail programs write them.
inline constexpr int64_t kMessageHeaderBytes = 2048;
// The headers of one attachment's part: content type, disposition, the file name twice.
inline constexpr int64_t kPartHeaderBytes = 320;

// One attachment of fileBytes as it travels, its part's headers included.
int64_t EncodedAttachmentSize(int64_t fileBytes);

// A whole message carrying attachments of these sizes.
int64_t EncodedMessageSize(std::span<const int64_t> fileBytes);
