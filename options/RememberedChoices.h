#pragma once
// The options dialog's choices, kept between sends in the user's configuration file, section
// [Options]; the dialog's defaults until the user has sent once.

#include <QString>

struct RememberedChoices {
    bool bResizePhotos = false;
    int nPresetWidth = 0; // the preset last chosen; 0: none yet, the first offered
    int nPresetHeight = 0;
    bool bCompressVideos = false;
    bool bRemoveLocation = true;
};

RememberedChoices LoadRememberedChoices();
void SaveRememberedChoices(const RememberedChoices& choices);
