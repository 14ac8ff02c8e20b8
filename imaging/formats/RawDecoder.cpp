// The program's layer over LibRaw. LibRaw reads the bytes of the file (mapped, never reopened by
// name), and the sizes it reports are checked against the DecodeLimits before it unpacks
// anything: a few kilobytes can claim a picture of 65535 x 65535. Its messages to standard
// error (data errors, memory errors) are routed to handlers that say nothing; a cleared continue
// flag stops it through its progress callback.
#include "imaging/formats/RawDecoder.h"

#include <fcntl.h>
#include <libraw/libraw.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>

#include "imaging/DibImage.h"
#include "imaging/formats/ExifReader.h"
#include "imaging/formats/JpegFile.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/TiffFile.h"
#include "imaging/formats/TiffIo.h"

namespace img {

namespace {

void QuietDataError(void*, const char*, int) {}
void QuietMemoryError(void*, const char*, const char*) {}

int Progress(void* data, LibRaw_progress, int, int) {
    const auto* keepGoing = static_cast<const std::atomic<bool>*>(data);
    return keepGoing && !keepGoing->load() ? 1 : 0;
}

// One LibRaw object over bytes, with the settings applied and its output quiet.
class Session {
public:
    Session(const ImagingSettings& s, const std::atomic<bool>* keepGoing) {
        raw_.set_dataerror_handler(QuietDataError, nullptr);
        raw_.set_memerror_handler(QuietMemoryError, nullptr);
        raw_.set_progress_handler(Progress, const_cast<std::atomic<bool>*>(keepGoing));
        libraw_output_params_t& p = raw_.imgdata.params;
        p.use_camera_wb = s.raw.whiteBalance == 0 ? 1 : 0;
        p.use_auto_wb = s.raw.whiteBalance == 1 ? 1 : 0;
        p.use_camera_matrix = s.raw.cameraMatrix ? 3 : 0;
        p.user_qual = RawInterpolationQuality(s.raw.quality);
        p.highlight = RawHighlightMode(s.raw.highlight);
        p.output_bps = 8;
        p.output_color = 1;  // sRGB
        p.half_size = 0;
    }
    ~Session() { raw_.recycle(); }

