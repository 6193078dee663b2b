#pragma once

#include <QString>

class QWidget;

// Whether the file at path can go into the mail. When it cannot (it is gone, it is a folder, a
// pipe or a device, or it may not be read), a message box owned by pOwner (none: no owner) names
// it, and the answer is false. Nothing is opened.
bool CheckAttachable(const QString& path, QWidget* pOwner);
