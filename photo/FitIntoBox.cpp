/*
 * Scales a photo down to a box by comparing height-to-width ratios; the side that binds takes the
 * box's length.
 */
#include "photo/FitIntoBox.h"

#include <algorithm>

PhotoSize FitIntoBox(int nWidth, int nHeight, int nBoxWidth, int nBoxHeight) {
    if (nWidth <= nBoxWidth && nHeight <= nBoxHeight)
        return {nWidth, nHeight};
    const double r = static_cast<double>(nHeight) / static_cast<double>(nWidth);
    const double q = static_cast<double>(nBoxHeight) / static_cast<double>(nBoxWidth);
    // Height binds: 2000 x 4000 in 800 x 600 gives 300 x 600.
    if (r > q)
        return {std::max(1, static_cast<int>(nBoxHeight / r)), nBoxHeight};
    if (r < q)
        return {nBoxWidth, std::max(1, static_cast<int>(nBoxWidth * r))};
    return {nBoxWidth, nBoxHeight};
}
