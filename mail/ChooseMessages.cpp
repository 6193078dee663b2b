/*
 * Decides whether the prepared attachments leave as one message or several. The encoded total is
 * measured against the user's limit first; packing and the question follow only when it is
 * exceeded. Each way of ending with one message answers a vector holding the full list, so the
 * caller's loop over the messages runs at least once.
 */
#include "mail/ChooseMessages.h"

#include "mail/MailSizeLimit.h"
#include "mail/MessageSize.h"
#include "mail/PackMessages.h"
#include "options/FileRecords.h"
#include "options/FormatFileSize.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"

std::vector<QStringList> ChooseMessages(const QStringList& attachments, QWidget* pOwner) {
    const int64_t limit = MailSizeLimit();
    // An empty list also answers one message, so a mail without attachments is still handed on.
    if (limit <= 0 || attachments.size() < 1)
        return {attachments};
    // The copies are made: their sizes are exact now.
    std::vector<int64_t> sizes;
    // sizes[i] has to stay the size of attachments[i]: PackMessages pairs the two by index.
    sizes.reserve(static_cast<std::size_t>(attachments.size()));
    for (const QString& path : attachments)
        sizes.push_back(QueryFileSize(path));
    const int64_t total = EncodedMessageSize(sizes);
    if (total <= limit)
        return {attachments};

    const PackedMessages packed = PackMessages(attachments, sizes, limit);
    // Over the limit in total, yet only one message, means a single attachment: two or more
    // sharing a message would have passed the check above. Splitting cannot help, so nothing is
    // asked.
    if (packed.messages.size() < 2) {
        qCInfo(platform::LogMail) << "message of" << total << "bytes is over the limit of" << limit
                                  << "but one file alone is: it goes as one message";
        return {attachments};
    }
    QString question =
        platform::FormatResString(IDS_MAIL_OVER_LIMIT, FileSizeText(total), FileSizeText(limit));
    // Splitting does not bring these under the limit, so their names are shown before the user
    // chooses.
    if (!packed.aloneOverLimit.isEmpty()) {
        QStringList names;
        for (const QString& path : packed.aloneOverLimit)
            names.append(platform::FileNameOf(path));
        question += platform::FormatResString(IDS_MAIL_ALONE_OVER_LIMIT, names.join(u'\n'));
    }
    question += platform::LoadResString(IDS_MAIL_SEVERAL_OR_ONE);
    const bool several =
        platform::AskTwoWays(pOwner, platform::LoadResString(IDS_MESSAGE_CAPTION), question,
                             platform::LoadResString(IDS_MAIL_SEVERAL_MESSAGES),
                             platform::LoadResString(IDS_MAIL_ONE_MESSAGE));
    qCInfo(platform::LogMail) << "message of" << total << "bytes over the limit of" << limit
                              << (several ? "goes as" : "goes as one, not as")
                              << packed.messages.size() << "messages";
    if (!several)
        return {attachments};
    return packed.messages;
}
