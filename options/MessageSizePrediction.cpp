/*
 * Predicts what photos and videos will weigh in the mail by running trials on a thread pool. Video
 * trials start in the constructor. Choose notes a preset and location choice, and once it has
 * stood for a moment StartChosenTrials queues a RunTrial for each photo that still needs one.
 * Results are stored per choice, and Announce brings them to the thread of m_context, where
 * onChange is called. m_mutex guards the trials, results and present choice, which workers and
 * callers share. Finish ends everything and hands over the copies that match the last choice.
 */
#include "options/MessageSizePrediction.h"

#include "photo/PhotoWorkload.h"
#include "platform/base/FreedMemory.h"
#include "video/PredictCompressedVideo.h"

#include <QThread>
#include <algorithm>

namespace {

// How long a choice stands before its trials start: longer than a step through the presets
// with the keyboard, far shorter than reading the size the dialog shows.
constexpr int kChoiceStandsMs = 100;

} // namespace

MessageSizePrediction::MessageSizePrediction(std::vector<Photo> photos,
                                             std::vector<std::pair<QString, int64_t>> videos,
                                             ReservePath reserve, DiscardPaths discard,
                                             std::function<void()> onChange)
    : m_photos(std::move(photos)), m_reserve(std::move(reserve)), m_discard(std::move(discard)),
      m_onChange(std::move(onChange)), m_memory(kPhotoMemoryBudget) {
    // Sized before any worker starts, because each one writes to its own index and the vector must
    // not grow under it.
    m_videoBytes.resize(videos.size());
    // A thread for each core; the trials of photos share the photo step's memory budget, each
    // taking what the step charges its photo, so that trials of large photos run fewer at a
    // time.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    m_choiceStands.setSingleShot(true);
    QObject::connect(&m_choiceStands, &QTimer::timeout, &m_context,
                     [this] { StartChosenTrials(); });

    // Videos first: one trial each takes longer than a photo's, and they run beside the photos.
    for (std::size_t v = 0; v < videos.size(); ++v) {
        // Plain copies: clang 14 lets no lambda capture a structured binding.
        const QString path = videos[v].first;
        const int64_t fileBytes = videos[v].second;
        m_pool.start([this, v, path, fileBytes] {
            const int64_t bytes = PredictCompressedVideoBytes(path, fileBytes, &m_bCancel);
            // Once cancelled, whatever came back is not stored, as the prediction may have been
            // broken off.
            if (m_bCancel.load())
                return;
            {
                const std::lock_guard lock(m_mutex);
                m_videoBytes[v] = bytes;
            }
            Announce();
        });
    }
}

MessageSizePrediction::~MessageSizePrediction() {
    // The workers use this object through its pointer, so they must be done before the members go.
    // After an earlier Finish no trial is left to hand out.
    Finish();
}

void MessageSizePrediction::Stop() {
    // The timer stops first so that it queues no more trials. The flag then turns running work
    // away, clear() drops what is still queued, and the wait covers the rest. Nothing here resets
    // the flag, so a later Choose does nothing.
    m_choiceStands.stop();
    m_bCancel.store(true);
    m_pool.clear();
    m_pool.waitForDone();
}

void MessageSizePrediction::Choose(int preset, bool removeLocation, std::vector<PhotoCopy> copies) {
    // copies[i] must describe photo i, so a list of another length is refused.
    if (copies.size() != m_photos.size() || m_bCancel.load())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_chosen = {preset, removeLocation};
        m_chosenCopies = std::move(copies);
        // Results of a choice made before are kept, so going back to it shows its sizes at once.
        m_photoBytes[m_chosen].resize(m_photos.size());
        for (Trial& trial : m_trials) {
            // A trial already started cannot be dropped: it runs on, and its size still counts for
            // its own choice.
            if (trial.choice != m_chosen && !trial.bStarted)
                trial.bDropped = true;
        }
    }
    // Called after the lock is released, because it takes m_mutex itself.
    DiscardLeftCopies();
    // Each new choice restarts the wait: choices at 0, 60 and 120 ms start trials once, at 220 ms.
    m_choiceStands.start(kChoiceStandsMs);
}

void MessageSizePrediction::StartChosenTrials() {
    std::vector<std::size_t> wanted;
    std::vector<PhotoCopy> copies;
    Choice choice;
    {
        const std::lock_guard lock(m_mutex);
        choice = m_chosen;
        copies = m_chosenCopies;
        std::vector<bool> underway(m_photos.size(), false);
        for (const Trial& trial : m_trials) {
            // Finished trials count too, as long as their copy is still held and was made to the
            // same description.
            if (trial.choice == choice && !trial.bDropped && !trial.bHandedOut &&
                trial.copy == copies[trial.nPhoto])
                underway[trial.nPhoto] = true;
        }
        for (std::size_t p = 0; p < m_photos.size(); ++p) {
            if (!underway[p])
                wanted.push_back(p);
        }
    }
    // The longest first, as the photo step takes them, so that no large photo starts last.
    std::vector<PhotoWorkload> workloads(m_photos.size());
    for (const std::size_t p : wanted)
        workloads[p] = EstimateWorkload(m_photos[p].strPath, m_photos[p].nWidth,
                                        m_photos[p].nHeight, copies[p].nWidth, copies[p].nHeight);
    // Costs of 5, 9 and 5 for photos 0, 1 and 2 give the order 1, 0, 2: equal costs keep the
    // photos' order.
    std::stable_sort(wanted.begin(), wanted.end(), [&](std::size_t a, std::size_t b) {
        return workloads[a].nCost > workloads[b].nCost;
    });
    for (const std::size_t p : wanted) {
        const QString path = m_reserve ? m_reserve(copies[p]) : QString();
        std::size_t index = 0;
        {
            const std::lock_guard lock(m_mutex);
            index = m_trials.size();
            m_trials.push_back({p, choice, copies[p], path, workloads[p].nHeldBytes, false, false,
                                false, std::nullopt});
        }
        // The worker gets an index, not a reference, because a later push_back can move the trials
        // in memory.
        m_pool.start([this, index] { RunTrial(index); });
    }
}

