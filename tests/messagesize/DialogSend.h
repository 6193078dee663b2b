// One send through the options dialog as a user makes it: the choice, a wait for the message
// size to settle, OK; then what the line said and the message the recording mail program got.
#pragma once

#include "tests/mail/MailRecorder.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace message_size_testing {

struct Choice {
    int preset = -1; // -1: photos as they are
    bool compress = false;
};

struct DialogSend {
    int64_t predicted = -1; // the settled message size; -1 when it did not settle in time
    QString shown;          // the message-size line then
    int64_t estimate = -1;  // the shrunk photos' estimate then (text 1005)
    QString estimateText;
    int64_t pixelRuleEstimate = -1; // what the size planning's pixel rule alone made of them
    QStringList boxes;              // the texts of message boxes that came up (each closed with OK)
    // The one new message the mail program got; none when it got none or several.
    std::optional<mail_testing::RecordedMessage> sent;
};

DialogSend SendThroughDialog(const mail_testing::MailRecorder& recorder, const QStringList& photos,
                             const QStringList& videos, const QStringList& others,
                             const Choice& choice, int settleMs = 120000);

// The message-size line the dialog shows for a size.
QString MessageSizeLine(int64_t bytes);
// The shrunk photos' estimate as the dialog shows it for a size.
QString EstimateText(int64_t bytes);

} // namespace message_size_testing
