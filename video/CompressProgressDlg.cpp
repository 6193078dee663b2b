#include "video/CompressProgressDlg.h"
#include "video/MovieCompressors.h"

#include "common/AttachmentKinds.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/FileStatus.h"
#include "platform/base/PathText.h"
#include "platform/base/TempFolder.h"
#include "platform/ui/ResourceContext.h"
#include "video/AviCompMessages.h"
#include "video/AviCompWnd.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <algorithm>

namespace {

constexpr double kCompressorDefaultQuality = -1.0;
constexpr int kFinishPauseMs = 500;
// The time left is guessed only once the pace is known: after a few seconds and a little work.
constexpr qint64 kLeastElapsedMs = 3000;
constexpr double kLeastDone = 0.01;

} // namespace

CCompressProgressDlg::CCompressProgressDlg(QWidget* pParent, platform::CallTempFolder* tempFolder)
    : platform::ResourceDialog(IDD_COMPRESS_PROGRESS, pParent), m_pTempFolder(tempFolder) {}

CCompressProgressDlg::~CCompressProgressDlg() = default;

// Keeps the pointers, not copies: both lists must outlive the batch, and entries of pTargets are
// changed in place. One index serves both, so they must be equally long. Each file gets 100 steps
// of the bar: three files give a range of 300.
bool CCompressProgressDlg::SetFileLists(QStringList* pSources, QStringList* pTargets) {
    if (!pSources || !pTargets)
        return false;
    m_pSrcFiles = pSources;
    m_pDstFiles = pTargets;
    m_nRange = static_cast<int>(pSources->size()) * 100;
    return true;
}

int CCompressProgressDlg::FileCount() const {
    return m_pSrcFiles ? static_cast<int>(m_pSrcFiles->size()) : 0;
}

void CCompressProgressDlg::DoDataExchange(bool bSave) {
    DDX_Control(bSave, IDC_PROGRESS_BAR, m_ctlProgress);
    DDX_Control(bSave, IDC_PROGRESS_FILE, m_ctlFileText);
    DDX_Control(bSave, IDC_PROGRESS_PERCENT, m_ctlPercent);
    DDX_Control(bSave, IDC_PROGRESS_TIME_LEFT, m_ctlTimeLeft);
    DDX_Control(bSave, IDC_PROGRESS_STOP, m_btnStop);
}

bool CCompressProgressDlg::OnInitDialog() {
    OnClicked(IDC_PROGRESS_STOP, [this] { OnStop(); });
    platform::ResourceDialog::OnInitDialog();
    m_ctlProgress->setRange(0, m_nRange);
    m_ctlProgress->setValue(0);
    ShowFileText(platform::LoadResString(IDS_PROGRESS_WAITING));
    m_ctlPercent->setText(QStringLiteral("0%"));
    m_pCompWnd = std::make_unique<CAviCompWnd>(GetWindow());
    SetTimer(kStartTimer, kStartDelayMs);
    return true;
}

// Each timer is killed as it fires, which makes it one-shot: the batch can't start twice, and
// polling goes on only because UpdateProgress sets its timer again.
void CCompressProgressDlg::OnTimer(int id) {
    if (id == kProgressTimer) {
        KillTimer(kProgressTimer);
        UpdateProgress();
    } else if (id == kStartTimer) {
        KillTimer(kStartTimer);
        StartBatch();
    }
}

bool CCompressProgressDlg::OnMessage(int message, quintptr, qintptr) {
    if (message == WM_AVICOMP_COMPLETE) {
        OnAviCompFinished();
        return true;
    }
    if (message == WM_AVICOMP_ABORTED) {
        OnAviCompAborted();
        return true;
    }
    return false;
}

void CCompressProgressDlg::StartBatch() {
    if (!m_pCompWnd || FileCount() == 0) {
        EndDialog(kBatchStopped);
        return;
    }
    m_batchClock.start();
    // Each file binds the compressors of its own kind as it starts: a missing one stops only the
    // files that need it, and they go as they are, named.
    StartFile(m_pSrcFiles->at(m_nCurFile), m_pDstFiles->at(m_nCurFile));
}

