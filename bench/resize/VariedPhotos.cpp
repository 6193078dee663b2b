#include "VariedPhotos.h"

#include <QFile>
#include <QProcess>

namespace {

bool Vips(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start("vips", arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

struct Content {
    const char* name;
    double sigma; // of the noise before smoothing: the detail a camera sees
    double blur;  // smoothing: lower is sharper, harder to shrink and to compress
    const char* gains;
    const char* offsets;
};

// (An offset list starts with a space: vips would take a leading minus for an option.)
// Foliage (fine detail), a portrait (smooth), a night street (dark), a beach (bright), a page
// of text (hard edges at high contrast).
const Content kContents[] = {
    {"foliage", 60, 0.6, "0.8 1.1 0.6", "10 20 0"},
    {"portrait", 30, 3.0, "1 0.8 0.7", "60 40 30"},
    {"night", 50, 1.2, "0.4 0.4 0.5", " -20 -20 -10"},
    {"beach", 25, 2.0, "0.6 0.6 0.5", "120 110 90"},
    {"text", 120, 0.3, "1.8 1.8 1.8", " -100 -100 -100"},
};

struct Size {
    int width;
    int height;
};

// Camera and phone sizes, from 24 MP down to pictures already near the target.
const Size kJpegSizes[] = {{6000, 4000}, {4000, 3000}, {3264, 2448}, {2592, 1944},
                           {1920, 1080}, {1600, 1200}, {1200, 900},  {4032, 3024},
                           {2048, 1536}, {3000, 2000}, {1280, 960},  {5184, 3456}};

// A picture of the content at the size, in a VIPS file; false on failure.
bool MakePicture(const QString& folder, const Content& content, Size size, const QString& target) {
    const QString noise = folder + "/noise.v", smooth = folder + "/smooth.v";
    const bool ok =
        Vips({"gaussnoise", noise, QString::number(size.width), QString::number(size.height),
              "--sigma", QString::number(content.sigma), "--mean", "128"}) &&
        Vips({"gaussblur", noise, smooth, QString::number(content.blur)}) &&
        Vips({"linear", smooth, target, content.gains, content.offsets, "--uchar"});
    QFile::remove(noise);
    QFile::remove(smooth);
    return ok;
}

} // namespace

QStringList MakeVariedPhotos(const QString& folder) {
    QStringList photos;
    const QString picture = folder + "/picture.v";
    int index = 0;
    auto next = [&](const char* content, const char* extension) {
        return folder + QString::asprintf("/%02d-%s%s", index++, content, extension);
    };
    // 60 JPEGs: every content at every size, at the qualities cameras and phones use.
    for (const Size& size : kJpegSizes) {
        for (const Content& content : kContents) {
            if (!MakePicture(folder, content, size, picture))
                return {};
            const QString photo = next(content.name, ".jpg");
            const int quality = 80 + (index * 7) % 18;
            if (!Vips({"copy", picture, photo + QString::asprintf("[Q=%d]", quality)}))
                return {};
            photos.append(photo);
        }
    }
    // Lossless formats, decoded whole where a JPEG is shrunk on load, and a phone's HEIC, AVIF
    // and WebP photos, decoded whole too, at the quality phones code them.
    struct OtherFormat {
        const Content& content;
        Size size;
        const char* extension;
        const char* options;
    };
    const OtherFormat others[] = {
        {kContents[1], {4000, 3000}, ".png", "[compression=6]"},
        {kContents[4], {3000, 2000}, ".png", "[compression=6]"},
        {kContents[3], {2400, 1800}, ".png", "[compression=6]"},
        {kContents[0], {4000, 3000}, ".tif", "[compression=lzw]"},
        {kContents[2], {3000, 2000}, ".tif", ""},
        {kContents[1], {3000, 2000}, ".bmp", ""},
        {kContents[0], {4032, 3024}, ".heic", "[Q=80]"},
        {kContents[1], {3024, 4032}, ".heic", "[Q=80]"},
        {kContents[2], {4032, 3024}, ".avif", "[Q=80]"},
        {kContents[3], {2400, 1800}, ".avif", "[Q=80]"},
        {kContents[4], {4096, 4096}, ".webp", "[Q=85]"},
        {kContents[0], {3000, 2250}, ".webp", "[Q=85]"},
    };
    for (const OtherFormat& file : others) {
        if (!MakePicture(folder, file.content, file.size, picture))
            return {};
        const QString photo = next(file.content.name, file.extension);
        // vips writes BMP through ImageMagick when it has it; a PPM in between keeps it plain.
        const bool bitmap = QString(file.extension) == ".bmp";
        if (bitmap) {
            const QString ppm = folder + "/picture.ppm";
            QProcess convert;
            if (!Vips({"copy", picture, ppm}))
                return {};
            convert.start("convert", {ppm, "BMP3:" + photo});
            if (!convert.waitForFinished(600000) || convert.exitCode() != 0)
                return {};
            QFile::remove(ppm);
        } else if (!Vips({"copy", picture, photo + file.options})) {
            return {};
        }
        photos.append(photo);
    }
    // A phone photo taken upright: stored wide, turned by its EXIF.
    if (!MakePicture(folder, kContents[1], {4032, 3024}, picture))
        return {};
    const QString turned = next("turned", ".jpg");
    const QString unturned = folder + "/unturned.jpg";
    if (!Vips({"copy", picture, unturned + "[Q=90]"}))
        return {};
    // ImageMagick writes the EXIF orientation (6: a quarter turn clockwise) and keeps the pixels.
    QProcess orient;
    orient.start("convert", {unturned, "-orient", "RightTop", turned});
    if (!orient.waitForFinished(600000) || orient.exitCode() != 0)
        return {};
    QFile::remove(unturned);
    photos.append(turned);
    QFile::remove(picture);
    return photos;
}
