// The module's diagnostic lines as a test sees them: every Qt message of the process while a
// CapturedLogLines lives, from any thread, with its category.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

namespace testing_support {

class CapturedLogLines {
public:
    struct Line {
        QString category;
        QString text;
    };

    CapturedLogLines();
    ~CapturedLogLines();
    CapturedLogLines(const CapturedLogLines&) = delete;
    CapturedLogLines& operator=(const CapturedLogLines&) = delete;

    QList<Line> Lines() const;
    // The texts of one category's lines ("ostrel.media").
    QStringList Of(const QString& category) const;
    // The first of the category's lines that names the file and says the reason; empty when none.
    QString LineWith(const QString& category, const QString& file, const QString& reason) const;

private:
    static void Record(QtMsgType, const QMessageLogContext& context, const QString& text);

    mutable std::mutex m_mutex;
    QList<Line> m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace testing_support