void MessageSizePrediction::RunTrial(std::size_t index) {
    Trial trial;
    {
        const std::lock_guard lock(m_mutex);
        if (m_trials[index].bDropped || m_bCancel.load())
            return;
        // Copied under the lock, since m_trials may be reallocated while this trial works without
        // it.
        trial = m_trials[index];
    }
    const Photo& photo = m_photos[trial.nPhoto];
    const int64_t held = trial.nHeldBytes;
    TrialCopy made;
    {
        const platform::ByteBudget::Share share(m_memory, held);
        {
            const std::lock_guard lock(m_mutex);
            // Asked again because the choice can change while the trial waits for its share of
            // memory. Setting bStarted under the same lock means that a trial is either dropped
            // before it writes or runs to its end.
            if (m_trials[index].bDropped || m_bCancel.load())
                return;
            m_trials[index].bStarted = true;
        }
        made = TrialShrink(photo.strPath, trial.copy, trial.strPath);
    }
    // As on the photo step's pool: what a large photo freed in this thread's arena goes back.
    if (held >= kGiveBackAfterHeldBytes)
        platform::GiveBackFreedMemory();
    {
        const std::lock_guard lock(m_mutex);
        // Filed under the trial's own choice, which may no longer be the present one.
        m_photoBytes[trial.choice][trial.nPhoto] = made.Bytes();
        m_trials[index].made = std::move(made);
    }
    Announce();
}

void MessageSizePrediction::DiscardLeftCopies() {
    QStringList left;
    {
        const std::lock_guard lock(m_mutex);
        for (Trial& trial : m_trials) {
            // A trial still writing is neither finished nor dropped, so its file is left alone;
            // the announcement that follows its result comes back here for it.
            const bool over = trial.made.has_value() || (trial.bDropped && !trial.bStarted);
            if (trial.bHandedOut || trial.choice == m_chosen || !over)
                continue;
            // Only the file is given up. Its size stays stored, but choosing this preset again
            // makes a new copy.
            trial.bHandedOut = true;
            if (!trial.strPath.isEmpty())
                left.append(trial.strPath);
        }
    }
    if (!left.isEmpty() && m_discard)
        m_discard(left);
}

std::vector<TrialCopy> MessageSizePrediction::Finish() {
    Stop();
    std::vector<TrialCopy> copies(m_photos.size());
    QStringList left;
    {
        const std::lock_guard lock(m_mutex);
        for (Trial& trial : m_trials) {
            if (trial.bHandedOut)
                continue;
            trial.bHandedOut = true;
            TrialCopy& kept = copies[trial.nPhoto];
            // The first finished copy that fits the last choice is kept for its photo. Other
            // paths, including those reserved for trials that never ran, go to m_discard.
            if (trial.choice == m_chosen && trial.made && !trial.strPath.isEmpty() &&
                kept.strPath.isEmpty() && trial.copy == m_chosenCopies[trial.nPhoto]) {
                kept = std::move(*trial.made);
                continue;
            }
            if (!trial.strPath.isEmpty())
                left.append(trial.strPath);
        }
    }
    if (!left.isEmpty() && m_discard)
        m_discard(left);
    return copies;
}

void MessageSizePrediction::Announce() {
    // One announcement for every batch of results that arrive before it runs.
    if (m_bAnnounced.exchange(true))
        return;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            // Cleared before the results are read: a result arriving during the callback then
            // queues another call instead of going unnoticed.
            m_bAnnounced.store(false);
            DiscardLeftCopies();
            if (m_onChange)
                m_onChange();
        },
        Qt::QueuedConnection);
}

std::optional<int64_t> MessageSizePrediction::PhotoBytes(std::size_t photo, int preset,
                                                         bool removeLocation) const {
    const std::lock_guard lock(m_mutex);
    // find() adds no entry, so a choice never made answers empty, as does a photo out of range.
    const auto it = m_photoBytes.find({preset, removeLocation});
    if (it == m_photoBytes.end() || photo >= it->second.size())
        return std::nullopt;
    return it->second[photo];
}

bool MessageSizePrediction::ChosenCopiesMade() const {
    // While the timer runs, the trials of the new choice do not exist yet. Without photos the
    // answer is true once it has stopped.
    if (m_choiceStands.isActive())
        return false;
    const std::lock_guard lock(m_mutex);
    std::vector<bool> made(m_photos.size(), false);
    for (const Trial& trial : m_trials) {
        if (trial.choice == m_chosen && !trial.bDropped && !trial.bHandedOut && trial.made)
            made[trial.nPhoto] = true;
    }
    return std::all_of(made.begin(), made.end(), [](bool one) { return one; });
}

std::optional<int64_t> MessageSizePrediction::VideoBytes(std::size_t video) const {
    const std::lock_guard lock(m_mutex);
    if (video >= m_videoBytes.size())
        return std::nullopt;
    return m_videoBytes[video];
}
