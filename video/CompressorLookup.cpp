// Finding the compressors by friendly name, the video quality, and the pin search.
#include "video/AviCompWnd.h"

#include "platform/base/Diagnostics.h"
#include "platform/media/DeviceCatalogue.h"

using platform::media::DeviceCategory;
using platform::media::DeviceEnumerator;
using platform::media::Filter;
using platform::media::Moniker;
using platform::media::Pin;
using platform::media::PinDirection;

// The first match in the filter's own pin order wins. *ppPin is cleared before the search, so a
// false answer leaves it null instead of holding an earlier pin, as callers reuse one variable for
// several searches. With bUnconnectedOnly a pin that already has a peer is skipped, which gives
// the next free one.
bool FindPin(const std::shared_ptr<Filter>& pFilter, std::shared_ptr<Pin>* ppPin, PinDirection dir,
             bool bUnconnectedOnly) {
    if (!ppPin)
        return false;
    ppPin->reset();
    if (!pFilter)
        return false;
    for (const std::shared_ptr<Pin>& pin : pFilter->EnumPins()) {
        if (pin->QueryDirection() == dir && (!bUnconnectedOnly || !pin->ConnectedTo())) {
            *ppPin = pin;
            return true;
        }
    }
    return false;
}

namespace {

// The first entry of the category whose friendly name equals name, case ignored, bound to a
// new filter. Answers 0 when the category is empty or the match cannot be bound; a category
// without a match answers 1 with nothing bound.
int BindByName(DeviceCategory category, const QString& name, std::shared_ptr<Filter>* pFilter,
               QString* pName) {
    DeviceEnumerator enumerator;
    std::vector<Moniker> monikers;
    if (!enumerator.CreateClassEnumerator(category, &monikers)) {
        qCInfo(platform::LogMedia) << "no compressor" << name << ": the catalogue lists none";
        return 0;
    }
    for (const Moniker& moniker : monikers) {
        QString friendly;
        // An entry whose name cannot be read is passed over, and the search goes on with the next.
        if (!moniker.ReadFriendlyName(&friendly))
            continue;
        if (friendly.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!moniker.BindToObject(pFilter)) {
            qCInfo(platform::LogMedia)
                << "compressor" << friendly << "is listed but cannot be made";
            // The search ends here: a later entry of the same name is not tried.
            return 0;
        }
        *pName = friendly;
        return 1;
    }
    qCInfo(platform::LogMedia) << "no compressor named" << name << "in the catalogue";
    // Still 1, so that SelectAudioCompressor can go on without a filter; SelectVideoCompressor
    // gets its 0 from ApplyVideoQuality, which rejects the null filter.
    return 1;
}

} // namespace

void CAviCompWnd::ReleaseCompressor(std::shared_ptr<Filter>& pCompressor) {
    // A compressor let go of leaves the graph too, so that a later choice takes its place.
    if (pCompressor && m_pGraph)
        m_pGraph->RemoveFilter(pCompressor);
    pCompressor.reset();
}

// Naming the compressor already bound keeps that filter and at most changes its quality; another
// name first takes the old filter out of the graph. Refused during a run, when the filter is
// linked into the working graph.
int CAviCompWnd::SelectVideoCompressor(const QString& name, double quality) {
    if (m_bRunning)
        return 0;
    if (m_pVideoCompressor) {
        if (m_strVideoCompressor.compare(name, Qt::CaseInsensitive) == 0) {
            if (quality == m_dVideoQuality)
                return 1;
            return ApplyVideoQuality(quality);
        }
        ReleaseCompressor(m_pVideoCompressor);
        m_strVideoCompressor.clear();
    }
    if (!BindByName(DeviceCategory::VideoCompressor, name, &m_pVideoCompressor,
                    &m_strVideoCompressor)) {
        m_pVideoCompressor.reset();
        m_strVideoCompressor.clear();
        return 0;
    }
    return ApplyVideoQuality(quality);
}

// A name without a match counts as success with m_pAudioCompressor null; ConnectGraph then links
// the sound straight to the mux.
int CAviCompWnd::SelectAudioCompressor(const QString& name) {
    if (m_bRunning)
        return 0;
    if (m_pAudioCompressor) {
        if (m_strAudioCompressor.compare(name, Qt::CaseInsensitive) == 0)
            return 1;
        ReleaseCompressor(m_pAudioCompressor);
        m_strAudioCompressor.clear();
    }
    if (!BindByName(DeviceCategory::AudioCompressor, name, &m_pAudioCompressor,
                    &m_strAudioCompressor)) {
        m_pAudioCompressor.reset();
        m_strAudioCompressor.clear();
        return 0;
    }
    if (!m_pAudioCompressor)
        qCInfo(platform::LogMedia) << "no audio compressor" << name << ": sound is copied as it is";
    return 1;
}

int CAviCompWnd::ApplyVideoQuality(double quality) {
    if (!m_pVideoCompressor)
        return 0;
    // -1.0 leaves the compressor's own setting alone, and m_dVideoQuality keeps its former value.
    if (quality == -1.0)
        return 1;
    std::shared_ptr<Pin> pin;
    // The quality is set through the output pin, and only while that pin has no peer, so it must
    // be chosen before ConnectGraph links the compressor to the mux.
    if (!FindPin(m_pVideoCompressor, &pin, PinDirection::Output, true))
        return 0;
    auto compression = pin->QueryVideoCompression();
    if (!compression)
        return 0;
    compression->SetQuality(quality);
    m_dVideoQuality = quality;
    return 1;
}
