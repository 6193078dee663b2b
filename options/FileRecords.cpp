// PROVISIONAL: replaced by the attachment-records work.
#include "options/AttachOptionsDlg.h"

int64_t QueryFileSize(const QString&) { return 0; }
void CAttachOptionsDlg::AddPhotoFiles(const QStringList&) {}
void CAttachOptionsDlg::AddVideoFiles(const QStringList&) {}
void CAttachOptionsDlg::AddOtherFiles(const QStringList&) {}
