#include "platform/media/AviMux.h"

#include "platform/base/Diagnostics.h"
#include "platform/media/FileWriter.h"

#include <algorithm>
#include <cstring>

namespace platform::media {

namespace {

// Where libavformat's AVI header puts the main header and its maximum data rate: after the RIFF
// header and the 'hdrl' list's, the 'avih' chunk, and in it the second field.
constexpr int64_t kMainHeaderChunk = 24;
constexpr int64_t kMaxBytesPerSecField = kMainHeaderChunk + 8 + 4;
constexpr int64_t kSecond = 1'000'000;

} // namespace

AviMux::AviMux()
    : FileMux(QStringLiteral("AVI Mux"), QStringLiteral("AVI Out"), Subtype::AviFile, "avi") {}

bool AviMux::CanHold(const MediaType& type) const {
    return ff::AviCanHold(type.codec);
}

bool AviMux::Prepare() {
    m_written.clear();
    return FileMux::Prepare();
}

void AviMux::Counted(const AVPacket& packet, const AVStream& stream) {
    const int64_t when = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    const int64_t time =
        when == AV_NOPTS_VALUE ? 0 : av_rescale_q(when, stream.time_base, AV_TIME_BASE_Q);
    // Each packet is a chunk of its own: an eight-byte header, the data padded to even length.
    m_written.push_back(Written{time, 8 + int64_t(packet.size) + (packet.size & 1)});
}

bool AviMux::Mend(AVIOContext* io) {
    // The most bytes of packets whose times fall within any one second.
    std::stable_sort(m_written.begin(), m_written.end(),
                     [](const Written& a, const Written& b) { return a.time < b.time; });
    int64_t peak = 0, inWindow = 0;
    for (size_t last = 0, first = 0; last < m_written.size(); ++last) {
        inWindow += m_written[last].bytes;
        while (m_written[first].time + kSecond <= m_written[last].time)
            inWindow -= m_written[first++].bytes;
        peak = std::max(peak, inWindow);
    }
    peak = std::min<int64_t>(peak, UINT32_MAX);
    // The field is found where the header was written; a header laid out otherwise keeps what
    // libavformat wrote.
    avio_flush(io);
    unsigned char head[8];
    if (io->error < 0 || !Writer() || Writer()->ReadBack(kMainHeaderChunk, head, 8) != 8)
        return false;
    if (std::memcmp(head, "avih", 4) != 0) {
        qCInfo(platform::LogMedia) << Name() << "leaves the maximum data rate: no main header";
        return true;
    }
    const int64_t end = avio_tell(io);
    if (avio_seek(io, kMaxBytesPerSecField, SEEK_SET) < 0)
        return false;
    avio_wl32(io, static_cast<unsigned>(peak));
    return avio_seek(io, end, SEEK_SET) >= 0;
}

} // namespace platform::media
