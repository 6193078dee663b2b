/*
 * Decides whether a set of attachments goes out as one message, as several or not at all. The file
 * sizes give an encoded total, and a total within the limit passes straight through as one
 * message. Above the limit, PackMessages groups the files and the user chooses in a box. The
 * result holds one path list for each message to send, and an empty result means the user
 * cancelled.
 */
#include "mail/ChooseMessages.h"

#include "common/FileRecords.h"
#include "common/FormatFileSize.h"
#include "mail/MailSizeLimit.h"
#include "mail/MessageSize.h"
#include "mail/PackMessages.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"

namespace {

// Files over the limit on their own named in the question's text; more go in its details.
constexpr qsizetype kNamesInQuestion = 5;

} // namespace

std::vector<QStringList> ChooseMessages(const QStringList& attachments, QWidget* pOwner) {
    const int64_t limit = MailSizeLimit();
    // A limit of zero or less turns the check off. An empty attachment list still gives one
    // message with an empty list, since an empty result would read as a cancel.
    if (limit <= 0 || attachments.size() < 1)
        return {attachments};
    // The copies are made: their sizes are exact now.
    std::vector<int64_t> sizes;
    sizes.reserve(static_cast<std::size_t>(attachments.size()));
    // sizes[i] belongs to attachments[i]; PackMessages takes both lists, so their order must stay
    // the same.
    for (const QString& path : attachments)
        sizes.push_back(QueryFileSize(path));
    const int64_t total = EncodedMessageSize(sizes);
    if (total <= limit)
        return {attachments};

    const QString caption = platform::LoadResString(IDS_MESSAGE_CAPTION);
    const QString cancel = platform::LoadResString(IDS_MAIL_CANCEL);
    QString question =
        platform::FormatResString(IDS_MAIL_OVER_LIMIT, FileSizeText(total), FileSizeText(limit));
    const PackedMessages packed = PackMessages(attachments, sizes, limit);
    if (packed.messages.size() < 2) {
        // One attachment over the limit on its own: nothing to split, and the mail service may
        // refuse it. The user decides.
        question += platform::LoadResString(IDS_MAIL_SEND_ANYWAY_QUESTION);
        // The 1 is the cancel button's place in the list. Any answer but 0 sends nothing.
        const int answer = platform::AskChoice(
            pOwner, caption, question,
            {{platform::LoadResString(IDS_MAIL_SEND_ANYWAY), true}, {cancel, false}}, 1);
        qCInfo(platform::LogMail) << "message of" << total << "bytes is over the limit of" << limit
                                  << "with one file alone:"
                                  << (answer == 0 ? "sent anyway" : "cancelled");
        if (answer != 0)
            return {};
        return {attachments};
    }
    QStringList names;
    for (const QString& path : packed.aloneOverLimit)
        names.append(platform::FileNameOf(path));
    QStringList details;
    // The full list is copied before names is cut. With 8 names, details keeps all 8, more is 3,
    // and the question shows 5 names and a line for the other 3. With exactly 5, details stays
    // empty.
    if (names.size() > kNamesInQuestion) {
        // A long list would make the box taller than the screen: the rest is in the details.
        details = names;
        const int more = static_cast<int>(names.size() - kNamesInQuestion);
        names = names.first(kNamesInQuestion);
        names.append(platform::FormatResCount(IDS_ONE_MORE_IN_DETAILS, IDS_MORE_IN_DETAILS, more));
    }
    // No names here means that the files are over the limit only together.
    if (!names.isEmpty())
        question += platform::FormatResString(IDS_MAIL_ALONE_OVER_LIMIT, names.join(u'\n'));
    question += platform::LoadResString(IDS_MAIL_SEVERAL_OR_ONE);
    const int count = static_cast<int>(packed.messages.size());
    // The values are button positions, so they must follow the order of the buttons below.
    enum Answer { Several, One, Cancel };
    const int answer =
        platform::AskChoice(pOwner, caption, question,
                            {{platform::FormatResString(IDS_MAIL_SEVERAL_MESSAGES, count), true},
                             {platform::LoadResString(IDS_MAIL_ONE_MESSAGE), true},
                             {cancel, false}},
                            Cancel, details);
    qCInfo(platform::LogMail) << "message of" << total << "bytes over the limit of" << limit
                              << (answer == Several ? "goes as"
                                  : answer == One   ? "goes as one, not as"
                                                    : "is cancelled, not sent as")
                              << count << "messages";
    if (answer == Cancel)
        return {};
    if (answer == One)
        return {attachments};
    return packed.messages;
}
