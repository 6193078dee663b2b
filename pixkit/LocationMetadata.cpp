#include "pixkit/LocationMetadata.h"

#include "pixkit/HeifLocation.h"
#include "pixkit/JpegTrailer.h"
#include "pixkit/PathBytes.h"
#include "pixkit/WholeFile.h"

#include <exiv2/bmffimage.hpp>
#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace pixkit {

namespace {

// The XMP toolkit under exiv2 is shared by every thread: it takes this lock for each use.
std::mutex g_xmpLock;

void LockXmp(void* lock, bool lockIt) {
    auto* mutex = static_cast<std::mutex*>(lock);
    if (lockIt)
        mutex->lock();
    else
        mutex->unlock();
}

// exiv2 set up for the process at its first use: silent (a picture's oddities are no user's
// business on standard error), its XMP toolkit started with the lock, HEIF reading on. The
// toolkit is stopped when the library is unloaded: a host that unloads the module gets back
// what it holds.
class Exiv2Runtime {
public:
    void Ensure() {
        std::call_once(m_once, [this] {
            Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
            m_xmpStarted = Exiv2::XmpParser::initialize(LockXmp, &g_xmpLock);
            Exiv2::enableBMFF(true);
        });
    }
    ~Exiv2Runtime() {
        if (m_xmpStarted)
            Exiv2::XmpParser::terminate();
    }

private:
    std::once_flag m_once;
    bool m_xmpStarted = false;
};

Exiv2Runtime g_exiv2;

void EnsureExiv2() {
    g_exiv2.Ensure();
}

// The exiv2 image type each format must turn out to be: nothing else is ever parsed.
int Exiv2TypeOf(PictureFormat format) {
    switch (format) {
    case PictureFormat::Jpeg:
        return Exiv2::ImageType::jpeg;
    case PictureFormat::Png:
        return Exiv2::ImageType::png;
    case PictureFormat::Tiff:
        return Exiv2::ImageType::tiff;
    case PictureFormat::Webp:
        return Exiv2::ImageType::webp;
    case PictureFormat::Heif:
        return Exiv2::ImageType::bmff;
    default:
        return Exiv2::ImageType::none;
    }
}

// The picture's metadata read through io; null when it is not the format it should be.
Exiv2::Image::AutoPtr OpenMetadata(Exiv2::BasicIo::AutoPtr io, PictureFormat format) {
    const int type = Exiv2TypeOf(format);
    if (type == Exiv2::ImageType::none || Exiv2::ImageFactory::getType(*io) != type)
        return Exiv2::Image::AutoPtr();
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
    if (image.get())
        image->readMetadata();
    return image;
}

Exiv2::BasicIo::AutoPtr MemoryOf(std::string_view encoded) {
    return Exiv2::BasicIo::AutoPtr(new Exiv2::MemIo(
        reinterpret_cast<const Exiv2::byte*>(encoded.data()), static_cast<long>(encoded.size())));
}

constexpr uint16_t kGpsDirectoryTag = 0x8825;
constexpr uint16_t kMakerNoteTag = 0x927c;

bool IsExifLocation(const Exiv2::Exifdatum& field) {
    return field.groupName() == "GPSInfo" || field.tag() == kGpsDirectoryTag;
}

bool IsIptcLocation(const Exiv2::Iptcdatum& field) {
    using Exiv2::IptcDataSets;
    if (field.record() != IptcDataSets::application2)
        return false;
    switch (field.tag()) {
    case IptcDataSets::City:
    case IptcDataSets::SubLocation:
    case IptcDataSets::ProvinceState:
    case IptcDataSets::CountryCode:
    case IptcDataSets::CountryName:
    case IptcDataSets::LocationCode:
    case IptcDataSets::LocationName:
        return true;
    default:
        return false;
    }
}

// exiv2 names XMP properties by their schema's usual prefix whatever the packet's own prefixes
// are, and a field of a structure or array after the property's name ("[1]", "/").
bool IsXmpLocation(const std::string& key) {
    static const char* const kGpsPrefixes[] = {"Xmp.exif.GPS", "Xmp.exifEX.GPS"};
    static const char* const kProperties[] = {
        "Xmp.photoshop.City",          "Xmp.photoshop.State",  "Xmp.photoshop.Country",
        "Xmp.iptc.Location",           "Xmp.iptc.CountryCode", "Xmp.iptcExt.LocationShown",
        "Xmp.iptcExt.LocationCreated",
    };
    for (const char* prefix : kGpsPrefixes)
        if (key.starts_with(prefix))
            return true;
    for (const std::string_view property : kProperties) {
        if (key.starts_with(property) &&
            (key.size() == property.size() || key[property.size()] == '[' ||
             key[property.size()] == '/'))
            return true;
    }
    return false;
}

std::optional<bool> LocationFound(Exiv2::BasicIo::AutoPtr io, PictureFormat format, int depth);

bool MetadataCarriesLocation(Exiv2::Image& image, int depth) {
    for (const Exiv2::Exifdatum& field : image.exifData())
        if (IsExifLocation(field))
            return true;
    // The thumbnail is a picture of its own, with a GPS directory of its own where the camera
    // wrote one.
    const Exiv2::ExifThumbC thumbnail(image.exifData());
    const Exiv2::DataBuf thumbnailBytes = thumbnail.copy();
    if (thumbnailBytes.size_ > 0 &&
        LocationFound(
            MemoryOf(std::string_view(reinterpret_cast<const char*>(thumbnailBytes.pData_),
                                      static_cast<std::size_t>(thumbnailBytes.size_))),
            PictureFormat::Jpeg, depth + 1)
            .value_or(false))
        return true;
    for (const Exiv2::Iptcdatum& field : image.iptcData())
        if (IsIptcLocation(field))
            return true;
    for (const Exiv2::Xmpdatum& field : image.xmpData())
        if (IsXmpLocation(field.key()))
            return true;
    return image.xmpData().empty() && !image.xmpPacket().empty();
}

void EraseLocation(Exiv2::Image& image) {
    Exiv2::ExifData& exif = image.exifData();
    // The thumbnail with every field of its directory.
    Exiv2::ExifThumb(exif).erase();
    for (auto field = exif.begin(); field != exif.end();) {
        const bool makerNote = (field->groupName() == "Photo" && field->tag() == kMakerNoteTag) ||
                               Exiv2::ExifTags::isMakerGroup(field->groupName());
        field = IsExifLocation(*field) || makerNote ? exif.erase(field) : std::next(field);
    }
    Exiv2::IptcData& iptc = image.iptcData();
    for (auto field = iptc.begin(); field != iptc.end();)
        field = IsIptcLocation(*field) ? iptc.erase(field) : std::next(field);
    // The packet is written from what was read of it (nothing, from one exiv2 could not read),
    // compact and without padding.
    Exiv2::XmpData& xmp = image.xmpData();
    for (auto field = xmp.begin(); field != xmp.end();)
        field = IsXmpLocation(field->key()) ? xmp.erase(field) : std::next(field);
    std::string packet;
    if (!xmp.empty() &&
        Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat) != 0)
        throw std::runtime_error("the XMP packet cannot be written");
    image.setXmpPacket(packet);
    image.writeXmpFromPacket(true);
}

