// The whole send as a host makes it: SendPicByEmail over the photos, the options dialog
// answered as a user would (shrink the photos into 1024 x 768, then OK), a mail program of its
// own that notes when it is called. Run in a child process of the benchmark.
#pragma once

#include "MeasuredRun.h"

#include <QString>
#include <QStringList>

// The child's side: true when argv asks for a whole send, which has then been made and whose
// exit code is in exitCode. Called before any Qt application exists: the module makes its own.
bool RunWholeSendIfAsked(int argc, char** argv, int& exitCode);

struct WholeSend {
    Measured process;           // the child process, its peak included
    double okToMailSeconds = 0; // from the click on OK to the mail program's start
};

// The parent's side: one whole send of photos in a child of program self, in work, the dialog
// left open for dialogSeconds after the choice is made (the user reading it) before OK.
WholeSend MeasureWholeSend(const QString& self, const QStringList& photos, const QString& work,
                           double dialogSeconds);
