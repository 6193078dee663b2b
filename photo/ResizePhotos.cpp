// The photo step of the send sequence: a shrunk copy of each photo at its planned target size,
// written on a bounded pool of threads.
#include "options/AttachOptionsDlg.h"

#include "options/AttachmentKinds.h"
#include "photo/PhotoLibrary.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/FileStatus.h"
#include "platform/base/ParallelTasks.h"
#include "platform/base/PathText.h"

#include <QThread>
#include <algorithm>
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
            if (!photo.Load(LibraryPath(record.strPath))) {
                // Gone, or no longer a file it may read, since the dialog listed it: it goes on
                // as it is, so that the hand-off names it. One that is there but is no picture
                // is left out of the mail.
                if (platform::QueryAttachable(record.strPath) != platform::FileStatus::Readable)
                    jobs.push_back({&record, {}});
                continue;
            }
            if (!photo.Resize(record.nTargetWidth, record.nTargetHeight, QUALITY_HIGH, 1, 0))
                continue;
            // A fresh path in this call's own folder: never a source, never another copy. Empty
            // when the private folder cannot be trusted; nothing is written then.
            const QString copyName = PhotoCopyFileName(record.strPath);
            if (copyName != platform::FileNameOf(record.strPath))
                qCInfo(platform::LogPhoto) << record.strPath << "is shrunk into a JPEG copy"
                                           << copyName << ": its own format is not one to write";
            jobs.push_back({&record, m_tempFolder.NewCopyPath(copyName)});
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

    // A photo whose copy could not be made goes into the mail as it is, as a video does.
    for (const CopyJob& job : jobs) {
        if (job.bWritten) {
            m_arrResizedPhotos.append(job.strCopy);
            continue;
        }
        if (!job.strCopy.isEmpty())
            m_tempFolder.DeleteCopy(job.strCopy, {job.pRecord->strPath});
        m_arrResizedPhotos.append(job.pRecord->strPath);
    }
}