std::string EncodedBytes(Exiv2::BasicIo& io) {
    if (io.open() != 0)
        return {};
    const Exiv2::DataBuf bytes = io.read(io.size());
    io.close();
    return std::string(reinterpret_cast<const char*>(bytes.pData_),
                       static_cast<std::size_t>(std::max<long>(bytes.size_, 0)));
}

// A file is read whole to find all of its metadata: up to this size.
constexpr std::size_t kMostBytesRead = std::size_t{1} << 30;

// A thumbnail may hold a thumbnail in turn: a few levels are looked into, and one deeper than
// that counts as telling a location.
constexpr int kDeepestThumbnail = 4;

// Whether the metadata read through io tells a location; empty when it cannot be read.
std::optional<bool> LocationFound(Exiv2::BasicIo::AutoPtr io, PictureFormat format, int depth) {
    if (depth > kDeepestThumbnail)
        return true;
    try {
        Exiv2::Image::AutoPtr image = OpenMetadata(std::move(io), format);
        if (!image.get())
            return std::nullopt;
        return MetadataCarriesLocation(*image, depth);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The names of the boxes in which a video file keeps where it was shot (QuickTime's and
// ISO's); a phone's motion photo appends such a video to its JPEG.
constexpr std::string_view kVideoLocationBoxes[] = {"\xA9xyz", "loci"};

// Whether what a JPEG carries after its own picture tells a location: a trailing JPEG's
// metadata, or a video's location box.
bool TrailerCarriesLocation(std::string_view jpeg) {
    const std::size_t end = JpegPictureEnd(jpeg);
    if (end >= jpeg.size())
        return false;
    for (const std::size_t start : TrailingJpegs(jpeg)) {
        if (LocationFound(MemoryOf(jpeg.substr(start)), PictureFormat::Jpeg, 1).value_or(false))
            return true;
    }
    const std::string_view trailer = jpeg.substr(end);
    for (const std::string_view box : kVideoLocationBoxes)
        if (trailer.find(box) != std::string_view::npos)
            return true;
    return false;
}

// How much of a JPEG's start is read for the segments that tell of pictures after its own.
constexpr std::size_t kJpegHeadBytes = 256 * 1024;

// Whether a JPEG's first bytes tell of data after its picture: an MPF index of further
// pictures, or an XMP container or motion-photo video.
bool TellsOfTrailer(std::string_view head) {
    static constexpr std::string_view kSigns[] = {
        std::string_view("MPF\0", 4), "Container:Directory", "MicroVideo", "MotionPhoto"};
    for (const std::string_view sign : kSigns)
        if (head.find(sign) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

bool CarriesLocation(std::string_view encoded, PictureFormat format) {
    EnsureExiv2();
    // exiv2 does not find every HEIF file's items (not those of a picture in tiles): what the
    // boxes hold is looked at as well.
    if (format == PictureFormat::Heif && HeifCarriesLocation(encoded))
        return true;
    if (format == PictureFormat::Jpeg && TrailerCarriesLocation(encoded))
        return true;
    return LocationFound(MemoryOf(encoded), format, 0).value_or(false);
}

bool FileCarriesLocation(const std::string& path, PictureFormat format) {
    EnsureExiv2();
    // A HEIF file's items are found in the whole file.
    if (format == PictureFormat::Heif) {
        const std::optional<std::string> file = ReadRegularFile(path, kMostBytesRead);
        return file && CarriesLocation(*file, format);
    }
    // So are the pictures a JPEG carries after its own, read only when its first segments
    // tell of them: a photo of megabytes is not read whole just to be listed.
    if (format == PictureFormat::Jpeg &&
        !LocationFound(Exiv2::BasicIo::AutoPtr(new Exiv2::FileIo(path)), format, 0)
             .value_or(false)) {
        if (!TellsOfTrailer(ReadLeadingBytes(path, kJpegHeadBytes)))
            return false;
        const std::optional<std::string> file = ReadRegularFile(path, kMostBytesRead);
        return file && TrailerCarriesLocation(*file);
    }
    // exiv2 reads only the metadata's parts of the file, and is never asked to write it.
    return LocationFound(Exiv2::BasicIo::AutoPtr(new Exiv2::FileIo(path)), format, 0)
        .value_or(false);
}

std::optional<std::string> WithoutLocation(std::string_view encoded, PictureFormat format) {
    EnsureExiv2();
    // exiv2 reads HEIF metadata but cannot write it: there the location is blanked where it
    // lies, and what is left read again as any copy is.
    if (format == PictureFormat::Heif) {
        std::optional<std::string> blanked = HeifWithoutLocation(encoded);
        if (!blanked || HeifCarriesLocation(*blanked) ||
            LocationFound(MemoryOf(*blanked), format, 0).value_or(true))
            return std::nullopt;
        return blanked;
    }
    try {
        Exiv2::Image::AutoPtr image = OpenMetadata(MemoryOf(encoded), format);
        if (!image.get())
            return std::nullopt;
        EraseLocation(*image);
        image->writeMetadata();
        std::string out = EncodedBytes(image->io());
        // exiv2 keeps what follows a JPEG's picture as it stands: the pictures there lose their
        // location where it lies, so the index that lists them stays right.
        if (format == PictureFormat::Jpeg)
            BlankTrailingLocation(out);
        // What was written is read again: a copy that still tells a location, or whose
        // metadata no longer reads, is none.
        if (out.empty() || LocationFound(MemoryOf(out), format, 0).value_or(true) ||
            (format == PictureFormat::Jpeg && TrailerCarriesLocation(out)))
            return std::nullopt;
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace pixkit