    bool Open(std::span<const uint8_t> bytes) {
        return !bytes.empty() && raw_.open_buffer(const_cast<uint8_t*>(bytes.data()), bytes.size()) == LIBRAW_SUCCESS;
    }
    bool HasRawData() const {
        const libraw_iparams_t& i = raw_.imgdata.idata;
        return i.raw_count > 0 && (i.filters != 0 || i.dng_version != 0 || i.is_foveon != 0) &&
               raw_.imgdata.sizes.raw_width > 0 && raw_.imgdata.sizes.raw_height > 0;
    }
    // The output size LibRaw's processing makes (flip, Fuji layout and pixel aspect applied).
    bool OutputSize(int& width, int& height) {
        if (raw_.adjust_sizes_info_only() != LIBRAW_SUCCESS) return false;
        width = raw_.imgdata.sizes.iwidth;
        height = raw_.imgdata.sizes.iheight;
        return width > 0 && height > 0;
    }
    LibRaw& operator*() { return raw_; }
    LibRaw* operator->() { return &raw_; }

private:
    LibRaw raw_;
};

// libraw_processed_image_t freed on every way out.
struct ProcessedImage {
    libraw_processed_image_t* image = nullptr;
    ~ProcessedImage() {
        if (image) LibRaw::dcraw_clear_mem(image);
    }
};

// A 24-bit page of RGB rows from the top (rows of `rowBytes` bytes in the block).
std::unique_ptr<CDibImage> FromRgbRows(const uint8_t* data, size_t dataSize, int width, int height, size_t rowBytes,
                                       const ImagingSettings& settings, const std::atomic<bool>* keepGoing) {
    if (width <= 0 || height <= 0 || rowBytes < size_t(width) * 3) return nullptr;
    auto image = std::make_unique<CDibImage>(settings);
    if (!image->Create(width, height, 24)) return nullptr;
    for (int y = 0; y < height; ++y) {
        if (keepGoing && !keepGoing->load()) return nullptr;
        const size_t at = size_t(y) * rowBytes;
        if (at + size_t(width) * 3 > dataSize) break;  // rows are bounded by the block's length
        const uint8_t* src = data + at;
        uint8_t* dst = image->GetBits() + size_t(height - 1 - y) * size_t(image->stride);
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    image->saveBitCount = 24;
    return image;
}

void CopyText(char* to, size_t size, const char* from) {
    std::strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}

// A camera time stamp ("YYYY:MM:DD HH:MM:SS", local time) as the report shows it.
bool FormatCameraTime(const char* stamp, char* out, size_t size) {
    std::tm t{};
    if (!stamp || std::sscanf(stamp, "%d:%d:%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                              &t.tm_sec) != 6)
        return false;
    if (t.tm_year < 1900 || t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31) return false;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    const time_t when = mktime(&t);
    std::tm local{};
    if (when == time_t(-1) || !localtime_r(&when, &local)) return false;
    return std::strftime(out, size, "%a %b %e %H:%M:%S %Y\n", &local) != 0;
}

const char* TextField(TIFF* tif, uint32_t tag) {
    const char* text = nullptr;
    return TIFFGetField(tif, tag, &text) == 1 && text ? text : nullptr;
}

// A rational EXIF field, whichever precision this libtiff hands such fields back in.
double RationalField(TIFF* tif, uint32_t tag) {
    const TIFFField* field = TIFFFieldWithTag(tif, tag);
    if (!field) return 0;
    if (TIFFFieldSetGetSize(field) == 4) {
        float f = 0;
        return TIFFGetField(tif, tag, &f) == 1 && std::isfinite(f) ? f : 0;
    }
    double d = 0;
    return TIFFGetField(tif, tag, &d) == 1 && std::isfinite(d) ? d : 0;
}

// The shooting information of a TIFF-structured file LibRaw turns away (a DNG without sensor
// data, say), read from its first directory and that directory's EXIF directory. Such a file has
// no output size and is not raw. False unless the file names the camera's maker.
bool IdentifyFromTiffHeaders(std::span<const uint8_t> bytes, ExifInfo* info) {
    if (!IsTiffFile(bytes)) return false;
    tiffio::TiffHandle h;
    h.stream.in = bytes;
    // Directories and their values only: nothing near a picture's size is ever needed here.
    if (!h.Open("identify", "r", uint64_t(16) << 20)) return false;
    TIFF* tif = h.tif;
    const char* make = TextField(tif, TIFFTAG_MAKE);
    if (!make || !*make) return false;
    if (!info) return true;
    CopyText(info->cameraMake, sizeof info->cameraMake, make);
    if (const char* model = TextField(tif, TIFFTAG_MODEL)) CopyText(info->cameraModel, sizeof info->cameraModel, model);
    if (const char* artist = TextField(tif, TIFFTAG_ARTIST)) CopyText(info->owner, sizeof info->owner, artist);
    if (const char* desc = TextField(tif, TIFFTAG_IMAGEDESCRIPTION))
        CopyText(info->description, sizeof info->description, desc);
    const char* fileTime = TextField(tif, TIFFTAG_DATETIME);
    char fileStamp[32] = {};
    if (fileTime) CopyText(fileStamp, sizeof fileStamp, fileTime);  // the next directory read frees it
    // A DNG's first directory is its preview: the embedded thumbnail.
    uint32_t subfile = 0, w = 0, h2 = 0;
    if (TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile) == 1 && (subfile & FILETYPE_REDUCEDIMAGE) &&
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) == 1 && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h2) == 1)
        info->thumbnailSize = (uint32_t(h2 & 0xFFFF) << 16) | (w & 0xFFFF);

    bool timed = false;
    toff_t exif = 0;
    if (TIFFGetField(tif, TIFFTAG_EXIFIFD, &exif) == 1 && exif != 0 && exif < bytes.size() &&
        TIFFReadEXIFDirectory(tif, exif) == 1) {
        info->exposureTime = float(RationalField(tif, EXIFTAG_EXPOSURETIME));
        info->aperture = float(RationalField(tif, EXIFTAG_FNUMBER));
        info->focalLength = float(int(RationalField(tif, EXIFTAG_FOCALLENGTH)));
        uint16_t isoCount = 0;
        uint16_t* iso = nullptr;
        if (TIFFGetField(tif, EXIFTAG_ISOSPEEDRATINGS, &isoCount, &iso) == 1 && isoCount > 0 && iso)
            info->isoEquivalent = iso[0];
        uint16_t flash = 0;
        if (TIFFGetField(tif, EXIFTAG_FLASH, &flash) == 1) info->flashUsed = flash & 1;
        timed = FormatCameraTime(TextField(tif, EXIFTAG_DATETIMEORIGINAL), info->dateTime, sizeof info->dateTime);
    }
    if (!timed && fileStamp[0]) FormatCameraTime(fileStamp, info->dateTime, sizeof info->dateTime);
    info->isRaw = 0;
    info->width = info->height = 0;
    return true;
}

}  // namespace

int RawInterpolationQuality(int quality) {
    switch (quality) {
    case 1: return 1;   // VNG
    case 2: return 2;   // PPG
    case 3: return 0;   // bilinear
    default: return 3;  // AHD
    }
}

int RawHighlightMode(int highlight) {
    switch (highlight) {
    case 1: return 1;   // unclipped
    case 2: return 2;   // blend
    case 3: return 5;   // rebuild
    default: return 0;  // clip
    }
}

RawDecoder::RawDecoder(const ImagingSettings& settings, const DecodeLimits& limits)
    : settings_(settings), limits_(limits) {}

bool RawDecoder::HoldsRawData(std::span<const uint8_t> bytes) {
    Session s(settings_, nullptr);
    return s.Open(bytes) && s.HasRawData();
}

bool RawDecoder::Identify(const std::filesystem::path& path, ExifInfo* info) {
    MappedFile file;
    if (!file.Open(path)) return false;
    Session s(settings_, nullptr);
    // LibRaw turns away a file with no sensor data; its headers still tell the camera.
    if (!s.Open(file.Bytes()) || s->imgdata.idata.make[0] == '\0') return IdentifyFromTiffHeaders(file.Bytes(), info);
    if (!info) return true;
    const libraw_iparams_t& id = s->imgdata.idata;
    const libraw_imgother_t& o = s->imgdata.other;
    if (o.timestamp != 0) {
        const time_t t = o.timestamp;
        std::tm local{};
        if (localtime_r(&t, &local))
            std::strftime(info->dateTime, sizeof info->dateTime, "%a %b %e %H:%M:%S %Y\n", &local);
    }
    CopyText(info->cameraMake, sizeof info->cameraMake, id.make);
    CopyText(info->cameraModel, sizeof info->cameraModel, id.model);
    CopyText(info->description, sizeof info->description, o.desc);
    CopyText(info->owner, sizeof info->owner, o.artist);
    info->isoEquivalent = int32_t(o.iso_speed);
    info->exposureTime = o.shutter;  // seconds, long exposures included
    info->aperture = o.aperture;
    info->focalLength = float(int(o.focal_len));
    info->flashUsed = int32_t(s->imgdata.color.flash_used);
    const libraw_thumbnail_t& th = s->imgdata.thumbnail;
    if (th.tlength != 0) {
        info->thumbnailSize = (uint32_t(th.theight & 0xFFFF) << 16) | (th.twidth & 0xFFFF);
    }
    info->isRaw = s.HasRawData() ? 1 : 0;
    int w = 0, h = 0;
    if (info->isRaw && s.OutputSize(w, h)) {
        info->width = w;
        info->height = h;
        info->isColor = id.colors >= 3 ? 1 : 0;
    }
    return true;
}

bool RawDecoder::MeasureOutput(const std::filesystem::path& path, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    MappedFile file;
    if (!file.Open(path)) return false;
    Session s(settings_, nullptr);
    int w = 0, h = 0;
    if (!s.Open(file.Bytes()) || !s.HasRawData() || !s.OutputSize(w, h)) return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

RawDecoder::Size RawDecoder::GetImageSize(const std::filesystem::path& path) {
    Size size;
    MeasureOutput(path, &size.width, &size.height);
    return size;
}

std::unique_ptr<CDibImage> RawDecoder::DecodeImage(const std::filesystem::path& path, DecodeResult* result,
                                                   const std::atomic<bool>* keepGoing) {
    MappedFile file;
    if (!file.Open(path)) {
        if (result) *result = DecodeResult::Damaged;
        return nullptr;
    }
    return DecodeImage(file.Bytes(), result, keepGoing);
}

std::unique_ptr<CDibImage> RawDecoder::DecodeImage(std::span<const uint8_t> bytes, DecodeResult* result,
                                                   const std::atomic<bool>* keepGoing) {
    DecodeResult local = DecodeResult::Ok;
    DecodeResult& r = result ? *result : local;
    r = DecodeResult::Unsupported;
    Session s(settings_, keepGoing);
    if (!s.Open(bytes) || !s.HasRawData()) return nullptr;
    const libraw_image_sizes_t& sz = s->imgdata.sizes;
    int w = 0, h = 0;
    // Both what LibRaw holds while it works (four 16-bit samples a sensor pixel) and the picture.
    if (!limits_.Allows(sz.raw_width, sz.raw_height, 4, 16) || !s.OutputSize(w, h) || !limits_.Allows(w, h, 3, 16)) {
        r = DecodeResult::TooLarge;
        return nullptr;
    }
    // adjust_sizes_info_only leaves the object fit only for reporting: open it again.
    Session run(settings_, keepGoing);
    r = DecodeResult::Damaged;
    if (!run.Open(bytes) || run->unpack() != LIBRAW_SUCCESS || run->dcraw_process() != LIBRAW_SUCCESS) {
        if (keepGoing && !keepGoing->load()) r = DecodeResult::Damaged;
        return nullptr;
    }
    // The processed picture whole (LibRaw has already applied the pixel aspect and the flip),
    // written by LibRaw's own output step straight into the picture's rows: blue, green, red,
    // from the bottom row of memory up, so no second 24-bit copy of the picture is made.
    int outWidth = 0, outHeight = 0, colors = 0, bps = 0;
    run->get_mem_image_format(&outWidth, &outHeight, &colors, &bps);
    if (outWidth <= 0 || outHeight <= 0 || colors != 3 || bps != 8 || !limits_.Allows(outWidth, outHeight, 3, 8))
        return nullptr;
    if (keepGoing && !keepGoing->load()) return nullptr;
    auto image = std::make_unique<CDibImage>(settings_);
    // LibRaw steps through the rows with int arithmetic.
    if (!image->Create(outWidth, outHeight, 24) || uint64_t(image->stride) * uint64_t(outHeight) > INT32_MAX)
        return nullptr;
    uint8_t* topRow = image->GetBits() + size_t(outHeight - 1) * size_t(image->stride);
    if (run->copy_mem_image(topRow, -image->stride, 1) != LIBRAW_SUCCESS) return nullptr;
    image->saveBitCount = 24;
    r = DecodeResult::Ok;
    return image;
}

std::unique_ptr<CDibImage> RawDecoder::DecodeToImage(const std::filesystem::path& path,
                                                     const std::atomic<bool>* keepGoing, Size* sensor,
                                                     std::tm* cameraTime) {
    MappedFile file;
    if (!file.Open(path)) return nullptr;
    return DecodeToImage(file.Bytes(), keepGoing, sensor, cameraTime);
}

std::unique_ptr<CDibImage> RawDecoder::DecodeToImage(std::span<const uint8_t> bytes, const std::atomic<bool>* keepGoing,
                                                     Size* sensor, std::tm* cameraTime) {
    if (keepGoing && !keepGoing->load()) return nullptr;
    Session s(settings_, keepGoing);
    if (!s.Open(bytes)) return nullptr;
    const libraw_thumbnail_t& th = s->imgdata.thumbnail;
    if (th.tlength == 0 || th.tlength > bytes.size()) return nullptr;  // a thumbnail past the end
    if (th.tformat == LIBRAW_THUMBNAIL_BITMAP && !limits_.Allows(th.twidth, th.theight)) return nullptr;
    if (s->unpack_thumb() != LIBRAW_SUCCESS) return nullptr;
    ProcessedImage out;
    int err = 0;
    out.image = s->dcraw_make_mem_thumb(&err);
    if (!out.image || (keepGoing && !keepGoing->load())) return nullptr;
    std::unique_ptr<CDibImage> image;
    if (out.image->type == LIBRAW_IMAGE_JPEG) {
        JpegReader jpeg;
        PackedDib dib;
        const std::span<const uint8_t> stream(out.image->data, out.image->data_size);
        if (jpeg.Open(stream, limits_) != DecodeResult::Ok || jpeg.Decode(dib) != DecodeResult::Ok) return nullptr;
        image = std::make_unique<CDibImage>(settings_);
        if (!image->Attach(std::move(dib))) return nullptr;
        image->saveBitCount = 24;
    } else if (out.image->type == LIBRAW_IMAGE_BITMAP && out.image->colors == 3 && out.image->bits == 8) {
        // Rows as they are, bounded by the block's length.
        image = FromRgbRows(out.image->data, out.image->data_size, out.image->width, out.image->height,
                            size_t(out.image->width) * 3, settings_, keepGoing);
    }
    if (!image) return nullptr;
    if (sensor) {
        sensor->width = s->imgdata.sizes.raw_width;
        sensor->height = s->imgdata.sizes.raw_height;
    }
    if (cameraTime && s->imgdata.other.timestamp != 0) {
        const time_t t = s->imgdata.other.timestamp;
        localtime_r(&t, cameraTime);
    }
    return image;
}

std::unique_ptr<ExifInfo> RawDecoder::IdentifyToNewRecord(const std::filesystem::path& path) {
    auto info = std::make_unique<ExifInfo>();
    if (!Identify(path, info.get())) return nullptr;
    return info;
}

bool RawDecoder::HasCameraTimestamp(const std::filesystem::path& path) {
    MappedFile file;
    if (!file.Open(path)) return false;
    Session s(settings_, nullptr);
    return s.Open(file.Bytes()) && s->imgdata.other.timestamp != 0;
}

bool RawDecoder::SetFileTimeFromCamera(const std::filesystem::path& path) {
    time_t stamp = 0;
    {
        MappedFile file;
        if (!file.Open(path)) return false;
        Session s(settings_, nullptr);
        if (!s.Open(file.Bytes()) || s->imgdata.other.timestamp == 0) return false;
        stamp = s->imgdata.other.timestamp;
    }
    const struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace img
