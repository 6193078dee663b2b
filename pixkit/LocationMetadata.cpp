#include "pixkit/LocationMetadata.h"

#include <cstring>
#include <glib.h>
#include <regex>
#include <vector>

namespace pixkit {

namespace {

// libvips names the fields of the EXIF GPS directory "exif-ifd3-<tag>".
constexpr char kGpsFieldPrefix[] = "exif-ifd3-";
constexpr char kXmpField[] = "xmp-data";

// A qualified XMP name whose property tells where the picture was taken: any GPS property of
// the exif schemas, or a place name of the IPTC and Photoshop schemas.
const std::string kLocationName =
    R"((?:exif|exifEX):GPS[A-Za-z]*|photoshop:(?:City|State|Country)|)"
    R"(Iptc4xmpCore:(?:Location|CountryCode)|Iptc4xmpExt:(?:LocationShown|LocationCreated))";

std::string RemoveAll(const std::string& text, const std::regex& pattern) {
    return std::regex_replace(text, pattern, "");
}

} // namespace

std::string XmpWithoutLocation(const std::string& xmp) {
    static const std::regex attribute("\\s+(?:" + kLocationName +
                                      ")\\s*=\\s*(?:\"[^\"]*\"|'[^']*')");
    static const std::regex emptyElement("<(?:" + kLocationName + ")(?:\\s[^>]*)?/>");
    // An element with content: up to its own end tag, whatever lies between.
    static const std::regex element("<(" + kLocationName + ")(?:\\s[^>]*)?>[\\s\\S]*?</\\1\\s*>");
    std::string out = RemoveAll(xmp, attribute);
    out = RemoveAll(out, emptyElement);
    out = RemoveAll(out, element);
    return out;
}

vips::VImage WithoutLocation(const vips::VImage& image) {
    vips::VImage out = image.copy();
    std::vector<std::string> gpsFields;
    gchar** fields = vips_image_get_fields(out.get_image());
    for (gchar** field = fields; *field; ++field) {
        if (std::strncmp(*field, kGpsFieldPrefix, sizeof(kGpsFieldPrefix) - 1) == 0)
            gpsFields.emplace_back(*field);
    }
    g_strfreev(fields);
    for (const std::string& field : gpsFields)
        out.remove(field.c_str());

    if (vips_image_get_typeof(out.get_image(), kXmpField) != 0) {
        const void* data = nullptr;
        size_t length = 0;
        if (vips_image_get_blob(out.get_image(), kXmpField, &data, &length) == 0 && data) {
            const std::string xmp(static_cast<const char*>(data), length);
            const std::string cleaned = XmpWithoutLocation(xmp);
            if (cleaned != xmp)
                vips_image_set_blob_copy(out.get_image(), kXmpField, cleaned.data(),
                                         cleaned.size());
        }
    }
    return out;
}

} // namespace pixkit
