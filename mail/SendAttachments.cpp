// PROVISIONAL: replaced by the mail hand-off work.
#include "options/AttachOptionsDlg.h"

void CAttachOptionsDlg::SendAttachments() {}
