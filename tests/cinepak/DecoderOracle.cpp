/*
 * Runs Cinepak frames through libavcodec's own decoder and measures in decibels how close two
 * RGB24 pictures are. One codec context serves all calls to Decode, so frames go in stream order:
 * an inter frame builds on the picture the previous ones left. FFmpeg's log callback is
 * process-wide, so warnings reach the current object's list through a global pointer guarded by a
 * mutex.
 */
#include "tests/cinepak/DecoderOracle.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace cinepak_clips {

namespace {

std::mutex g_logMutex;
std::vector<std::string>* g_complaints = nullptr;

void RecordLog(void* avcl, int level, const char* format, va_list args) {
    // FFmpeg's levels grow as messages matter less, so this drops info and debug output and keeps
    // warnings and errors.
    if (level > AV_LOG_WARNING)
        return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard lock(g_logMutex);
    if (g_complaints)
        g_complaints->push_back(line);
    (void)avcl;
}

// Takes the summed squared error and the number of values compared. A sum of 100 over 100 values
// is a mean of 1, giving about 48.1 dB; a zero sum would divide by zero, so it gives 99.
double Psnr(double sse, double samples) {
    if (sse <= 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * samples / sse);
}

} // namespace

struct DecoderOracle::Impl {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<std::string> complaints;
};

DecoderOracle::DecoderOracle(int width, int height) : m_impl(std::make_unique<Impl>()) {
    {
        std::lock_guard lock(g_logMutex);
        g_complaints = &m_impl->complaints;
    }
    av_log_set_callback(RecordLog);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_CINEPAK);
    m_impl->context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!m_impl->context)
        return;
    m_impl->context->width = width;
    m_impl->context->height = height;
    // Freeing also nulls the pointer, which is how IsOpen learns that opening failed.
    if (avcodec_open2(m_impl->context, codec, nullptr) < 0)
        avcodec_free_context(&m_impl->context);
    m_impl->frame = av_frame_alloc();
    m_impl->packet = av_packet_alloc();
}

DecoderOracle::~DecoderOracle() {
    // Closed while the list is still registered, so anything the decoder logs on closing has a
    // live place to go.
    avcodec_free_context(&m_impl->context);
    av_frame_free(&m_impl->frame);
    av_packet_free(&m_impl->packet);
    std::lock_guard lock(g_logMutex);
    g_complaints = nullptr;
}

bool DecoderOracle::IsOpen() const {
    return m_impl->context && m_impl->frame && m_impl->packet;
}

const std::vector<std::string>& DecoderOracle::Complaints() const {
    return m_impl->complaints;
}

bool DecoderOracle::Decode(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* picture) {
    if (!IsOpen() || bytes.empty())
        return false;
    AVPacket* packet = m_impl->packet;
    if (av_new_packet(packet, static_cast<int>(bytes.size())) < 0)
        return false;
    std::memcpy(packet->data, bytes.data(), bytes.size());
    const int sent = avcodec_send_packet(m_impl->context, packet);
    // The decoder holds its own reference to the data by now, so the packet can be reused whether
    // or not sending succeeded.
    av_packet_unref(packet);
    if (sent < 0 || avcodec_receive_frame(m_impl->context, m_impl->frame) < 0)
        return false;
    const AVFrame* f = m_impl->frame;
    const bool ok = f->format == AV_PIX_FMT_RGB24;
    if (ok) {
        const size_t row = static_cast<size_t>(f->width) * 3;
        picture->resize(row * f->height);
        // FFmpeg may pad its rows, so they are copied one by one into a tightly packed picture.
        for (int y = 0; y < f->height; ++y)
            std::memcpy(picture->data() + y * row, f->data[0] + y * f->linesize[0], row);
    }
    m_bLastKey = f->key_frame != 0;
    av_frame_unref(m_impl->frame);
    return ok;
}

double PsnrRgb(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sse = 0;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sse += d * d;
    }
    return Psnr(sse, double(n));
}

double PsnrLuma(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sse = 0;
    // Counts whole pixels, not bytes. The weights below sum to 1, so luma keeps the 0 to 255 range
    // Psnr assumes.
    const size_t n = std::min(a.size(), b.size()) / 3;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = &a[i * 3];
        const uint8_t* q = &b[i * 3];
        const double ya = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        const double yb = 0.299 * q[0] + 0.587 * q[1] + 0.114 * q[2];
        sse += (ya - yb) * (ya - yb);
    }
    return Psnr(sse, double(n));
}

} // namespace cinepak_clips
