#pragma once

#include "photo/PhotoCopy.h"
#include "platform/base/ByteBudget.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// What the attachments the options dialog may prepare will weigh, worked out on threads of its
// own while the dialog is open: each photo's shrunk copy for every offered preset (a trial
// shrink: the photo step's own, with the copy's own description), each video's compressed copy
// (a trial encode). The dialog reads what is known at any
// moment; each new result is announced on the thread that made the object.
class MessageSizePrediction {
public:
    struct Photo {
        QString strPath;
        int nWidth = 0; // the photo's own size
        int nHeight = 0;
        std::vector<PhotoCopy> copies; // its copy for each preset
    };

    // onChange runs on the creating thread after new results, at most once per batch of them.
    MessageSizePrediction(std::vector<Photo> photos,
                          std::vector<std::pair<QString, int64_t>> videos,
                          std::function<void()> onChange);
    // Stops the trials and waits for those at work.
    ~MessageSizePrediction();
    MessageSizePrediction(const MessageSizePrediction&) = delete;
    MessageSizePrediction& operator=(const MessageSizePrediction&) = delete;

    // The copy's bytes, -1 when no copy can be made; empty while it is being worked out.
    std::optional<int64_t> PhotoBytes(std::size_t photo, int preset) const;
    std::optional<int64_t> VideoBytes(std::size_t video) const;

private:
    void Announce();

    std::vector<Photo> m_photos;
    std::function<void()> m_onChange;
    QObject m_context; // the creating thread's receiver of the announcements
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bAnnounced{false};
    mutable std::mutex m_mutex;
    std::vector<std::vector<std::optional<int64_t>>> m_photoBytes; // [photo][preset]
    std::vector<std::optional<int64_t>> m_videoBytes;
    platform::ByteBudget m_memory; // what the photos' trials at work hold
    QThreadPool m_pool;
};
