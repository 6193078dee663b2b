/*
 * Runs the options dialog from its records to the user's choices. The constructor builds the
 * photo, video and other records and their total size. OnInitDialog fills the list and the
 * presets, applies the remembered choices and plans the photo sizes, then either sends at once or
 * starts the trials that predict the message size. The handlers of the check boxes and the preset
 * box read the controls into the members first, then refresh what depends on them. Trials write
 * real files, so cancelling and destroying the dialog both end them before deleting their copies.
 */
#include "options/AttachOptionsDlg.h"

#include "common/AttachmentKinds.h"
#include "common/FormatFileSize.h"
#include "options/MessageSizePrediction.h"
#include "options/RememberedChoices.h"
#include "photo/PhotoLibrary.h"
#include "platform/base/FileStatus.h"
#include "platform/base/PathText.h"
#include "platform/ui/FileIcons.h"
#include "platform/ui/ResourceContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLayout>
#include <QSizeGrip>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

namespace {

constexpr char kVideoLabelSuffix[] = " (avi)";
constexpr char kPresetFormat[] = "%d X %d";

// What the video option compresses: " (avi)" when the videos are AVI files alone, otherwise
// each kind of video in the selection, in the order they first appear.
QString VideoLabelSuffix(const std::vector<VideoFileInfo>& videos) {
    QStringList kinds;
    bool movies = false;
    for (const VideoFileInfo& video : videos) {
        movies = movies || IsMp4CopyVideo(video.strPath);
        // Dot and case are dropped, so A.MP4 and b.mp4 count as one kind: A.MP4, c.avi and b.mp4
        // give " (mp4, avi)" once IsMp4CopyVideo accepts one of them.
        const QString kind = platform::ExtensionOf(video.strPath).mid(1).toLower();
        if (!kinds.contains(kind))
            kinds.append(kind);
    }
    if (!movies)
        return QLatin1String(kVideoLabelSuffix);
    return QLatin1String(" (") + kinds.join(QLatin1String(", ")) + u')';
}

// A record keeps 32 bits of a photo's or other file's size; its row shows the whole size when
// the file still has the size the record was made from.
int64_t RowSize(const QString& path, int32_t nSize) {
    // A file of 5368709120 bytes is recorded as 1073741824, its low 32 bits. Cutting the present
    // size the same way gives the same number, so the row shows the full 5 GB. A file that changed
    // or cannot be sized falls back to the record.
    const int64_t nFullSize = platform::RegularFileSize(path);
    if (nFullSize >= 0 && static_cast<int32_t>(static_cast<uint32_t>(nFullSize)) == nSize)
        return nFullSize;
    return nSize;
}

QString RowText(const QString& path, int64_t nSize) {
    QString size;
    FormatFileSize(nSize, size);
    return platform::ReadableName(platform::FileNameOf(path)) + u'(' + size + u')';
}

} // namespace

// pOtherPaths may be null, which counts as no other files. Otherwise the pointer itself is kept
// and SendAttachments reads through it, so the caller's list must outlive the dialog.
CAttachOptionsDlg::CAttachOptionsDlg(const QStringList& photoPaths, const QStringList& videoPaths,
                                     const QStringList* pOtherPaths, QWidget* pParent)
    : platform::ResourceDialog(IDD_ATTACH_OPTIONS, pParent) {
    m_strEstimatedSize = platform::LoadResString(IDS_ESTIMATED_SIZE);
    m_strTotalSize = platform::LoadResString(IDS_TOTAL_SIZE);
    // The three record builders add to this sum, so it is zeroed before them and turned into text
    // only after the last.
    m_nTotalSize = 0;
    AddPhotoFiles(photoPaths);
    AddVideoFiles(videoPaths);
    AddOtherFiles(pOtherPaths ? *pOtherPaths : QStringList());
    m_pOtherPaths = pOtherPaths;
    QString total;
    FormatFileSize(m_nTotalSize, total);
    m_strTotalSize += total;
    m_nEstimatedSize = 0;
}

