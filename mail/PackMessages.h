#pragma once

#include <QStringList>
#include <cstdint>
#include <vector>

// Attachments spread over several messages, each under a size limit.
struct PackedMessages {
    std::vector<QStringList> messages; // in order; every attachment in exactly one
    QStringList aloneOverLimit;        // attachments over the limit on their own: one message each
};

// Packs the attachments, in their order, into as few messages as keep under limitBytes (encoded
// size, headers included): each message takes the next attachments while they fit. One that
// does not fit even alone goes in a message of its own. sizes[i] is the file size of paths[i].
PackedMessages PackMessages(const QStringList& paths, const std::vector<int64_t>& sizes,
                            int64_t limitBytes);
