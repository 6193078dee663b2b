// The video step of the send sequence: one planned copy per video, compressed under the
// progress dialog.
#include "common/AttachmentKinds.h"
#include "options/AttachOptionsDlg.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "video/CompressProgressDlg.h"

#include <cstring>

int CAttachOptionsDlg::CompressVideos() {
    if (m_arrVideos.empty())
        return 0;
    QStringList sources;
    QStringList planned;
    for (const VideoFileInfo& video : m_arrVideos) {
        sources.append(video.strPath);
        planned.append(m_tempFolder.NewCopyPath(VideoCopyFileName(video.strPath)));
    }
    // Without a safe place for every copy nothing is compressed: the videos go as they are, and
    // the user is told why.
    if (planned.contains(QString())) {
        const int reason = ReasonForNoCopyPath(m_tempFolder.LastError());
        qCInfo(platform::LogMedia) << "videos sent as they are: no safe place for their copies:"
                                   << std::strerror(m_tempFolder.LastError());
        for (const QString& target : std::as_const(planned))
            m_tempFolder.DeleteCopy(target, sources);
        for (const QString& source : std::as_const(sources))
            m_arrFullSize.push_back({source, reason});
        return kCompressionStopped;
    }
    // The progress dialog writes into the list: a passed-through video's entry becomes its
    // source.
    m_arrCompressedVideos = planned;

    int result = 0;
    {
        CCompressProgressDlg progress(GetWindow(), &m_tempFolder);
        progress.SetFullSizeList(&m_arrFullSize);
        if (progress.SetFileLists(&sources, &m_arrCompressedVideos)) {
            const int end = progress.DoModal();
            // A dialog that could not even be made wrote nothing: send the videos as they are.
            result = (end == kBatchStopped || end == -1) ? kCompressionStopped : 0;
            // Only the user's own stop is the user's choice; a batch that could not run is named.
            if (result == kCompressionStopped && !progress.StoppedByUser()) {
                qCInfo(platform::LogMedia) << "videos go as they are, the batch could not run";
                for (const QString& source : std::as_const(sources))
                    m_arrFullSize.push_back({source, IDS_FULL_SIZE_NOT_COMPRESSED});
            }
        }
    }
    for (qsizetype i = 0; i < planned.size(); ++i) {
        // A passed-through video leaves its reserved copy unused; a stopped batch sends every
        // source, so none of its copies, written or only reserved, may outlive the call.
        if (result == kCompressionStopped || m_arrCompressedVideos[i] != planned[i])
            m_tempFolder.DeleteCopy(planned[i], sources);
    }
    return result;
}
