#pragma once

#include "common/FullSizeFiles.h"
#include "platform/ui/ResourceDialog.h"
#include "resources/ResourceIds.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <memory>

class CAviCompWnd;
class QAbstractButton;
class QLabel;
class QProgressBar;

namespace platform {
class CallTempFolder;
}

// End code of a stopped batch: the stop button's number.
inline constexpr int kBatchStopped = IDC_PROGRESS_STOP;
inline constexpr int kBatchDone = 1;

inline constexpr int kStartTimer = 10;
inline constexpr int kStartDelayMs = 500;
inline constexpr int kProgressTimer = 9;
inline constexpr int kProgressIntervalMs = 1000;

// Compresses a batch of videos (AVI, and MP4, MOV, MKV, WebM, 3GP) one after another into their
// planned targets, with a bar and a percentage for the whole batch and a stop button. A DivX
// video, or one whose compression cannot start (its compressors missing among them), is passed
// through: its target entry becomes its source.
class CCompressProgressDlg : public platform::ResourceDialog {
public:
    // tempFolder owns the call's copies: a stop deletes those of them the batch has reached.
    CCompressProgressDlg(QWidget* pParent, platform::CallTempFolder* tempFolder);
    ~CCompressProgressDlg() override;

    bool SetFileLists(QStringList* pSources, QStringList* pTargets);

    // Where a video that goes as its source, not by the user's stop, is noted with the reason.
    void SetFullSizeList(FullSizeFiles* pFullSize) { m_pFullSize = pFullSize; }

    // Whether the batch ended by the user's stop (the button, Esc, the close box).
    bool StoppedByUser() const { return m_bStoppedByUser; }

    // Whether the video's codec is DivX (a FourCC with "DX50" or "DIV" in it).
    static bool IsDivXVideo(const QString& path);
    // Binds the compressors for the kind of the source: Cinepak and GSM 6.10 for an AVI file,
    // H.264 and AAC for the other containers. False when they cannot be had.
    bool SelectCompressorsFor(const QString& source);

protected:
    std::span<const resource_ids::ControlId> RequiredControls() const override {
        return resource_ids::kCompressProgressControls;
    }
    void DoDataExchange(bool bSaveAndValidate) override;
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy() override;
    void OnTimer(int id) override;
    bool OnMessage(int message, quintptr wParam, qintptr lParam) override;

    void StartBatch();
    virtual void StartFile(QString source, QString target);
    void UpdateProgress();
    void OnAviCompComplete();
    void OnStop();

    // The worker's two ends of a file: a finished copy is kept only when it is smaller than its
    // source; an aborted one is deleted. Either way the source goes when the copy does not.
    void OnAviCompFinished();
    void OnAviCompAborted();

private:
    // The current file goes to the mail as its source, for the reason given; its copy is
    // deleted.
    void SendSourceInstead(int reasonId);
    void NoteFullSize(const QString& source, int reasonId);
    void SetBarPosition(int position);
    void ShowPercentFromBar();
    void ShowTimeLeft();
    void ShowFileText(const QString& text);
    int FileCount() const;

    QPointer<QProgressBar> m_ctlProgress;
    QPointer<QLabel> m_ctlPercent;
    QPointer<QLabel> m_ctlFileText;
    QPointer<QLabel> m_ctlTimeLeft;
    QPointer<QAbstractButton> m_btnStop;
    int m_nRange = 0;
    int m_nCurFile = 0;
    std::unique_ptr<CAviCompWnd> m_pCompWnd;
    QStringList* m_pSrcFiles = nullptr;
    QStringList* m_pDstFiles = nullptr;
    platform::CallTempFolder* m_pTempFolder;
    FullSizeFiles* m_pFullSize = nullptr;
    bool m_bStoppedByUser = false;
    QElapsedTimer m_batchClock; // from the batch's start: the time left follows the pace so far
};
