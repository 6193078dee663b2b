// The photo step of the send sequence: a shrunk copy of each photo at its planned target size,
// written on a bounded pool of threads.
#include "options/AttachOptionsDlg.h"

#include "photo/PhotoCopy.h"
#include "photo/PhotoWorkload.h"
#include "photo/TrialShrink.h"
#include "platform/base/Diagnostics.h"
#include "platform/base/FileStatus.h"
#include "platform/base/FreedMemory.h"
#include "platform/base/ParallelTasks.h"
#include "platform/base/PathText.h"
#include "platform/base/WorkerThreads.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

// Photos resized at once share kPhotoMemoryBudget, each taking what its own decode holds; a
// photo that does not fit waits for others to finish, and smaller ones that fit go first. The
// shares are of photos measured alone, with the imaging library's threads as the pool sets them
// and large blocks given back on free; at work together they hold less than their shares. With
// the host's own memory (Qt, the dialog) beside it, a whole send of 73 varied photos (JPEG, PNG,
// TIFF, BMP, HEIC, AVIF, WebP up to 6000 x 4000) peaked at 257-277 MB on 15 CPUs and 236-259 MB
// on 4; the pool alone on 36 HEIC, AVIF and WebP of 4000 x 3000 at 282-320 MB, on 500 varied
// photos at 303 MB on 15 CPUs and 290 MB on 4.

struct CopyJob {
    const PhotoFileInfo* pRecord = nullptr;
    PhotoCopy copy;
    QString strCopy;                       // the copy's reserved path; empty when none could be had
    std::optional<PhotoCopyResult> result; // empty while no copy was at work
    PhotoWorkload workload;
    int nNoPathReason = 0; // why no copy path could be had, when none could
};

// The reason the full-size box gives for a photo the imaging library made no copy of.
int ReasonForFailure(int failure) {
    switch (failure) {
    case ZQFAIL_TOO_LARGE:
        return IDS_FULL_SIZE_TOO_LARGE;
    case ZQFAIL_TOO_MANY_PARTS:
        return IDS_FULL_SIZE_TOO_MANY_PARTS;
    case ZQFAIL_NO_SPACE:
        return IDS_FULL_SIZE_NO_SPACE;
    case ZQFAIL_WRITE:
        return IDS_FULL_SIZE_WRITE_FAILED;
    case ZQFAIL_LOCATION:
        return IDS_FULL_SIZE_LOCATION_KEPT;
    default:
        return IDS_FULL_SIZE_DAMAGED;
    }
}

// The order the pool takes the photos in: the longest first, so that no large photo starts
// last and keeps every other thread waiting at the end. Photos whose outcome is known already
// (a trial's copy taken, a picture that does not load) are not taken at all.
std::vector<std::size_t> LongestFirst(const std::vector<CopyJob>& jobs) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!jobs[i].result)
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return jobs[a].workload.nCost > jobs[b].workload.nCost;
    });
    return order;
}

// Hands the photos to the pool's threads with their shares of the memory budget: the first in
// the pool's order whose share fits in what is left, so that a large photo waiting for memory
// keeps no thread from smaller ones that fit. A share larger than the whole budget is let
// through when nothing else is held, so every photo runs.
class FittingPhotos {
public:
    FittingPhotos(std::vector<std::size_t> order, const std::vector<CopyJob>& jobs, int64_t budget,
                  bool oneThreadEach)
        : m_pending(std::move(order)), m_jobs(jobs), m_nBudget(budget),
          m_bOneThreadEach(oneThreadEach) {}

    // The next photo, its share taken; none when every photo has been handed out.
    std::optional<std::size_t> Take() {
        std::unique_lock lock(m_mutex);
        while (!m_pending.empty()) {
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                const int64_t share = ShareOf(*it);
                if (m_nHeld == 0 || m_nHeld + share <= m_nBudget) {
                    const std::size_t job = *it;
                    m_pending.erase(it);
                    m_nHeld += share;
                    return job;
                }
            }
            m_freed.wait(lock);
        }
        return std::nullopt;
    }

    void Give(std::size_t job) {
        {
            const std::lock_guard lock(m_mutex);
            m_nHeld -= ShareOf(job);
        }
        m_freed.notify_all();
    }

private:
    int64_t ShareOf(std::size_t job) const {
        const PhotoWorkload& workload = m_jobs[job].workload;
        return m_bOneThreadEach ? workload.nHeldBytesOneThread : workload.nHeldBytes;
    }

    std::vector<std::size_t> m_pending;
    const std::vector<CopyJob>& m_jobs;
    const int64_t m_nBudget;
    const bool m_bOneThreadEach;
    int64_t m_nHeld = 0;
    std::mutex m_mutex;
    std::condition_variable m_freed;
};

