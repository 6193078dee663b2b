// The worker window: paths, position and duration, the graph's notification, and its end.
#include "video/AviCompWnd.h"

#include "common/AttachmentKinds.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/PathText.h"
#include "platform/base/PrivateMessage.h"
#include "video/AviCompMessages.h"

using namespace platform::media;

CAviCompWnd::CAviCompWnd(QWidget* pParent) : QWidget(pParent), m_pParent(pParent) {
    setObjectName(QStringLiteral("AVICompWnd"));
    setGeometry(0, 0, 0, 0);
    hide(); // stays hidden when the parent is shown
}

CAviCompWnd::~CAviCompWnd() {
    if (m_bRunning)
        StopCompression();
    m_pSeeking.reset();
    m_pEvents.reset();
    if (m_pGraph) {
        RemoveAllFilters();
        m_pGraph.reset();
    }
    m_pMux.reset();
    m_pSplitter.reset();
    m_pSource.reset();
    m_pFileWriter.reset();
    m_pAudioCompressor.reset();
    m_pVideoCompressor.reset();
}

namespace {

// A usable path ends in "avi", any case; no dot is required before it.
bool IsAviPath(const QString& path) {
    return !path.isEmpty() && path.right(3).compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0;
}

// Today's movie files are read too, and written as MP4.
bool IsMp4Path(const QString& path) {
    return path.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive);
}

} // namespace

int CAviCompWnd::SetSourceFile(QString path) {
    if (!IsAviPath(path) && !IsMp4CopyVideo(path)) {
        qCInfo(platform::LogMedia) << "worker refused" << platform::FileNameOf(path)
                                   << ": its name ends in no video type it compresses";
        return 0;
    }
    // File names on this system differ by case, so only the same bytes are the same file.
    if (path != m_strSourceFile) {
        m_strSourceFile = path;
        m_bSourceChanged = true;
    }
    return 1;
}

int CAviCompWnd::SetTargetFile(QString path) {
    if (!IsAviPath(path) && !IsMp4Path(path))
        return 0;
    if (path != m_strTargetFile) {
        m_strTargetFile = path;
        m_bTargetChanged = true;
    }
    return 1;
}

qint64 CAviCompWnd::GetCurrentPosition() {
    if (!m_pSeeking)
        return -1;
    int64_t position = 0;
    if (!m_pSeeking->GetCurrentPosition(&position))
        return -1;
    return position;
}

qint64 CAviCompWnd::GetDuration() {
    return m_llDuration != 0 ? m_llDuration : -1;
}

int CAviCompWnd::OnGraphNotify(quintptr, qintptr) {
    if (!m_pEvents)
        return 0;
    long code = 0;
    for (;;) {
        qintptr param1 = 0;
        qintptr param2 = 0;
        if (!m_pEvents->GetEvent(&code, &param1, &param2, 0))
            return 0;
        m_pEvents->FreeEventParams(code, param1, param2);
        if (code == EC_COMPLETE || code == EC_USERABORT || code == EC_ERRORABORT)
            break;
    }
    StopCompression();
    platform::PostPrivateMessage(m_pParent,
                                 code == EC_COMPLETE ? WM_AVICOMP_COMPLETE : WM_AVICOMP_ABORTED);
    return 0;
}

bool CAviCompWnd::event(QEvent* event) {
    if (auto* message = dynamic_cast<platform::PrivateMessageEvent*>(event);
        message && message->Message() == WM_AVICOMP_NOTIFY) {
        OnGraphNotify(message->WParam(), message->LParam());
        return true;
    }
    return QWidget::event(event);
}