void CCompressProgressDlg::StartFile(QString source, QString target) {
    const QString name = platform::FileNameOf(source);
    ShowFileText(platform::FormatResString(IDS_PROGRESS_FILE, m_nCurFile + 1, FileCount(), name));
    m_pCompWnd->SetSourceFile(source);
    m_pCompWnd->SetTargetFile(target);
    const bool divx = IsDivXVideo(source);
    const bool started = !divx && SelectCompressorsFor(source) && m_pCompWnd->StartCompression();
    if (!started) {
        // Sent as it is: the mail takes the source in place of a copy. A DivX video is compressed
        // already; any other is named.
        qCInfo(platform::LogMedia) << "sent as it is:" << name << ": not transcoded";
        if (!divx)
            NoteFullSize(source,
                         ReasonForUnfinishedCopy(target, source, IDS_FULL_SIZE_NOT_COMPRESSED));
        (*m_pDstFiles)[m_nCurFile] = source;
        OnAviCompComplete();
    }
    if (!HasEnded())
        SetTimer(kProgressTimer, kProgressIntervalMs);
}

bool CCompressProgressDlg::SelectCompressorsFor(const QString& source) {
    const bool movie = IsMp4CopyVideo(source);
    const char* video = movie ? kMovieVideoCompressor : kAviVideoCompressor;
    const char* audio = movie ? kMovieAudioCompressor : kAviAudioCompressor;
    if (m_pCompWnd->SelectVideoCompressor(QLatin1String(video), kCompressorDefaultQuality) &&
        m_pCompWnd->SelectAudioCompressor(QLatin1String(audio)))
        return true;
    qCInfo(platform::LogMedia) << "no compressor" << video << "or" << audio << "for" << source
                               << ": it goes as it is";
    return false;
}

void CCompressProgressDlg::ShowFileText(const QString& text) {
    // A name too long for the line is shortened in its middle; the whole text stays in the
    // tooltip and is what a screen reader reads.
    const QFontMetrics metrics(m_ctlFileText->font());
    const int width = m_ctlFileText->contentsRect().width();
    const bool laidOut = GetWindow()->isVisible() && width > 0;
    m_ctlFileText->setText(laidOut ? metrics.elidedText(text, Qt::ElideMiddle, width) : text);
    m_ctlFileText->setToolTip(text);
    m_ctlFileText->setAccessibleName(text);
}

void CCompressProgressDlg::ShowTimeLeft() {
    if (!m_ctlTimeLeft || !m_batchClock.isValid() || m_nRange == 0)
        return;
    const double done = static_cast<double>(m_ctlProgress->value()) / m_nRange;
    const qint64 elapsedMs = m_batchClock.elapsed();
    if (done < kLeastDone || done >= 1.0 || elapsedMs < kLeastElapsedMs) {
        m_ctlTimeLeft->clear();
        return;
    }
    const auto leftSeconds = static_cast<int>(elapsedMs * (1.0 - done) / done / 1000.0);
    if (leftSeconds >= 90)
        m_ctlTimeLeft->setText(
            platform::FormatResString(IDS_PROGRESS_MINUTES_LEFT, (leftSeconds + 30) / 60));
    else // in steps of five seconds, never "0 s" while work is left
        m_ctlTimeLeft->setText(
            platform::FormatResString(IDS_PROGRESS_SECONDS_LEFT, (leftSeconds / 5 + 1) * 5));
}

void CCompressProgressDlg::SetBarPosition(int position) {
    // The bar holds a position beyond its range at the range's end.
    m_ctlProgress->setValue(std::clamp(position, 0, m_nRange));
}

// Shows the share of the whole batch, not of one file: halfway through the second of three files
// the bar is at 150 of 300, which gives 50%. An empty range would divide by zero.
void CCompressProgressDlg::ShowPercentFromBar() {
    if (m_nRange == 0)
        return;
    const int position = m_ctlProgress->value();
    m_ctlPercent->setText(platform::FormatText(QStringLiteral("%d%%"), position * 100 / m_nRange));
}

void CCompressProgressDlg::UpdateProgress() {
    const int64_t position = m_pCompWnd ? m_pCompWnd->GetCurrentPosition() : -1;
    const int64_t duration = m_pCompWnd ? m_pCompWnd->GetDuration() : -1;
    if (position > 0 && duration > 0) {
        const auto fraction = static_cast<int32_t>((position * 100) / duration);
        SetBarPosition(m_nCurFile * 100 + fraction);
        ShowPercentFromBar();
    }
    ShowTimeLeft();
    SetTimer(kProgressTimer, kProgressIntervalMs);
}

void CCompressProgressDlg::NoteFullSize(const QString& source, int reasonId) {
    // One that is gone or no longer a file is not sent at all; the hand-off names it.
    if (platform::QueryAttachable(source) != platform::FileStatus::Readable)
        return;
    qCInfo(platform::LogMedia) << "video goes as it is:"
                               << platform::FormatResString(reasonId, source);
    if (m_pFullSize)
        m_pFullSize->push_back({source, reasonId});
}

