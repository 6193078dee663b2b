// PROVISIONAL: replaced by the video-batch work.
#include "options/AttachOptionsDlg.h"

int CAttachOptionsDlg::CompressVideos() { return 0; }
