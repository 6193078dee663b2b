#pragma once
// libZQPixkitU.so: the imaging and media library. Paths are zero-terminated UTF-16 text in the
// module's path form: UTF-8 once converted to bytes, each byte that is not UTF-8 carried as the
// lone surrogate U+DC00 + byte.

#include <cstddef>
#include <cstdint>
#include <memory>

#define ZQPIXKIT_API __attribute__((visibility("default")))

enum QUALITY { QUALITY_LOW = 0, QUALITY_NORMAL = 1, QUALITY_HIGH = 2 };

// Flags of ZQPhotoBasic::Resize: copies of the resized picture keep no location in their metadata
// (EXIF GPS fields, the EXIF thumbnail, IPTC-IIM places, XMP location); their date, camera and
// orientation stay.
inline constexpr unsigned long ZQRESIZE_REMOVE_LOCATION = 0x1;

// Why the last Load, Resize, Save or EncodedSize of a ZQPhotoBasic failed.
enum ZQFAILURE {
    ZQFAIL_NONE = 0,           // it succeeded
    ZQFAIL_NO_PICTURE = 1,     // no picture the library reads, or a damaged one
    ZQFAIL_TOO_LARGE = 2,      // more pixels or metadata than the library decodes
    ZQFAIL_TOO_MANY_PARTS = 3, // made of more tiles than are decoded in good time
    ZQFAIL_NO_SPACE = 4,       // the file system had no room for the copy
    ZQFAIL_WRITE = 5,          // the copy could not be written whole
    ZQFAIL_LOCATION = 6,       // the location could not be taken out of the copy's metadata
};

// A picture held by the object: Load reads the header only, pixels are read when needed.
class ZQPIXKIT_API ZQPhotoBasic {
public:
    ZQPhotoBasic();
    virtual ~ZQPhotoBasic();
    ZQPhotoBasic(const ZQPhotoBasic&) = delete;
    ZQPhotoBasic& operator=(const ZQPhotoBasic&) = delete;

    // Non-zero when the picture is held; 0 when it cannot be read (or claims an absurd size).
    // A picture held before is replaced.
    int Load(const char16_t* path);
    // The held picture's size as displayed (orientation applied); 0 x 0 when none is held.
    void GetImageResolution(int& width, int& height);
    // Non-zero when the held picture now has exactly width x height pixels. quality chooses the
    // resampling: QUALITY_HIGH the sharpest (Lanczos), QUALITY_NORMAL bicubic, QUALITY_LOW
    // bilinear. keepMetadata 0 leaves the picture no metadata but its colour profile (no EXIF,
    // XMP, IPTC, comments); non-zero keeps it, less what flags take out. flags: the ZQRESIZE_
    // values above. The file the picture came from is never touched.
    int Resize(int width, int height, QUALITY quality, int keepMetadata, unsigned long flags);
    // Writes the held picture in the format the path's extension names (.jpg/.jpeg, .png,
    // .tif/.tiff, .bmp); quality is the JPEG quality. Non-zero on success.
    int Save(const char16_t* path, unsigned long quality);
    // The bytes Save(path, quality) would write now, computed in memory: nothing is written.
    // -1 when it would write nothing.
    long long EncodedSize(const char16_t* path, unsigned long quality);
    // Non-zero when the held picture's file tells in its metadata where it was taken (EXIF GPS
    // fields, of the thumbnail and of pictures appended to a JPEG too; IPTC-IIM places; XMP
    // location).
    int HasLocation();
    // Writes a copy of the held picture's file, in its own format, with no location left in
    // its metadata (as a resize with ZQRESIZE_REMOVE_LOCATION leaves it) and its pixels byte
    // for byte the file's; a bitmap, which holds no metadata, is copied as it is. The file
    // itself is only read. Non-zero on success.
    int SaveWithoutLocation(const char16_t* path);
    void UnLoad();
    // One of the ZQFAILURE values: why the last Load, Resize, Save or EncodedSize failed.
    int GetLastFailure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

// The threads each picture's work starts with, for the whole process: every picture the library
// decodes, resizes or writes from now on. Fewer threads hold fewer rows and buffers at once; a
// caller that works on many pictures at once on threads of its own needs few for each, and
// sets back what it found when it is done.
ZQPIXKIT_API int ZQGetPictureThreads();
ZQPIXKIT_API void ZQSetPictureThreads(int threads);

// Video format record: 56 bytes; szFourCC at offset 36 is the video stream's codec tag.
struct tagZQVIDEOFORMAT {
    int32_t nWidth;
    int32_t nHeight;
    int64_t llDuration; // 100-ns units, -1 when unknown
    double dFrameRate;
    int32_t nBitRate;
    int32_t nStreamIndex;
    int32_t nReserved;
    char16_t szFourCC[10]; // offset 36
};
static_assert(sizeof(tagZQVIDEOFORMAT) == 56, "tagZQVIDEOFORMAT is 56 bytes");
static_assert(offsetof(tagZQVIDEOFORMAT, szFourCC) == 36, "szFourCC lies at offset 36");

// Audio format record: 24 bytes.
struct tagZQWAVEFORMAT {
    int32_t nFormatTag;
    int32_t nChannels;
    int32_t nSamplesPerSec;
    int32_t nAvgBytesPerSec;
    int32_t nBlockAlign;
    int32_t nBitsPerSample;
};
static_assert(sizeof(tagZQWAVEFORMAT) == 24, "tagZQWAVEFORMAT is 24 bytes");

class ZQPIXKIT_API ZQMediaBasic {
public:
    ZQMediaBasic();
    virtual ~ZQMediaBasic();
    ZQMediaBasic(const ZQMediaBasic&) = delete;
    ZQMediaBasic& operator=(const ZQMediaBasic&) = delete;

    // Non-zero when the file's streams could be read. Never blocks on a pipe or device.
    int Load(const char16_t* path);
    // Fills the records from the loaded file (zeroed, empty FourCC, when nothing is loaded).
    int GetInfo(tagZQVIDEOFORMAT* pVideo, tagZQWAVEFORMAT* pAudio);
    void UnLoad();

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
