#include "platform/base/ArgumentVector.h"

#include "platform/base/PathText.h"

namespace platform {

ArgumentVector::ArgumentVector(const QList<QByteArray>& arguments)
    : m_held(arguments.cbegin(), arguments.cend()) {
    PointAtHeld();
}

ArgumentVector::ArgumentVector(const QString& program, const QStringList& arguments) {
    m_held.push_back(NativePath(program));
    for (const QString& argument : arguments)
        m_held.push_back(NativePath(argument));
    PointAtHeld();
}

void ArgumentVector::PointAtHeld() {
    // data() detaches each array from any shared copy, so exec never sees bytes another
    // QByteArray could change.
    for (QByteArray& argument : m_held)
        m_pointers.push_back(argument.data());
    m_pointers.push_back(nullptr);
}

} // namespace platform