CAttachOptionsDlg::~CAttachOptionsDlg() {
    // Nothing the trials wrote outlives the dialog, whether the send took it or not.
    EndSizePrediction();
    // After a cancel both calls run a second time here, so each must bear being repeated.
    DeleteTrialCopies();
}

// With bSave the controls go into the members, without it the members go into the controls. A
// handler that skipped the reading pass would have its next UpdateData(false) put the old values
// back over the user's click.
void CAttachOptionsDlg::DoDataExchange(bool bSave) {
    DDX_Check(bSave, IDC_COMPRESS_VIDEOS, m_bCompressVideos);
    DDX_Check(bSave, IDC_RESIZE_PHOTOS, m_bResizePhotos);
    DDX_Check(bSave, IDC_REMOVE_LOCATION, m_bRemoveLocation);
    DDX_CBIndex(bSave, IDC_PRESETS, m_nPresetIndex);
    DDX_Control(bSave, IDC_PRESETS, m_comboPresets);
    DDX_Text(bSave, IDC_ESTIMATED_SIZE, m_strEstimatedSize);
    DDX_Text(bSave, IDC_TOTAL_SIZE, m_strTotalSize);
    DDX_Control(bSave, IDC_FILE_LIST, m_listFiles);
}

bool CAttachOptionsDlg::OnInitDialog() {
    OnClicked(IDC_RESIZE_PHOTOS, [this] { OnResizeClicked(); });
    OnSelChange(IDC_PRESETS, [this] { OnPresetSelChange(); });
    OnClicked(IDC_COMPRESS_VIDEOS, [this] { OnCompressClicked(); });
    OnClicked(IDC_REMOVE_LOCATION, [this] { OnRemoveLocationClicked(); });
    // The list and the preset box are used through their member pointers soon after this call, so
    // the base class must have bound them by the time it returns.
    platform::ResourceDialog::OnInitDialog();

    // The record builders skip paths where nothing exists, so all three lists can be empty even
    // though the caller passed files.
    if (m_arrPhotos.empty() && m_arrVideos.empty() && m_arrOthers.empty()) {
        EndDialog(platform::IDCANCEL);
        return false;
    }
    auto* compress = GetItem<QAbstractButton>(IDC_COMPRESS_VIDEOS);
    compress->setText(compress->text() + VideoLabelSuffix(m_arrVideos));

    if (auto* grip = GetWindow()->findChild<QSizeGrip*>())
        grip->setAccessibleName(platform::LoadResString(IDS_SIZE_GRIP));
    // The order matters: FillPresetCombo ends by reading the controls into the members, which
    // would wipe remembered choices applied earlier. The planning then needs the preset those
    // choices select, and UpdateData(false) shows the outcome.
    FillFileList();
    FillPresetCombo();
    ApplyRememberedChoices();
    PlanPhotoSizes();
    UpdateData(false);

    EnableItem(IDC_PRESETS, false);
    EnableItem(IDC_ESTIMATED_SIZE, false);
    // The choice is the user's wherever a photo carries a location, shrunk or not.
    const bool location = AnyPhotoHasLocation();
    EnableItem(IDC_REMOVE_LOCATION, location);
    if (m_arrPhotos.empty())
        EnableItem(IDC_RESIZE_PHOTOS, false);
    if (m_arrVideos.empty())
        EnableItem(IDC_COMPRESS_VIDEOS, false);
    if (m_arrPhotos.empty() && m_arrVideos.empty())
        EnableItem(IDC_OPTIONS_AREA, false);
    if (m_bResizePhotos) {
        EnableItem(IDC_PRESETS, true);
        EnableItem(IDC_ESTIMATED_SIZE, true);
    }

    // Nothing to choose: the mail goes at once, without the dialog ever showing.
    if (m_nPresetCount == 0 && m_arrVideos.empty() && !location) {
        // Other files alone get here, and so do photos without a location that are too small for
        // the first preset. No trial has been started yet, so nothing is predicted for a dialog
        // nobody sees.
        OnOK();
        return true;
    }
    StartSizePrediction();
    UpdateMessageSize();
    return true;
}

