#pragma once

struct PhotoSize {
    int nWidth;
    int nHeight;
};

// Fits a photo into the box by its ratios, in double arithmetic, truncating toward zero, but
// never below one pixel: a sliver of a picture still gets a copy. A photo that fits is never
// enlarged; the box is never turned, so a portrait photo is fitted by its height.
PhotoSize FitIntoBox(int nWidth, int nHeight, int nBoxWidth, int nBoxHeight);
