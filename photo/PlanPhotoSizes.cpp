// PROVISIONAL: replaced by the size-planning work.
#include "options/AttachOptionsDlg.h"

void CAttachOptionsDlg::PlanPhotoSizes() {}