bool CAttachOptionsDlg::AnyPhotoHasLocation() const {
    return std::any_of(m_arrPhotos.begin(), m_arrPhotos.end(),
                       [](const PhotoFileInfo& photo) { return photo.bHasLocation; });
}

void CAttachOptionsDlg::FillFileList() {
    // Lay the window out first, so the list has the width it will be shown with.
    if (QLayout* layout = GetWindow()->layout())
        layout->activate();
    const int listWidth = m_listFiles->width();
    m_listFiles->setColumnCount(1);
    m_listFiles->setHeaderHidden(true);
    // A screen reader still finds the hidden header: it says what the list holds, not "1".
    m_listFiles->setHeaderLabels({m_listFiles->accessibleName()});
    const int scrollBarWidth = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // A list 400 wide with a scroll bar of 16 gives a column of 380. As the only column is also
    // the last, the stretching below then fits it to the view.
    m_listFiles->setColumnWidth(0, static_cast<int16_t>(listWidth - scrollBarWidth - 4));
    m_listFiles->header()->setStretchLastSection(true);

    // All rows go in at once: hundreds of attachments stay one layout pass.
    QList<QTreeWidgetItem*> rows;
    rows.reserve(
        static_cast<qsizetype>(m_arrPhotos.size() + m_arrVideos.size() + m_arrOthers.size()));
    auto addRow = [&](const QString& path, int64_t nSize) {
        auto* row = new QTreeWidgetItem(QStringList{RowText(path, nSize)});
        const int icon = GetFileIconIndex(platform::FileNameOf(path));
        row->setIcon(0, platform::FileIconList::System().Icon(icon));
        // The row's text holds just the file name, so the tooltip is what tells apart files of the
        // same name from different folders.
        row->setToolTip(0, path);
        rows.append(row);
    };
    for (const PhotoFileInfo& photo : m_arrPhotos)
        addRow(photo.strPath, RowSize(photo.strPath, photo.nSize));
    // Video records keep the size in 64 bits, so unlike the other two kinds they need no RowSize.
    for (const VideoFileInfo& video : m_arrVideos)
        addRow(video.strPath, video.nSize);
    for (const OtherFileInfo& other : m_arrOthers)
        addRow(other.strPath, RowSize(other.strPath, other.nSize));
    // The tree takes ownership of the rows here; until then nothing else would delete them.
    m_listFiles->addTopLevelItems(rows);
}

int CAttachOptionsDlg::GetFileIconIndex(const QString& fileName) {
    // The icon size is set once, at the first row, and the flag then turns this off.
    if (m_bSetImageList) {
        const int small = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
        m_listFiles->setIconSize(QSize(small, small));
        m_bSetImageList = false;
    }
    return platform::FileIconList::System().IconIndexFor(fileName);
}

void CAttachOptionsDlg::FillPresetCombo() {
    int largestWidth = 0;
    int largestHeight = 0;
    for (const PhotoFileInfo& photo : m_arrPhotos) {
        // Width and height are maximised separately: photos of 4000 x 3000 and 3000 x 4000 give a
        // box of 4000 x 4000, which neither fills. A photo that could not be read counts as 0 x 0.
        largestWidth = std::max(largestWidth, photo.nWidth);
        largestHeight = std::max(largestHeight, photo.nHeight);
    }
    m_nPresetCount = 0;
    for (int i = 0; i < kMaxPresets; ++i) {
        // The first preset too large on either side ends the list, so the table has to run from
        // small to large. It also keeps row i of the combo box equal to index i of the member
        // arrays.
        if (g_nPresetWidths[i] > largestWidth || g_nPresetHeights[i] > largestHeight)
            break;
        m_nPresetWidths[m_nPresetCount] = g_nPresetWidths[i];
        m_nPresetHeights[m_nPresetCount] = g_nPresetHeights[i];
        ++m_nPresetCount;
        m_comboPresets->addItem(platform::FormatText(QLatin1String(kPresetFormat),
                                                     g_nPresetWidths[i], g_nPresetHeights[i]));
    }
    if (m_nPresetCount == 0) {
        EnableItem(IDC_RESIZE_PHOTOS, false);
        EnableItem(IDC_PRESETS, false);
        return;
    }
    m_comboPresets->setCurrentIndex(0);
    UpdateData(true);
}

