// The quality setting a video compressor's output pin hands out: kept until the compressor
// starts a run and reads it.
#pragma once

#include "platform/media/Filter.h"
#include "platform/media/MediaInterfaces.h"

#include <memory>

namespace platform::media {

class QualityProperty final : public VideoCompression {
public:
    bool SetQuality(double quality) override {
        m_dQuality = quality;
        return true;
    }
    bool GetQuality(double* quality) override {
        if (!quality)
            return false;
        *quality = m_dQuality;
        return true;
    }

    // What was set; negative: the encoder's own setting.
    double Quality() const { return m_dQuality; }

    // The property for a caller, keeping the filter that holds it alive; null when the filter
    // is not (or no longer) owned by a shared pointer.
    std::shared_ptr<VideoCompression> SharedBy(Filter& owner) {
        auto self = owner.weak_from_this().lock();
        return self ? std::shared_ptr<VideoCompression>(self, this) : nullptr;
    }

private:
    double m_dQuality = -1.0;
};

} // namespace platform::media
