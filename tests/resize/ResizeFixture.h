#pragma once
// What the photo step's tests share: a dialog holding photo records, pictures on disk and what
// they read back as.

#include "options/AttachOptionsDlg.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

namespace resize_testing {

// A picture of width x height written by libvips; the extension names the format.
QString MakePicture(const QString& path, int width, int height);
QString MakeFile(const QString& path, const QByteArray& bytes);

// The picture's size as vipsheader reads it.
QSize PixelSize(const QString& path);
QByteArray Digest(const QString& path);

// An options dialog, not shown, with photo records whose target sizes the test sets.
struct Dialog {
    Dialog() : dlg({}, {}, &others, nullptr) {}
    void AddPhoto(const QString& path, int targetWidth, int targetHeight) {
        dlg.m_arrPhotos.push_back({path, 1, 0, 0, targetWidth, targetHeight});
    }
    QStringList others;
    CAttachOptionsDlg dlg;
};

} // namespace resize_testing