// A photo's share, given back however its copy ends.
class HeldShare {
public:
    HeldShare(FittingPhotos& photos, std::size_t job) : m_photos(photos), m_nJob(job) {}
    ~HeldShare() { m_photos.Give(m_nJob); }
    HeldShare(const HeldShare&) = delete;
    HeldShare& operator=(const HeldShare&) = delete;

private:
    FittingPhotos& m_photos;
    std::size_t m_nJob;
};

// One thread of the imaging library for each picture while the pool's threads have photos
// enough for all of them: the work is then spread across photos, and each picture's own
// threads only add buffers (a JPEG held half as much on one thread) and so keep photos
// waiting for memory. Fewer photos than threads, or one worker, keep the library's setting so
// that a large photo alone still has every CPU. The setting is the process's: it is set back
// as it was when the pool is done.
class PictureThreadsForPool {
public:
    PictureThreadsForPool(std::size_t photos, int workers)
        : m_nBefore(ZQGetPictureThreads()),
          m_bOneEach(workers > 1 && photos >= static_cast<std::size_t>(workers)) {
        if (m_bOneEach)
            ZQSetPictureThreads(1);
    }
    ~PictureThreadsForPool() {
        if (m_bOneEach)
            ZQSetPictureThreads(m_nBefore);
    }
    PictureThreadsForPool(const PictureThreadsForPool&) = delete;
    PictureThreadsForPool& operator=(const PictureThreadsForPool&) = delete;
    bool OneEach() const { return m_bOneEach; }

private:
    int m_nBefore;
    bool m_bOneEach;
};

} // namespace

