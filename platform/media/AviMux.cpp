/*
 * Sets FileMux up for AVI and accepts just the codecs that ff::AviCanHold allows.
 */
#include "platform/media/AviMux.h"

namespace platform::media {

AviMux::AviMux()
    : FileMux(QStringLiteral("AVI Mux"), QStringLiteral("AVI Out"), Subtype::AviFile, "avi") {}

bool AviMux::CanHold(const MediaType& type) const {
    return ff::AviCanHold(type.codec);
}

} // namespace platform::media
