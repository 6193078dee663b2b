#include "platform/mapi/AttachCommands.h"

#include <array>

namespace platform::mapi {

namespace {

// claws-mail and sylpheed: "--compose" opens a new message (no address follows, as the next
// argument starts with a dash), "--attach" takes every following argument that does not start
// with a dash as a file; our paths are absolute. mutt and neomutt: "-a" takes files up to "--",
// after which addresses would follow; none do, so the compose screen asks for them. kmail:
// "--attach" before each file URL (its mailto addresses are decoded twice; a path would be
// trimmed, and one with an '@' taken for an address). thunderbird: "-compose" with an
// attachment list of file URLs. Both decode a URL's name once, as UTF-8.
const std::array<AttachCommand, 6>& Table() {
    static const std::array<AttachCommand, 6> table = {{
        {"claws-mail",
         false,
         {"--compose", "--attach"},
         {},
         {},
         FileArguments::Paths,
         Carrier::CommandLine},
        {"sylpheed",
         false,
         {"--compose", "--attach"},
         {},
         {},
         FileArguments::Paths,
         Carrier::CommandLine},
        {"mutt", true, {"-a"}, {}, {"--"}, FileArguments::Paths, Carrier::CommandLine},
        {"neomutt", true, {"-a"}, {}, {"--"}, FileArguments::Paths, Carrier::CommandLine},
        {"kmail", false, {}, "--attach", {}, FileArguments::FileUrls, Carrier::FileUrl},
        {"thunderbird",
         false,
         {"-compose"},
         {},
         {},
         FileArguments::ComposeFileUrls,
         Carrier::FileUrl},
    }};
    return table;
}

bool KeptInFileUrl(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

} // namespace

const AttachCommand* FindAttachCommand(const QByteArray& baseName) {
    for (const AttachCommand& row : Table()) {
        if (baseName == row.name)
            return &row;
    }
    return nullptr;
}

QByteArray FileUrlOf(const QByteArray& absolutePath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray url("file://");
    for (const char c : absolutePath) {
        if (KeptInFileUrl(c)) {
            url += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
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
        if (command.inTerminal || command.form == FileArguments::FileUrls) {
            // mutt, neomutt and kmail take a subject as "-s".
            line << QByteArrayLiteral("-s") << subject;
        } else if (command.form == FileArguments::Paths && !before.isEmpty()) {
            // "--compose" takes an address: one of a subject alone opens the message with it.
            before.insert(1, "mailto:?subject=" + subject.toPercentEncoding());
        }
    }
    line += before;
    if (command.form == FileArguments::ComposeFileUrls) {
        QList<QByteArray> urls;
        for (const QByteArray& file : files)
            urls << FileUrlOf(file);
        // The subject is the module's own text ("1 of 3"): no quote or comma in it.
        const QByteArray subjectField =
            subject.isEmpty() ? QByteArray() : "subject='" + subject + "',";
        line << subjectField + "attachment='" + urls.join(',') + '\'';
    } else {
        for (const QByteArray& file : files) {
            if (!command.eachFile.isEmpty())
                line << command.eachFile;
            line << (command.form == FileArguments::FileUrls ? FileUrlOf(file) : file);
        }
    }
    line += command.afterFiles;
    return line;
}

} // namespace platform::mapi
