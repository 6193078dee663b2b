#include "options/MessageSizePrediction.h"

#include "photo/PhotoWorkload.h"
#include "photo/TrialShrink.h"
#include "video/PredictCompressedVideo.h"

#include <QThread>
#include <algorithm>

MessageSizePrediction::MessageSizePrediction(std::vector<Photo> photos,
                                             std::vector<std::pair<QString, int64_t>> videos,
                                             std::function<void()> onChange)
    : m_photos(std::move(photos)), m_onChange(std::move(onChange)), m_memory(kPhotoMemoryBudget) {
    m_photoBytes.resize(m_photos.size());
    for (std::size_t i = 0; i < m_photos.size(); ++i)
        m_photoBytes[i].resize(m_photos[i].copies.size());
    m_videoBytes.resize(videos.size());
    // A thread for each core; the trials of photos share the photo step's memory budget, each
    // taking what the step charges its photo, so that trials of large photos run fewer at a
    // time.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));

    // Videos first: one trial each takes longer than a photo's, and they run beside the photos.
    for (std::size_t v = 0; v < videos.size(); ++v) {
        // Plain copies: clang 14 lets no lambda capture a structured binding.
        const QString path = videos[v].first;
        const int64_t fileBytes = videos[v].second;
        m_pool.start([this, v, path, fileBytes] {
            const int64_t bytes = PredictCompressedVideoBytes(path, fileBytes, &m_bCancel);
            if (m_bCancel.load())
                return;
            {
                const std::lock_guard lock(m_mutex);
                m_videoBytes[v] = bytes;
            }
            Announce();
        });
    }
    // One task per photo, its presets in order: the first (the one shown first) of every photo
    // comes early.
    for (std::size_t p = 0; p < m_photos.size(); ++p) {
        m_pool.start([this, p] {
            const Photo& photo = m_photos[p];
            for (std::size_t t = 0; t < photo.copies.size(); ++t) {
                const PhotoCopy& copy = photo.copies[t];
                const platform::ByteBudget::Share share(
                    m_memory, EstimateWorkload(photo.strPath, photo.nWidth, photo.nHeight,
                                               copy.nWidth, copy.nHeight)
                                  .nHeldBytes);
                if (m_bCancel.load())
                    return;
                const int64_t bytes = TrialShrinkBytes(photo.strPath, copy);
                {
                    const std::lock_guard lock(m_mutex);
                    m_photoBytes[p][t] = bytes;
                }
                Announce();
            }
        });
    }
}

MessageSizePrediction::~MessageSizePrediction() {
    m_bCancel.store(true);
    m_pool.clear();
    m_pool.waitForDone();
}

void MessageSizePrediction::Announce() {
    // One announcement for every batch of results that arrive before it runs.
    if (m_bAnnounced.exchange(true))
        return;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            m_bAnnounced.store(false);
            if (m_onChange)
                m_onChange();
        },
        Qt::QueuedConnection);
}

std::optional<int64_t> MessageSizePrediction::PhotoBytes(std::size_t photo, int preset) const {
    const std::lock_guard lock(m_mutex);
    if (photo >= m_photoBytes.size() || preset < 0 ||
        static_cast<std::size_t>(preset) >= m_photoBytes[photo].size())
        return std::nullopt;
    return m_photoBytes[photo][static_cast<std::size_t>(preset)];
}

std::optional<int64_t> MessageSizePrediction::VideoBytes(std::size_t video) const {
    const std::lock_guard lock(m_mutex);
    if (video >= m_videoBytes.size())
        return std::nullopt;
    return m_videoBytes[video];
}
