#include "pixkit/PictureMetadata.h"

#include <cstring>
#include <string>
#include <vector>

namespace pixkit {

namespace {

// The fields libvips' loaders fill with metadata and its savers write back: the EXIF block with
// one field per tag ("exif-ifd0-Make"), the XMP, IPTC and Photoshop blocks, the image
// description, and the text chunks and comments of PNG, JPEG and GIF.
bool IsMetadataField(const char* name) {
    static const char* const kPrefixes[] = {"exif-",          "xmp-data",          "iptc-data",
                                            "photoshop-data", "image-description", "png-comment-",
                                            "jpeg-comment",   "gif-comment"};
    for (const char* prefix : kPrefixes)
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

} // namespace

vips::VImage WithoutMetadata(const vips::VImage& image) {
    vips::VImage out = image.copy();
    std::vector<std::string> metadata;
    gchar** fields = vips_image_get_fields(out.get_image());
    for (gchar** field = fields; *field; ++field)
        if (IsMetadataField(*field))
            metadata.emplace_back(*field);
    g_strfreev(fields);
    for (const std::string& field : metadata)
        out.remove(field.c_str());
    return out;
}

} // namespace pixkit
