#pragma once

#include <QStringList>
#include <vector>

class QWidget;

// The messages the prepared attachments go in. When the encoded message is over the user's mail
// size limit (and the limit is on), one question box owned by pOwner names its size and the
// limit, and any file over the limit on its own, and offers several messages, each under the
// limit (their count), one, or nothing; a single attachment over the limit is asked about
// alone: send it anyway, or nothing. Answers the attachments of each message in turn; one
// message holds them all; none when the user cancelled.
std::vector<QStringList> ChooseMessages(const QStringList& attachments, QWidget* pOwner);