void CAttachOptionsDlg::ApplyRememberedChoices() {
    const RememberedChoices remembered = LoadRememberedChoices();
    if (!m_arrPhotos.empty())
        m_bRemoveLocation = remembered.bRemoveLocation ? 1 : 0;
    if (m_nPresetCount > 0) {
        m_bResizePhotos = remembered.bResizePhotos ? 1 : 0;
        // The preset last chosen, or the largest offered below it when these photos are smaller.
        for (int i = 0; remembered.nPresetWidth > 0 && i < m_nPresetCount; ++i) {
            // There is no break, so the last row that fits wins. With 1024 x 768 remembered and
            // 640 x 480 and 800 x 600 offered, index 1 is chosen. When no row fits, the first row,
            // selected by FillPresetCombo, stays.
            if (m_nPresetWidths[i] <= remembered.nPresetWidth &&
                m_nPresetHeights[i] <= remembered.nPresetHeight)
                m_nPresetIndex = i;
        }
    }
    if (!m_arrVideos.empty())
        m_bCompressVideos = remembered.bCompressVideos ? 1 : 0;
}

void CAttachOptionsDlg::KeepChoices() {
    // What these attachments did not offer stays as it was.
    RememberedChoices choices = LoadRememberedChoices();
    // An enabled box means that some photo carried a location; a disabled one was no choice of the
    // user's and must not overwrite the stored one.
    if (QWidget* location = GetDlgItem(IDC_REMOVE_LOCATION); location && location->isEnabled())
        choices.bRemoveLocation = m_bRemoveLocation != 0;
    if (m_nPresetCount > 0) {
        choices.bResizePhotos = m_bResizePhotos != 0;
        if (m_nPresetIndex >= 0 && m_nPresetIndex < m_nPresetCount) {
            choices.nPresetWidth = m_nPresetWidths[m_nPresetIndex];
            choices.nPresetHeight = m_nPresetHeights[m_nPresetIndex];
        }
    }
    if (!m_arrVideos.empty())
        choices.bCompressVideos = m_bCompressVideos != 0;
    SaveRememberedChoices(choices);
}

void CAttachOptionsDlg::OnResizeClicked() {
    UpdateData(true);
    if (m_bResizePhotos) {
        EnableItem(IDC_PRESETS, true);
        // The estimate belongs to a preset, so it stays disabled while none is selected.
        if (m_nPresetIndex >= 0 && m_nPresetIndex < m_nPresetCount)
            EnableItem(IDC_ESTIMATED_SIZE, true);
    } else {
        EnableItem(IDC_PRESETS, false);
        EnableItem(IDC_ESTIMATED_SIZE, false);
    }
    UpdateMessageSize();
}

void CAttachOptionsDlg::OnPresetSelChange() {
    UpdateData(true);
    // The planning works for the selected preset, so it must follow the read above;
    // UpdateData(false) below then shows the new estimate text.
    PlanPhotoSizes();
    ChooseTrialCopies();
    EnableItem(IDC_ESTIMATED_SIZE, true);
    UpdateData(false);
    UpdateMessageSize();
}

void CAttachOptionsDlg::OnRemoveLocationClicked() {
    UpdateData(true);
    // The copies with and without the location are different copies.
    ChooseTrialCopies();
    UpdatePhotoEstimate();
    UpdateMessageSize();
}

void CAttachOptionsDlg::OnCancel() {
    // Nothing goes: the copies the trials wrote go at once.
    EndSizePrediction();
    // The trials have to be over first: one still at work could write its copy after the deletion.
    DeleteTrialCopies();
    platform::ResourceDialog::OnCancel();
}

void CAttachOptionsDlg::OnCompressClicked() {
    UpdateData(true);
    // No trial is restarted, since the video trials depend on no choice made here; only the sum
    // changes.
    UpdateMessageSize();
}
