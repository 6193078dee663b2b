#pragma once
// The options dialog built over files of a temporary folder, as SendPicByEmail builds it.

#include "options/AttachOptionsDlg.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace records_testing {

class Records {
public:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString Folder() const { return m_dir.path(); }

    // Builds the dialog (and so its records) from the three lists.
    CAttachOptionsDlg& Build(const QStringList& photos, const QStringList& videos,
                             const QStringList& others) {
        m_others = others;
        m_pDlg = std::make_unique<CAttachOptionsDlg>(photos, videos, &m_others, nullptr);
        return *m_pDlg;
    }

private:
    QTemporaryDir m_dir;
    QStringList m_others;
    std::unique_ptr<CAttachOptionsDlg> m_pDlg;
};

// Makes a named pipe; answers whether it could.
bool MakePipe(const QString& path);

// Grows (or cuts) a file to nBytes without writing them: the new part is a hole.
bool SetFileLength(const QString& path, int64_t nBytes);

} // namespace records_testing
