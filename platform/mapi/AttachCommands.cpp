#include "platform/mapi/AttachCommands.h"

#include <array>

namespace platform::mapi {

namespace {

// claws-mail and sylpheed: "--compose" opens a new message (no address follows, as the next
// argument starts with a dash), "--attach" takes every following argument that does not start
// with a dash as a file; our paths are absolute. mutt and neomutt: "-a" takes files up to "--",
// after which addresses would follow; none do, so the compose screen asks for them.
const std::array<AttachCommand, 4>& Table() {
    static const std::array<AttachCommand, 4> table = {{
        {"claws-mail", false, {"--compose", "--attach"}, {}},
        {"sylpheed", false, {"--compose", "--attach"}, {}},
        {"mutt", true, {"-a"}, {"--"}},
        {"neomutt", true, {"-a"}, {"--"}},
    }};
    return table;
}

} // namespace

const AttachCommand* FindAttachCommand(const QByteArray& baseName) {
    for (const AttachCommand& row : Table()) {
        if (baseName == row.name)
            return &row;
    }
    return nullptr;
}

QList<QByteArray> AttachCommandLine(const AttachCommand& command, const QByteArray& program,
                                    const QList<QByteArray>& files,
                                    const QList<QByteArray>& terminal, const QByteArray& subject) {
    QList<QByteArray> line;
    if (command.inTerminal)
        line += terminal;
    line << program;
    QList<QByteArray> before = command.beforeFiles;
    if (!subject.isEmpty()) {
        if (command.inTerminal) {
            line << QByteArrayLiteral("-s") << subject;
        } else if (!before.isEmpty()) {
            // "--compose" takes an address: one of a subject alone opens the message with it.
            before.insert(1, "mailto:?subject=" + subject.toPercentEncoding());
        }
    }
    line += before;
    line += files;
    line += command.afterFiles;
    return line;
}

} // namespace platform::mapi
