#include "platform/mapi/AttachCommands.h"

#include <array>
#include <utility>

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

QByteArray BaseNameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray ParentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : QByteArray();
}

// After "-a", mutt and neomutt take arguments as files up to the first that starts with '-'.
QByteArray AsRelative(const QByteArray& relative) {
    return relative.startsWith('-') ? "./" + relative : relative;
}

// The path of file as the program gets it when started in folder (none: absolute).
QByteArray PathFrom(const QByteArray& folder, const QByteArray& file) {
    if (folder.isEmpty() || !file.startsWith(folder + '/'))
        return file;
    return AsRelative(file.mid(folder.size() + 1));
}

// The column after which mutt's and neomutt's list of attachments cuts a path.
constexpr qsizetype kShownColumns = 40;

// How the names fare when the program gets the paths from folder: how many are cut, then how
// far, summed over the files, they are from the start.
std::pair<qsizetype, qsizetype> NamesShown(const QByteArray& folder,
                                           const QList<QByteArray>& files) {
    qsizetype cut = 0;
    qsizetype prefix = 0;
    for (const QByteArray& file : files) {
        const QByteArray given = PathFrom(folder, file);
        cut += given.size() > kShownColumns ? 1 : 0;
        prefix += given.size() - BaseNameOf(file).size();
    }
    return {cut, prefix};
}

// mutt and neomutt list attachments by the path they were given, cut to a column: the folder
// (a file's own, or the one above it, which holds copies one to a folder) from which the paths
// show the most names, nearest the start. None when absolute paths do as well.
QByteArray NearestFolder(const QList<QByteArray>& files) {
    QByteArray best;
    std::pair<qsizetype, qsizetype> bestShown = NamesShown(best, files);
    for (const QByteArray& file : files) {
        const QByteArray parent = ParentOf(file);
        for (const QByteArray& folder : {parent, ParentOf(parent)}) {
            if (folder.isEmpty())
                continue;
            const std::pair<qsizetype, qsizetype> shown = NamesShown(folder, files);
            if (shown < bestShown) {
                best = folder;
                bestShown = shown;
            }
        }
    }
    return best;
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
    QByteArray folder;
    if (command.inTerminal) {
        line += terminal;
        // The terminal starts in our folder: a shell moves to the files' folder first, and
        // fails (the program is not run) if it cannot, rather than attach the wrong files.
        folder = NearestFolder(files);
        if (!folder.isEmpty())
            line << "/bin/sh"
                 << "-c"
                 << "cd -- \"$1\" && shift && exec \"$@\""
                 << "sh" << folder;
    }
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
            line << (command.form == FileArguments::FileUrls ? FileUrlOf(file)
                                                             : PathFrom(folder, file));
        }
    }
    line += command.afterFiles;
    return line;
}

} // namespace platform::mapi
