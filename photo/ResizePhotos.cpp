// The photo step of the send sequence: a shrunk copy of each photo at its planned target size,
// written on a bounded pool of threads.
#include "options/AttachOptionsDlg.h"

#include "photo/PhotoLibrary.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/FileStatus.h"
#include "platform/base/ParallelTasks.h"
#include "platform/base/PathText.h"

#include <QThread>
#include <algorithm>
#include <cstring>
#include <malloc.h>

namespace {

// What a photo at work holds, counted as rows of three bytes a pixel across its longer side: its
// decoder's and resizer's buffers and what the allocator keeps around them (measured: about
// 28 MB for a photo of 6000 x 4000).
constexpr int64_t kRowsHeldPerPhoto = 1536;
constexpr int64_t kBytesPerPixelHeld = 3;
// Photos resized at once share this much memory; beyond it, fewer run at once.
constexpr int64_t kPoolMemoryBudget = 300LL << 20;

struct CopyJob {
    const PhotoFileInfo* pRecord = nullptr;
    QString strCopy; // the copy's reserved path; empty when none could be had
    bool bWritten = false;
};

// As many photos at once as there are cores, fewer when their rows would not fit the budget.
int PoolSize(const std::vector<CopyJob>& jobs) {
    int64_t widest = 1;
    for (const CopyJob& job : jobs)
        widest = std::max<int64_t>(
            widest, std::max(job.pRecord->nWidth, job.pRecord->nHeight)); // either way up
    const int64_t perPhoto = widest * kBytesPerPixelHeld * kRowsHeldPerPhoto;
    const int64_t fit = std::max<int64_t>(1, kPoolMemoryBudget / perPhoto);
    return static_cast<int>(std::min<int64_t>(std::max(1, QThread::idealThreadCount()), fit));
}

} // namespace

void CAttachOptionsDlg::ResizePhotos() {
    // Which photos load and take their target size, in record order: only the headers are read
    // here, so this is quick. Their copies' paths are reserved in that order too, so names and
    // subfolders come out as if each photo were done in turn.
    std::vector<CopyJob> jobs;
    {
        ZQPhotoBasic photo;
        for (const PhotoFileInfo& record : m_arrPhotos) {
            const bool shrinks =
                photo.Load(LibraryPath(record.strPath)) &&
                photo.Resize(record.nTargetWidth, record.nTargetHeight, QUALITY_HIGH, 1, 0);
            if (!shrinks) {
                // It goes on as it is: the user selected it. One that is gone, or no longer a
                // file it may read, since the dialog listed it is named by the hand-off; one
                // that is there but holds no picture it can shrink is named here.
                jobs.push_back({&record, {}});
                if (platform::QueryAttachable(record.strPath) == platform::FileStatus::Readable) {
                    qCInfo(platform::LogPhoto)
                        << "photo goes as it is, it cannot be read or shrunk:" << record.strPath;
                    m_arrFullSize.push_back({record.strPath, IDS_FULL_SIZE_DAMAGED});
                }
                continue;
            }
            // A fresh path in this call's own folder: never a source, never another copy. Empty
            // when the private folder cannot be had or is full; nothing is written then.
            const QString copy = m_tempFolder.NewCopyPath(platform::FileNameOf(record.strPath));
            if (copy.isEmpty()) {
                qCInfo(platform::LogPhoto) << "photo goes as it is, no copy path:" << record.strPath
                                           << std::strerror(m_tempFolder.LastError());
                m_arrFullSize.push_back(
                    {record.strPath, ReasonForNoCopyPath(m_tempFolder.LastError())});
            }
            jobs.push_back({&record, copy});
        }
    }

    // The pixels: each photo decoded, shrunk and written by one thread, with an object of its
    // own; a photo's copy does not depend on which thread made it or when.
    const int workers = m_nResizeWorkers > 0 ? m_nResizeWorkers : PoolSize(jobs);
    platform::RunParallelTasks(jobs.size(), workers, [&jobs](std::size_t i) {
        CopyJob& job = jobs[i];
        if (job.strCopy.isEmpty())
            return;
        const PhotoFileInfo& record = *job.pRecord;
        {
            ZQPhotoBasic photo;
            job.bWritten =
                photo.Load(LibraryPath(record.strPath)) &&
                photo.Resize(record.nTargetWidth, record.nTargetHeight, QUALITY_HIGH, 1, 0) &&
                photo.Save(LibraryPath(job.strCopy), 95);
        }
        // Each pool thread allocates from a heap arena of its own, and the C library keeps what
        // a photo freed there for that thread's next one. Given back now, the memory held follows
        // the photos at work rather than every thread's largest photo (measured: 429 against
        // 265 MB for 50 photos of 6000 x 4000 on 11 threads).
        malloc_trim(0);
    });

    // A photo whose copy could not be made goes into the mail as it is, as a video does, and
    // the user is told.
    for (const CopyJob& job : jobs) {
        if (job.bWritten) {
            m_arrResizedPhotos.append(job.strCopy);
            continue;
        }
        if (!job.strCopy.isEmpty()) {
            // The pixels are decoded while the copy is written: with room to spare, a failure is
            // the picture's.
            const int reason =
                ReasonForUnfinishedCopy(job.strCopy, job.pRecord->strPath, IDS_FULL_SIZE_DAMAGED);
            qCInfo(platform::LogPhoto)
                << "photo goes as it is, its copy failed:" << job.pRecord->strPath;
            m_arrFullSize.push_back({job.pRecord->strPath, reason});
            m_tempFolder.DeleteCopy(job.strCopy, {job.pRecord->strPath});
        }
        m_arrResizedPhotos.append(job.pRecord->strPath);
    }
}
