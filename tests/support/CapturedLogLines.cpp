/*
 * Records Qt's log messages by installing a process-wide message handler while one object lives.
 * The handler is static, so it reaches the object through an atomic pointer, and the object's
 * mutex guards the list it appends to. Only one capture may live at a time, since the destructor
 * clears the pointer instead of restoring an earlier one.
 */
#include "tests/support/CapturedLogLines.h"

#include <atomic>

namespace testing_support {

namespace {

std::atomic<CapturedLogLines*> g_current{nullptr};

} // namespace

CapturedLogLines::CapturedLogLines() {
    // Set before the handler is installed, so that Record finds its object from the first message
    // on.
    g_current.store(this);
    m_previous = qInstallMessageHandler(&Record);
}

CapturedLogLines::~CapturedLogLines() {
    qInstallMessageHandler(m_previous);
    g_current.store(nullptr);
}

void CapturedLogLines::Record(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (CapturedLogLines* self = g_current.load()) {
        std::lock_guard lock(self->m_mutex);
        self->m_lines.append({QString::fromUtf8(context.category ? context.category : ""), text});
    }
}

QList<CapturedLogLines::Line> CapturedLogLines::Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QStringList CapturedLogLines::Of(const QString& category) const {
    QStringList texts;
    // Lines() returns a copy, so the mutex is not held while the texts are compared.
    for (const Line& line : Lines())
        if (line.category == category)
            texts.append(line.text);
    return texts;
}

QString CapturedLogLines::LineWith(const QString& category, const QString& file,
                                   const QString& reason) const {
    for (const QString& line : Of(category))
        if (line.contains(file) && line.contains(reason))
            return line;
    return {};
}

} // namespace testing_support
