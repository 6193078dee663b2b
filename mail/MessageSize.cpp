/*
 * Works out encoded sizes by arithmetic on the file sizes alone, for single attachments and whole
 * messages alike.
 */
#include "mail/MessageSize.h"

namespace {

constexpr int64_t kLineCharacters = 76;
constexpr int64_t kLineBreakBytes = 2; // CR LF

} // namespace

int64_t EncodedAttachmentSize(int64_t fileBytes) {
    if (fileBytes < 0)
        fileBytes = 0;
    // Both divisions round up: 100 bytes make 34 groups, so 136 characters on 2 lines, and 136 + 4
    // + 320 = 460. An empty file still costs its 320 header bytes.
    const int64_t characters = (fileBytes + 2) / 3 * 4;
    const int64_t lines = (characters + kLineCharacters - 1) / kLineCharacters;
    return characters + lines * kLineBreakBytes + kPartHeaderBytes;
}

int64_t EncodedMessageSize(std::span<const int64_t> fileBytes) {
    int64_t total = kMessageHeaderBytes;
    for (const int64_t bytes : fileBytes)
        total += EncodedAttachmentSize(bytes);
    return total;
}
