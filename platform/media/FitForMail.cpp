/*
 * Works out the size, frame rate and bit rate a video is to have, from options that Take strips
 * off the encoder's list. Fits puts a format through Size and Rate and asks whether it comes out
 * unchanged. Size and BitRate divide the box among frames, so they are meant for a fit whose
 * Active() is true.
 */
#include "platform/media/FitForMail.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cmath>

namespace platform::media {

FitForMail FitForMail::Take(EncoderOptions& options) {
    FitForMail fit;
    for (auto it = options.begin(); it != options.end();) {
        if (!it->first.startsWith(kFitOptionPrefix)) {
            ++it;
            continue;
        }
        const QByteArray key = it->first.mid(int(sizeof kFitOptionPrefix) - 1);
        const QByteArray value = it->second;
        if (key == "box") {
            const QList<QByteArray> sides = value.split('x');
            if (sides.size() == 2) {
                fit.boxWidth = sides[0].toInt();
                fit.boxHeight = sides[1].toInt();
            }
        } else if (key == "max-rate") {
            fit.maxRate = Rational{value.toInt(), 1};
        } else if (key == "bit-rate") {
            fit.bitRateAtBox = value.toLongLong();
        } else if (key == "min-bit-rate") {
            fit.minBitRate = value.toLongLong();
        }
        // Unknown keys under the prefix are removed too; erase gives the next entry, so the loop
        // steps on by itself only past entries it keeps.
        it = options.erase(it);
    }
    return fit;
}

void FitForMail::Size(const VideoFormat& in, int* width, int* height) const {
    const bool turned = in.rotation == 90 || in.rotation == 270;
    const int w = turned ? in.height : in.width;
    const int h = turned ? in.width : in.height;
    // 1920 x 1080 turned by 90 counts as 1080 x 1920; a box of 1280 x 720 scales it by 0.375 to
    // 405 x 720, rounded to 406 x 720.
    const double scale = std::min({1.0, double(boxWidth) / w, double(boxHeight) / h});
    *width = std::max(2, int(std::lround(w * scale / 2.0)) * 2);
    *height = std::max(2, int(std::lround(h * scale / 2.0)) * 2);
}

Rational FitForMail::Rate(Rational in) const {
    if (maxRate.num <= 0 || in.num <= 0 || in.den <= 0)
        return in.num > 0 && in.den > 0 ? in : maxRate;
    // Cross-multiplied, to compare without rounding: 30000/1001 against 30/1 is 30000 against
    // 30030, so it is kept.
    return int64_t(in.num) * maxRate.den > int64_t(maxRate.num) * in.den ? maxRate : in;
}

bool FitForMail::Fits(const VideoFormat& v) const {
    int w = 0, h = 0;
    Size(v, &w, &h);
    return v.rotation == 0 && w == v.width && h == v.height &&
           v.pixelFormat == AV_PIX_FMT_YUV420P && Rate(v.frameRate) == v.frameRate;
}

int64_t FitForMail::BitRate(int width, int height) const {
    // With a box of 1280 x 720, a frame of 640 x 360 has a share of 0.25.
    const double share = double(width) * height / (double(boxWidth) * boxHeight);
    return std::max(minBitRate, int64_t(double(bitRateAtBox) * std::min(1.0, share)));
}

} // namespace platform::media
