// PROVISIONAL: replaced by the photo-resize work.
#include "options/AttachOptionsDlg.h"

void CAttachOptionsDlg::ResizePhotos() {}
