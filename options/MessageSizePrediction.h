#pragma once

#include "photo/PhotoCopy.h"
#include "photo/TrialShrink.h"
#include "platform/base/ByteBudget.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// What the attachments the options dialog may prepare will weigh, worked out on threads of its
// own while the dialog is open: each photo's shrunk copy for the chosen preset and location
// choice (a trial shrink: the photo step's own, with the copy's own description, written where
// the dialog reserves it so that the send can take it), each video's compressed copy (a trial
// encode). The dialog reads what is known at any moment; each new result is announced on the
// thread that made the object.
class MessageSizePrediction {
public:
    struct Photo {
        QString strPath;
        int nWidth = 0; // the photo's own size
        int nHeight = 0;
    };
    // A path reserved for a copy, on the creating thread; empty when none can be had (the trial
    // then measures the copy in memory).
    using ReservePath = std::function<QString(const PhotoCopy&)>;
    // Deletes reserved paths no longer wanted, on the creating thread.
    using DiscardPaths = std::function<void(const QStringList&)>;

    // onChange runs on the creating thread after new results, at most once per batch of them.
    MessageSizePrediction(std::vector<Photo> photos,
                          std::vector<std::pair<QString, int64_t>> videos, ReservePath reserve,
                          DiscardPaths discard, std::function<void()> onChange);
    // Stops the trials, waits for those at work and discards every path not handed out.
    ~MessageSizePrediction();
    MessageSizePrediction(const MessageSizePrediction&) = delete;
    MessageSizePrediction& operator=(const MessageSizePrediction&) = delete;

    // The copies of the photos, in their order, for the preset and location choice the user
    // has now made. Their trials start once the choice has stood a moment (a user going through
    // the presets starts none for those passed over); those of earlier choices not yet at work
    // are dropped.
    void Choose(int preset, bool removeLocation, std::vector<PhotoCopy> copies);

    // The copy's bytes, -1 when no copy can be made; empty while it is being worked out.
    std::optional<int64_t> PhotoBytes(std::size_t photo, int preset, bool removeLocation) const;
    std::optional<int64_t> VideoBytes(std::size_t video) const;
    // Whether the trials of the present choice are over for every photo: the send then has no
    // photo left to shrink.
    bool ChosenCopiesMade() const;

    // Stops the trials (those at work finish) and hands out what they made for the present
    // choice, by photo (one with no path where none was written); every other path reserved is
    // discarded.
    std::vector<TrialCopy> Finish();

private:
    using Choice = std::pair<int, bool>; // preset, location removed
    struct Trial {
        std::size_t nPhoto = 0;
        Choice choice;
        PhotoCopy copy;
        QString strPath;
        int64_t nHeldBytes = 0; // what the photo step charges the photo's copy
        bool bStarted = false;
        bool bDropped = false;
        bool bHandedOut = false;
        std::optional<TrialCopy> made;
    };

    void StartChosenTrials();
    // Discards the paths of the choices left whose trials are over or were dropped.
    void DiscardLeftCopies();
    void RunTrial(std::size_t trial);
    void Stop();
    void Announce();

    std::vector<Photo> m_photos;
    ReservePath m_reserve;
    DiscardPaths m_discard;
    std::function<void()> m_onChange;
    QObject m_context; // the creating thread's receiver of the announcements
    QTimer m_choiceStands;
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bAnnounced{false};
    mutable std::mutex m_mutex;
    Choice m_chosen{-1, true};
    std::vector<PhotoCopy> m_chosenCopies;
    std::deque<Trial> m_trials;
    std::map<Choice, std::vector<std::optional<int64_t>>> m_photoBytes; // [choice][photo]
    std::vector<std::optional<int64_t>> m_videoBytes;
    platform::ByteBudget m_memory; // what the photos' trials at work hold
    QThreadPool m_pool;
};
