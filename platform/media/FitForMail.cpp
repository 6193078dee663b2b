#include "platform/media/FitForMail.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <algorithm>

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
    const int64_t w = std::max(1, turned ? in.height : in.width);
    const int64_t h = std::max(1, turned ? in.width : in.height);
    // The box turns with the picture: a clip filmed upright fills it the long way too.
    const bool portrait = h > w && boxHeight < boxWidth;
    const int64_t boxW = portrait ? boxHeight : boxWidth;
    const int64_t boxH = portrait ? boxWidth : boxHeight;
    int64_t fittedW = w, fittedH = h;
    if (w > boxW || h > boxH) {
        // The side that meets the box first is the box's; the other follows, in whole numbers
        // so that the scale is exact and the fitted frame never overshoots the box.
        if (boxW * h <= boxH * w) {
            fittedW = boxW;
            fittedH = h * boxW / w;
        } else {
            fittedH = boxH;
            fittedW = w * boxH / h;
        }
    }
    // Down to even sides, as H.264's 4:2:0 frames need them: never larger than the source.
    *width = int(std::max<int64_t>(2, fittedW / 2 * 2));
    *height = int(std::max<int64_t>(2, fittedH / 2 * 2));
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