void CAttachOptionsDlg::ResizePhotos() {
    // A photo that holds no picture the library can shrink goes on as it is: the user selected
    // it. One that is gone, or no longer a file it may read, since the dialog listed it is named
    // by the hand-off; one that is there but holds no picture it can shrink is named here.
    const auto goesAsItIs = [this](const PhotoFileInfo& record, int failure) {
        if (platform::QueryAttachable(record.strPath) == platform::FileStatus::Readable) {
            qCInfo(platform::LogPhoto)
                << "photo goes as it is, it cannot be read or shrunk:" << record.strPath
                << "failure" << failure;
            m_arrFullSize.push_back({record.strPath, ReasonForFailure(failure)});
        } else {
            qCInfo(platform::LogPhoto)
                << "photo goes as it is, it can no longer be read:" << record.strPath;
        }
    };

    // Which photos load, in record order: only the headers are read here, so this is quick.
    // Whether each takes its target size is found on the pool, where its resize is built anyway:
    // building it here as well took four times a header's reading, on this one thread, before
    // any pixel was decoded. The copies' paths are reserved in record order, so names and
    // subfolders come out as if each photo were done in turn.
    std::vector<CopyJob> jobs;
    {
        const std::vector<PhotoCopy> copies = DescribePhotoCopies(kPlannedSizes);
        ZQPhotoBasic photo;
        for (std::size_t i = 0; i < m_arrPhotos.size(); ++i) {
            const PhotoFileInfo& record = m_arrPhotos[i];
            // The copy the dialog's trial wrote for this very choice, when its photo has not
            // changed since: the same step with the same description made it, so it is the
            // copy this step would write.
            if (i < m_trialCopies.size() &&
                TrialCopyServes(m_trialCopies[i], record.strPath, copies[i])) {
                qCInfo(platform::LogPhoto) << "photo's copy made while the dialog was open is "
                                              "taken:"
                                           << record.strPath;
                jobs.push_back(
                    {&record, copies[i], m_trialCopies[i].strPath, m_trialCopies[i].result, {}});
                m_trialCopies[i] = TrialCopy{}; // the step's now
                continue;
            }
            if (!photo.Load(LibraryPath(record.strPath))) {
                const PhotoCopyResult none{PhotoCopyOutcome::NoPicture, -1, photo.GetLastFailure()};
                jobs.push_back({&record, copies[i], {}, none, {}});
                continue;
            }
            // A fresh path in this call's own folder: never a source, never another copy. Empty
            // when the private folder cannot be had or is full; nothing is written then.
            const QString& copyName = copies[i].strFileName;
            if (copyName != platform::FileNameOf(record.strPath))
                qCInfo(platform::LogPhoto)
                    << record.strPath << "is shrunk into a copy named" << copyName;
            const QString copy = m_tempFolder.NewCopyPath(copyName);
            int noPathReason = 0;
            if (copy.isEmpty()) {
                qCInfo(platform::LogPhoto) << "photo goes as it is, no copy path:" << record.strPath
                                           << std::strerror(m_tempFolder.LastError());
                noPathReason = ReasonForNoCopyPath(m_tempFolder.LastError());
            }
            jobs.push_back({&record, copies[i], copy, std::nullopt,
                            EstimateWorkload(record.strPath, record.nWidth, record.nHeight,
                                             record.nTargetWidth, record.nTargetHeight),
                            noPathReason});
        }
    }

    // The pixels: each photo decoded, shrunk and written by one thread, with an object of its
    // own; a photo's copy does not depend on which thread made it or when. One thread for each
    // CPU the process may use; the memory budget, not the number of threads, bounds what the
    // photos at work hold. Copies lose where the photo was taken unless the user keeps it; the
    // sources stay as they are.
    // The trials' copies this step did not take go before the pool starts.
    DeleteTrialCopies();
    const int workers = m_nResizeWorkers > 0 ? m_nResizeWorkers : platform::UsableCpus();
    const std::vector<std::size_t> order = LongestFirst(jobs);
    const PictureThreadsForPool pictureThreads(order.size(), workers);
    FittingPhotos fitting(order, jobs, kPhotoMemoryBudget, pictureThreads.OneEach());
    const auto run = platform::RunParallelTasks(jobs.size(), workers, [&](std::size_t) {
        const std::optional<std::size_t> next = fitting.Take();
        if (!next)
            return;
        CopyJob& job = jobs[*next];
        {
            const HeldShare share(fitting, *next);
            if (job.strCopy.isEmpty())
                return;
            job.result = MakePhotoCopy(job.pRecord->strPath, job.copy, job.strCopy);
        }
        // Each pool thread allocates from a heap arena of its own, and the C library keeps what
        // a photo freed there for that thread's next one. After a large photo it is given back,
        // so the memory held follows the photos at work rather than every thread's largest one.
        if (job.workload.nHeldBytes >= kGiveBackAfterHeldBytes)
            platform::GiveBackFreedMemory();
    });
    const int wanted = static_cast<int>(std::min<size_t>(jobs.size(), std::max(workers, 1)));
    if (wanted > 1 && run.threads < wanted)
        qCInfo(platform::LogPhoto) << "photos resized on" << run.threads << "threads of" << wanted
                                   << "wanted: the system refused to start the others";
    if (run.failedTasks > 0)
        qCInfo(platform::LogPhoto)
            << run.failedTasks << "photos failed while being resized: they go as they are";

    // A photo whose copy could not be made, or came out no smaller than the photo, goes into
    // the mail as it is, as a video does, and the user is told, in record order.
    for (const CopyJob& job : jobs) {
        const QString& source = job.pRecord->strPath;
        // A copy whose task never ran (its thread failed) counts as one that was not finished.
        const PhotoCopyResult result =
            job.result.value_or(PhotoCopyResult{PhotoCopyOutcome::Unfinished, -1, ZQFAIL_NONE});
        if (result.outcome == PhotoCopyOutcome::Made) {
            const int64_t sourceBytes = platform::RegularFileSize(source);
            if (!CopyGivesWayToSource(result.nBytes, sourceBytes)) {
                m_arrResizedPhotos.append(job.strCopy);
                continue;
            }
            qCInfo(platform::LogPhoto)
                << "photo goes as it is:" << source << ": its copy of" << result.nBytes
                << "bytes is not smaller than its" << sourceBytes << "bytes";
            m_arrFullSize.push_back({source, IDS_FULL_SIZE_LARGER});
        } else if (job.nNoPathReason != 0) {
            m_arrFullSize.push_back({source, job.nNoPathReason});
        } else if (job.strCopy.isEmpty()) {
            goesAsItIs(*job.pRecord, result.nFailure);
        } else {
            if (result.outcome == PhotoCopyOutcome::NoPicture) {
                goesAsItIs(*job.pRecord, result.nFailure);
            } else {
                // The library tells a copy it could not write (no room, a failing disk) from a
                // picture whose pixels, decoded while the copy is made, are damaged.
                qCInfo(platform::LogPhoto) << "photo goes as it is, its copy failed:" << source
                                           << "failure" << result.nFailure;
                m_arrFullSize.push_back({source, ReasonForFailure(result.nFailure)});
            }
        }
        if (!job.strCopy.isEmpty())
            m_tempFolder.DeleteCopy(job.strCopy, {source});
        m_arrResizedPhotos.append(PhotoAtItsSize(*job.pRecord));
    }
}
