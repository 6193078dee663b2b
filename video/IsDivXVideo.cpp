/*
 * Reads a video's format through ZQMediaBasic and looks for the DivX marks in its FourCC; the
 * media is unloaded before the test, which needs only the local format structure.
 */
#include "photo/PhotoLibrary.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "video/CompressProgressDlg.h"

#include <QString>
#include <iterator>

bool CCompressProgressDlg::IsDivXVideo(const QString& path) {
    ZQMediaBasic media;
    tagZQVIDEOFORMAT video{};
    tagZQWAVEFORMAT audio{};
    media.Load(LibraryPath(path));
    media.GetInfo(&video, &audio);
    media.UnLoad();
    // The array may be full with no terminating zero, so the count also stops at its size.
    qsizetype length = 0;
    while (length < qsizetype(std::size(video.szFourCC)) && video.szFourCC[length])
        ++length;
    const QString fourCC = QString::fromUtf16(video.szFourCC, length);
    const bool divX =
        fourCC.contains(QLatin1String("DX50")) || fourCC.contains(QLatin1String("DIV"));
    if (divX)
        qCInfo(platform::LogMedia) << "DivX video" << platform::FileNameOf(path) << "with FourCC"
                                   << fourCC << ": passed through, never transcoded";
    return divX;
}
