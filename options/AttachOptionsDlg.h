#pragma once

#include "common/FileRecords.h"
#include "common/FullSizeFiles.h"
#include "platform/base/TempFolder.h"
#include "platform/ui/ResourceDialog.h"
#include "resources/ResourceIds.h"

#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class MessageSizePrediction;
struct PhotoCopy;
struct TrialCopy;
class QComboBox;
class QTreeWidget;

inline constexpr int kMaxPresets = 5;

// What DescribePhotoCopies takes for the target sizes the size planning wrote into the records.
inline constexpr int kPlannedSizes = -1;

// What CompressVideos answers when the videos are to go as they are (the user stopped, or no
// copy could be had).
inline constexpr int kCompressionStopped = -1;

// The attachment options dialog: lists the attachments, offers to shrink the photos and to
// compress the videos, and on OK prepares the copies and hands the mail on. It is also the hub
// the preparation steps work on: they read its records and options and fill its copy lists.
class CAttachOptionsDlg : public platform::ResourceDialog {
public:
    CAttachOptionsDlg(const QStringList& photoPaths, const QStringList& videoPaths,
                      const QStringList* pOtherPaths, QWidget* pParent);
    ~CAttachOptionsDlg() override;

    // Size planning for the selected preset: target size of each photo and the estimate.
    void PlanPhotoSizes();
    // The copies of the photos, in record order, as the send makes them: fitted into the box of
    // the offered preset, or at the records' target sizes for kPlannedSizes.
    std::vector<PhotoCopy> DescribePhotoCopies(int preset) const;
    // Text 1005 from the trials once they are in for the selected preset (the photos as they
    // will go), from the planning's pixel rule before and where no trial runs.
    void UpdatePhotoEstimate();

    // The steps of the send sequence (OnOK).
    void ResizePhotos();
    // With Remove location on and no resizing: each photo that carries a location goes as a
    // copy without it, the others as they are.
    void CopyPhotosWithoutLocation();
    // What goes for a photo sent at its own size: the photo, or with Remove location on and a
    // location in it, a copy of it without the location (one that cannot be made is named in
    // the full-size box, and the photo goes).
    QString PhotoAtItsSize(const PhotoFileInfo& record);
    // Whether any photo's metadata tells where it was taken.
    bool AnyPhotoHasLocation() const;
    int CompressVideos();
    void SendAttachments();
    // Whether a mail program can take the message; when none can, the user is told why.
    bool MailProgramReady();
    void KeepCopiesInOutbox();

    // Record builders, run once each by the constructor.
    void AddPhotoFiles(const QStringList& paths);
    void AddVideoFiles(const QStringList& paths);
    void AddOtherFiles(const QStringList& paths);

    // --- members, public so that the preparation steps and the tests can read them ---
    int m_bCompressVideos = 0;
    int m_bResizePhotos = 0;
    // Check box 1020: no photo goes with its location (GPS, place names) in its metadata; on by
    // default. A photo that goes at its own size then goes as a copy with only that removed.
    int m_bRemoveLocation = 1;
    int m_nPresetIndex = -1;
    QPointer<QComboBox> m_comboPresets;
    QPointer<QTreeWidget> m_listFiles;
    QString m_strEstimatedSize;
    QString m_strTotalSize;
    std::vector<PhotoFileInfo> m_arrPhotos;
    std::vector<VideoFileInfo> m_arrVideos;
    std::vector<OtherFileInfo> m_arrOthers;
    QStringList m_arrResizedPhotos;
    // What goes for each photo when none is shrunk: the photo, or a copy without its location.
    // Empty until CopyPhotosWithoutLocation has run.
    QStringList m_arrUnshrunkPhotos;
    QStringList m_arrCompressedVideos;
    const QStringList* m_pOtherPaths = nullptr;
    // The photos and videos going at their original size although the user chose otherwise,
    // and why: filled by the preparation steps, named in one box before the hand-off.
    FullSizeFiles m_arrFullSize;
    int64_t m_nTotalSize = 0;
    int64_t m_nEstimatedSize = 0;
    int64_t m_nPixelRuleEstimate = 0; // the planning's estimate from the pixels alone
    int m_nPresetWidths[kMaxPresets] = {};
    int m_nPresetHeights[kMaxPresets] = {};
    int m_nPresetCount = 0;
    bool m_bSetImageList = true;
    // Photos resized at once: 0 lets the photo step choose from the cores and the photos'
    // sizes; 1 resizes one photo after another on the calling thread.
    int m_nResizeWorkers = 0;

    // This call's private folder: every copy the call writes gets its path here, and only
    // paths handed out by it are ever deleted.
    platform::CallTempFolder m_tempFolder;

    // Text 1021: the whole message as the mail service will count it, for the choices made.
    QString m_strMessageSize;
    int64_t m_nMessageSize = 0;       // its bytes, encoded; valid when m_bMessageSizeKnown
    bool m_bMessageSizeKnown = false; // false while trials it needs are still at work
    int64_t m_nMailSizeLimit = 0;     // read when the dialog opens; 0: no limit
    // The trials behind it; made when the dialog opens, ended before anything is prepared.
    std::unique_ptr<MessageSizePrediction> m_pSizePrediction;
    // The copies the trials wrote for the choice the user sent with, by photo (one with no path
    // where none was written): the photo step takes each that still serves, and the rest are
    // deleted.
    std::vector<TrialCopy> m_trialCopies;

    // Starts the trials, and shows the message size for the present choices.
    void StartSizePrediction();
    // Has the trials make the copies of the preset and location choice now made.
    void ChooseTrialCopies();
    // Ends the trials, keeping what they made for the present choice in m_trialCopies.
    void EndSizePrediction();
    // Deletes the trials' copies the photo step did not take.
    void DeleteTrialCopies();
    void UpdateMessageSize();
    // What photo i will weigh in the mail with the selected preset, as its trial predicts it:
    // its copy, or itself when no copy can be made or the copy gives way to it. Empty while
    // its trial is at work or when none runs.
    std::optional<int64_t> PredictedPhotoBytes(std::size_t i) const;

protected:
    std::span<const resource_ids::ControlId> RequiredControls() const override {
        return resource_ids::kAttachOptionsControls;
    }
    void DoDataExchange(bool bSaveAndValidate) override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void MakeRoomForCopies();
    void OnResizeClicked();
    void OnCompressClicked();
    void OnPresetSelChange();
    void OnRemoveLocationClicked();
    void FillFileList();
    void FillPresetCombo();
    // The choices of the last send (the defaults before the first), as far as these
    // attachments offer them; and keeping the choices made for the next send.
    void ApplyRememberedChoices();
    void KeepChoices();
    int GetFileIconIndex(const QString& fileName);

private:
    bool m_bSendStarted = false; // OnOK has begun: it runs once, even when re-entered
};