void CCompressProgressDlg::SendSourceInstead(int reasonId) {
    const QString source = m_pSrcFiles->at(m_nCurFile);
    // Copied out before the entry is overwritten; read afterwards, it would be the source path
    // that goes to DeleteCopy.
    const QString copy = m_pDstFiles->at(m_nCurFile);
    NoteFullSize(source, reasonId);
    (*m_pDstFiles)[m_nCurFile] = source;
    if (m_pTempFolder)
        m_pTempFolder->DeleteCopy(copy, *m_pSrcFiles);
}

void CCompressProgressDlg::OnAviCompFinished() {
    // The user asked for a smaller message: a copy that did not shrink goes unused.
    const QString source = m_pSrcFiles->at(m_nCurFile);
    const QString copy = m_pDstFiles->at(m_nCurFile);
    const int64_t copySize = platform::RegularFileSize(copy);
    const int64_t sourceSize = platform::RegularFileSize(source);
    const bool givesWay = CopyGivesWayToSource(copySize, sourceSize);
    if (copySize < 0 || givesWay)
        qCInfo(platform::LogMedia)
            << "sent as it is:" << platform::FileNameOf(source) << ": its copy of" << copySize
            << "bytes is not smaller than its source of" << sourceSize << "bytes";
    if (copySize < 0)
        SendSourceInstead(ReasonForUnfinishedCopy(copy, source, IDS_FULL_SIZE_WRITE_FAILED));
    else if (givesWay)
        SendSourceInstead(IDS_FULL_SIZE_LARGER);
    OnAviCompComplete();
}

void CCompressProgressDlg::OnAviCompAborted() {
    // A file the engine gave up on goes as it is; the batch goes on with the next one.
    qCInfo(platform::LogMedia) << "sent as it is:"
                               << platform::FileNameOf(m_pSrcFiles->at(m_nCurFile))
                               << ": its transcoding failed";
    if (m_pCompWnd)
        m_pCompWnd->StopCompression();
    // Judged before the copy goes: a full disk is still full.
    SendSourceInstead(ReasonForUnfinishedCopy(
        m_pDstFiles->at(m_nCurFile), m_pSrcFiles->at(m_nCurFile), IDS_FULL_SIZE_NOT_COMPRESSED));
    OnAviCompComplete();
}

void CCompressProgressDlg::OnAviCompComplete() {
    KillTimer(kProgressTimer);
    SetBarPosition((m_nCurFile + 1) * 100);
    ShowPercentFromBar();
    ShowTimeLeft();
    ++m_nCurFile;
    if (m_nCurFile >= FileCount()) {
        // The full bar stays in view for a moment before the dialog goes.
        QThread::msleep(kFinishPauseMs);
        EndDialog(kBatchDone);
        return;
    }
    StartFile(m_pSrcFiles->at(m_nCurFile), m_pDstFiles->at(m_nCurFile));
}

void CCompressProgressDlg::OnCancel() {
    if (HasEnded())
        return;
    qCInfo(platform::LogMedia) << "batch stopped by the user: every video goes as it is";
    // The worker lets go of the current copy before any copy is deleted.
    m_bStoppedByUser = true;
    if (m_pCompWnd)
        m_pCompWnd->StopCompression();
    // Every video that was still to get a copy now goes at its original size: the user learns
    // which. One passed through already (DivX, or named with its own reason) is not named again.
    for (int i = 0; i < FileCount(); ++i) {
        if (m_pDstFiles->at(i) != m_pSrcFiles->at(i))
            NoteFullSize(m_pSrcFiles->at(i), IDS_FULL_SIZE_STOPPED);
    }
    const int last = std::min(m_nCurFile, FileCount() - 1);
    for (int i = 0; i <= last && m_pTempFolder; ++i)
        m_pTempFolder->DeleteCopy(m_pDstFiles->at(i), *m_pSrcFiles);
    EndDialog(kBatchStopped);
}

void CCompressProgressDlg::OnStop() {
    OnCancel();
}

// Destroying the worker runs its destructor, which calls StopCompression if a file is still
// running; m_pCompWnd is null from here on, so a later UpdateProgress or OnCancel finds no worker.
void CCompressProgressDlg::OnDestroy() {
    // Stops a transcoding that still runs.
    m_pCompWnd.reset();
}
