/*
 * Fills one message at a time in a single pass, closing it when the next attachment would exceed
 * the limit. With a 25 MB limit, four files of 5 MB encode to about 7.17 million bytes each, so
 * three share the first message and the fourth starts another.
 */
#include "mail/PackMessages.h"

#include "mail/MessageSize.h"

PackedMessages PackMessages(const QStringList& paths, const std::vector<int64_t>& sizes,
                            int64_t limitBytes) {
    PackedMessages packed;
    QStringList current;
    int64_t currentBytes = kMessageHeaderBytes;
    auto close = [&] {
        // An empty message is never stored, so closing twice in a row does no harm.
        if (!current.isEmpty())
            packed.messages.push_back(current);
        current.clear();
        currentBytes = kMessageHeaderBytes;
    };
    // Taking attachments in order while they fit gives the fewest messages that keep the order.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const int64_t part = EncodedAttachmentSize(sizes[static_cast<std::size_t>(i)]);
        if (kMessageHeaderBytes + part > limitBytes) {
            // What was collected so far goes first, or the oversized file would overtake the
            // attachments before it.
            close();
            packed.messages.push_back({paths[i]});
            packed.aloneOverLimit.append(paths[i]);
            continue;
        }
        if (currentBytes + part > limitBytes)
            close();
        current.append(paths[i]);
        currentBytes += part;
    }
    close();
    return packed;
}
