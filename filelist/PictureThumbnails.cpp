#include "filelist/PictureThumbnails.h"

#include "imaging/PictureGate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "common/ByteReader.h"
#include "common/SearchFilter.h"
#include "imaging/DepthConvert.h"
#include "imaging/DibImage.h"
#include "imaging/ImageOwner.h"
#include "imaging/LoadDispatch.h"
#include "imaging/NativeImageFile.h"
#include "imaging/PackedDib.h"
#include "imaging/formats/ExifReader.h"
#include "imaging/formats/GifFile.h"
#include "imaging/formats/JpegFile.h"
#include "imaging/formats/PcxFile.h"
#include "imaging/formats/PhotoCdFile.h"
#include "imaging/formats/TiffFile.h"
#include "imaging/formats/PngFile.h"
#include "imaging/formats/PsdFile.h"
#include "imaging/formats/PspFile.h"
#include "imaging/formats/RawDecoder.h"
#include "imaging/formats/TgaFile.h"
#include "filelist/VideoFrame.h"

namespace orv {

namespace {

bool IsRegularFile(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool KeepGoing(const std::atomic<bool>* flag) { return !flag || flag->load(std::memory_order_relaxed); }

PictureSize ClampToOne(PictureSize s) { return {std::max(s.width, 1), std::max(s.height, 1)}; }

PictureSize FitRule(int64_t width, int64_t height, int64_t boxW, int64_t boxH) {
    if (width <= boxW && height <= boxH) return {int32_t(width), int32_t(height)};
    if (boxW <= 0 || boxH <= 0) return {};
    // The ratios are single-precision values; the sides are divided by the larger one.
    const float rx = float(double(width) / double(boxW));
    const float ry = float(double(height) / double(boxH));
    const float r = rx > ry ? rx : ry;
    return {int32_t(double(width) / double(r)), int32_t(double(height) / double(r))};
}

// ---- the triangle-filter resampler ----

struct Tap {
    int first = 0;
    std::vector<float> weights;
};

// For each target index the source indexes it reads and their normalised weights. Shrinking
// widens the tent to the scale, so every source pixel counts.
std::vector<Tap> MakeTaps(int srcN, int dstN) {
    std::vector<Tap> taps(static_cast<size_t>(dstN));
    const double scale = double(srcN) / double(dstN);
    const double support = std::max(1.0, scale);
    for (int i = 0; i < dstN; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        int left = int(std::ceil(centre - support));
        int right = int(std::floor(centre + support));
        left = std::max(left, 0);
        right = std::min(right, srcN - 1);
        if (right < left) left = right = std::clamp(int(std::lround(centre)), 0, srcN - 1);
        Tap& t = taps[size_t(i)];
        t.first = left;
        double sum = 0;
        for (int j = left; j <= right; ++j) {
            const double w = std::max(0.0, 1.0 - std::abs(j - centre) / support);
            t.weights.push_back(float(w));
            sum += w;
        }
        if (sum <= 0) {
            t.weights.assign(t.weights.size(), 0.0f);
            t.weights[0] = 1.0f;
        } else {
            for (float& w : t.weights) w = float(w / sum);
        }
    }
    return taps;
}

// Resamples a picture whose rows `readRow(y, out)` delivers as RGBA floats (srcW x 4 values).
// One source row at a time: each is filtered across, then added into the target rows whose tent
// covers it; a target row is finished once its last source row is in. Only those few open rows
// are held (a handful at any scale), never the whole picture as floats.
template <typename RowReader>
RgbaImage ResampleRows(int srcW, int srcH, int dstW, int dstH, RowReader readRow) {
    RgbaImage out;
    dstW = std::max(dstW, 1);
    dstH = std::max(dstH, 1);
    const auto xTaps = MakeTaps(srcW, dstW);
    const auto yTaps = MakeTaps(srcH, dstH);
    const size_t rowFloats = size_t(dstW) * 4;
    out.width = uint32_t(dstW);
    out.height = uint32_t(dstH);
    out.pixels.resize(rowFloats * size_t(dstH));
    std::vector<float> rowIn(size_t(srcW) * 4);
    std::vector<float> across(rowFloats);
    // The open target rows firstOpen, firstOpen + 1, ... with their sums; finished rows give
    // their buffers back for the next ones.
    std::deque<std::vector<float>> open;
    std::vector<std::vector<float>> spare;
    int firstOpen = 0, nextOpen = 0;
    const auto lastSource = [&](int d) { return yTaps[size_t(d)].first + int(yTaps[size_t(d)].weights.size()) - 1; };
    for (int y = 0; y < srcH && firstOpen < dstH; ++y) {
        while (nextOpen < dstH && yTaps[size_t(nextOpen)].first <= y) {
            if (spare.empty()) spare.emplace_back(rowFloats);
            open.push_back(std::move(spare.back()));
            spare.pop_back();
            open.back().assign(rowFloats, 0.0f);
            ++nextOpen;
        }
        if (firstOpen == nextOpen) continue;  // no target row reads this source row
        readRow(y, rowIn.data());
        for (int x = 0; x < dstW; ++x) {
            const Tap& t = xTaps[size_t(x)];
            float acc[4] = {0, 0, 0, 0};
            const float* s = &rowIn[size_t(t.first) * 4];
            for (float w : t.weights) {
                acc[0] += s[0] * w, acc[1] += s[1] * w, acc[2] += s[2] * w, acc[3] += s[3] * w;
                s += 4;
            }
            std::memcpy(&across[size_t(x) * 4], acc, sizeof acc);
        }
        for (int d = firstOpen; d < nextOpen; ++d) {
            const Tap& t = yTaps[size_t(d)];
            if (y < t.first || y > lastSource(d)) continue;
            const float w = t.weights[size_t(y - t.first)];
            float* sums = open[size_t(d - firstOpen)].data();
            for (size_t i = 0; i < rowFloats; ++i) sums[i] += across[i] * w;
        }
        while (firstOpen < nextOpen && lastSource(firstOpen) <= y) {
            const float* sums = open.front().data();
            uint8_t* o = &out.pixels[size_t(firstOpen) * rowFloats];
            for (size_t i = 0; i < rowFloats; ++i) o[i] = uint8_t(std::clamp(std::lround(sums[i]), 0L, 255L));
            spare.push_back(std::move(open.front()));
            open.pop_front();
            ++firstOpen;
        }
    }
    return out;
}

// A decoded picture (any depth the library holds) made 24-bit.
img::PackedDib To24Bit(img::PackedDib dib) {
    if (dib.IsNull() || img::GetDibBitCount(dib.Data()) == 24) return dib;
    return img::ConvertDibFormat(dib, 0, 24, false, 0, 0, nullptr);
}

// The picture flattened on white and shrunk to the size.
RgbaImage DecodedToRgba(const DecodedPicture& pic, int dstW, int dstH) {
    const uint8_t* d = pic.dib.Data();
    const int w = img::GetDibWidth(d), h = img::GetDibHeight(d);
    const int64_t stride = img::DibStride(w, 24);
    const uint8_t* pixels = img::LocateDibPixels(d);
    const uint8_t* mask = pic.mask.get();
    return ResampleRows(w, h, dstW, dstH, [&](int y, float* out) {
        const uint8_t* row = pixels + size_t(h - 1 - y) * size_t(stride);
        const uint8_t* m = mask ? mask + size_t(y) * size_t(w) : nullptr;
        for (int x = 0; x < w; ++x, row += 3, out += 4) {
            const float a = m ? m[x] / 255.0f : 1.0f;
            const float white = 255.0f * (1.0f - a);
            out[0] = row[2] * a + white;
            out[1] = row[1] * a + white;
            out[2] = row[0] * a + white;
            out[3] = 255.0f;
        }
    });
}

DecodedPicture FromImage(img::CDibImage& image) {
    DecodedPicture pic;
    const int w = image.GetWidth(), h = image.GetHeight();
    std::unique_ptr<uint8_t[]> mask = image.HasMask() ? image.DetachMask() : nullptr;
    pic.dib = To24Bit(image.Detach());
    if (pic.dib.IsNull()) return pic;
    pic.mask = std::move(mask);
    pic.full = {w, h};
    return pic;
}

// ---- routes by type code ----

using Prober = bool (*)(const std::filesystem::path&, int*, int*);
using Loader = DecodedPicture (*)(const std::filesystem::path&, const std::atomic<bool>*, PictureSize covering,
                                  uint16_t code);

DecodedPicture LoadThroughDispatcher(const std::filesystem::path& path, const std::atomic<bool>* keepGoing, PictureSize,
                                     uint16_t code) {
    img::PictureRequest request;
    request.code = code;
    img::PictureLoad load = img::LoadPicture(path, request);
    // A picture read only in part comes with its reason, which a thumbnail cannot show: none is
    // made of it, as of a file that does not read.
    if (!load.image || load.result != img::DecodeResult::Ok || !KeepGoing(keepGoing)) return {};
    return FromImage(*load.image);
}

DecodedPicture LoadNative(const std::filesystem::path& path, const std::atomic<bool>*, PictureSize, uint16_t) {
    auto image = LoadNativeImageFile(path);
    return image ? FromImage(*image) : DecodedPicture{};
}

DecodedPicture LoadPhotoCd(const std::filesystem::path& path, const std::atomic<bool>*, PictureSize, uint16_t) {
    DecodedPicture pic;
    pic.dib = To24Bit(img::LoadPhotoCdImage(path, 0));
    if (pic.Ok()) pic.full = {img::GetDibWidth(pic.dib.Data()), img::GetDibHeight(pic.dib.Data())};
    return pic;
}

// PCX and TGA decode with the keep-going flag: a dropped flag stops them between rows.
DecodedPicture LoadPcx(const std::filesystem::path& path, const std::atomic<bool>* keepGoing, PictureSize, uint16_t) {
    DecodedPicture pic;
    pic.dib = img::ReadPcxFile(path, keepGoing);
    return pic;
}

DecodedPicture LoadTga(const std::filesystem::path& path, const std::atomic<bool>* keepGoing, PictureSize, uint16_t) {
    DecodedPicture pic;
    img::TgaReader reader;
    pic.dib = reader.Read(path, keepGoing);
    return pic;
}

// The EXIF thumbnail of a JPEG when it covers `covering` at the picture's own aspect.
img::PackedDib ExifThumbnail(const std::filesystem::path& path, PictureSize full, PictureSize covering) {
    auto exif = img::ReadExifInfo(path);
    if (!exif || exif->thumbnailSize == 0 || exif->thumbnailSize > (1u << 20)) return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    std::vector<uint8_t> bytes(exif->thumbnailSize);
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), off_t(exif->thumbnailOffset));
    ::close(fd);
    if (got != ssize_t(bytes.size())) return {};
    img::PackedDib dib = img::ReadJpegMemory(bytes.data(), bytes.size());
    if (dib.IsNull()) return {};
    const int64_t tw = img::GetDibWidth(dib.Data()), th = img::GetDibHeight(dib.Data());
    if (tw < covering.width || th < covering.height) return {};
    // Same aspect within a pixel of the thumbnail: letterboxed or cropped previews are refused.
    if (std::llabs(tw * full.height - th * full.width) > std::max<int64_t>(full.width, full.height)) return {};
    return dib;
}

DecodedPicture LoadJpeg(const std::filesystem::path& path, const std::atomic<bool>* keepGoing, PictureSize covering,
                        uint16_t) {
    DecodedPicture pic;
    int w = 0, h = 0;
    if (!img::GetJpegImageSize(path, &w, &h) || w <= 0 || h <= 0) return pic;
    pic.full = {w, h};
    if (!covering.IsEmpty()) {
        pic.dib = ExifThumbnail(path, pic.full, covering);
        if (pic.Ok()) return pic;
    }
    img::JpegDecodeOptions options;
    options.minWidth = covering.width;
    options.minHeight = covering.height;
    options.keepGoing = keepGoing;
    pic.dib = img::ReadJpegFile(path, nullptr, options);
    return pic;
}

bool ProbeNative(const std::filesystem::path& p, int* w, int* h) { return img::GetNativeImageSize(p, w, h); }
bool ProbeBmp(const std::filesystem::path& p, int* w, int* h) { return img::ReadBmpImageSize(p, w, h); }
bool ProbeGif(const std::filesystem::path& p, int* w, int* h) { return img::GetGifImageSize(p, w, h); }
bool ProbeJpeg(const std::filesystem::path& p, int* w, int* h) { return img::GetJpegImageSize(p, w, h); }
bool ProbePng(const std::filesystem::path& p, int* w, int* h) { return img::GetPngImageSize(p, w, h); }
bool ProbePcx(const std::filesystem::path& p, int* w, int* h) { return img::GetPcxImageSize(p, w, h); }
bool ProbeTga(const std::filesystem::path& p, int* w, int* h) { return img::GetTgaImageSize(p, w, h); }
bool ProbeTiff(const std::filesystem::path& p, int* w, int* h) { return img::GetTiffImageSize(p, w, h); }
bool ProbePsd(const std::filesystem::path& p, int* w, int* h) { return img::GetPsdImageSize(p, w, h); }
bool ProbePsp(const std::filesystem::path& p, int* w, int* h) { return img::GetPspImageSize(p, w, h); }

// The first page through the TIFF reader, abandoned when the keep-going flag turns false.
DecodedPicture LoadTiff(const std::filesystem::path& path, const std::atomic<bool>* keepGoing, PictureSize, uint16_t) {
    img::TiffReadOptions options;
    options.firstPageOnly = true;
    options.keepGoing = keepGoing;
    auto image = img::ReadTiffFile(path, nullptr, options);
    return image && KeepGoing(keepGoing) ? FromImage(*image) : DecodedPicture{};
}

// Camera raw files, and JPEG and TIFF files that LibRaw reads as raw data: the output size LibRaw
// makes, then (for JPEG and TIFF) the file's own header.
bool ProbeRaw(const std::filesystem::path& p, int* w, int* h) { return img::RawDecoder().MeasureOutput(p, w, h); }
bool ProbeRawThenJpeg(const std::filesystem::path& p, int* w, int* h) {
    return ProbeRaw(p, w, h) || ProbeJpeg(p, w, h);
}
bool ProbeRawThenTiff(const std::filesystem::path& p, int* w, int* h) {
    return ProbeRaw(p, w, h) || ProbeTiff(p, w, h);
}

// The embedded thumbnail of a raw file; the full size is the sensor's.
DecodedPicture LoadRawThumbnail(const std::filesystem::path& path, const std::atomic<bool>* keepGoing, PictureSize,
                                uint16_t) {
    img::RawDecoder::Size sensor;
    auto image = img::RawDecoder().DecodeToImage(path, keepGoing, &sensor);
    if (!image || !KeepGoing(keepGoing)) return {};
    DecodedPicture pic = FromImage(*image);
    if (sensor.width > 0 && sensor.height > 0) pic.full = {sensor.width, sensor.height};
    return pic;
}

// JPEG and TIFF: the raw decoder's thumbnail first, then the file's own route.
DecodedPicture LoadRawThenJpeg(const std::filesystem::path& path, const std::atomic<bool>* keepGoing,
                               PictureSize covering, uint16_t code) {
    DecodedPicture pic = LoadRawThumbnail(path, keepGoing, covering, code);
    if (pic.Ok() || !KeepGoing(keepGoing)) return pic;
    return LoadJpeg(path, keepGoing, covering, code);
}

DecodedPicture LoadRawThenTiff(const std::filesystem::path& path, const std::atomic<bool>* keepGoing,
                               PictureSize covering, uint16_t code) {
    DecodedPicture pic = LoadRawThumbnail(path, keepGoing, covering, code);
    if (pic.Ok() || !KeepGoing(keepGoing)) return pic;
    return LoadTiff(path, keepGoing, covering, code);
}

// A video's first frame (AVI and the other files of its code); its size is known only by
// decoding, so it has no header prober.
DecodedPicture LoadVideoFrame(const std::filesystem::path& path, const std::atomic<bool>* keepGoing, PictureSize,
                              uint16_t code) {
    // A picture named as a video is a picture: the gate for pixels reads it, its header checked
    // against the budget first. The media framework gets only what is not a picture.
    if (img::IsPictureFile(path)) return LoadThroughDispatcher(path, keepGoing, {}, code);
    DecodedPicture pic;
    pic.dib = GrabFirstVideoFrame(path, keepGoing);
    if (pic.Ok()) pic.full = {img::GetDibWidth(pic.dib.Data()), img::GetDibHeight(pic.dib.Data())};
    return pic;
}

struct PictureRoute {
    uint16_t code;
    Prober probe;  // null: the size is not known without decoding
    Loader load;
};

// One row per type code; a code without a row has no size and no thumbnail.
constexpr PictureRoute kRoutes[] = {
    {img::kTypeIcon, nullptr, LoadThroughDispatcher},
    {img::kTypeNative, ProbeNative, LoadNative},
    {img::kTypeBmp, ProbeBmp, LoadThroughDispatcher},
    {img::kTypeGif, ProbeGif, LoadThroughDispatcher},
    {img::kTypeJpeg, ProbeRawThenJpeg, LoadRawThenJpeg},
    {img::kTypePhotoCd, nullptr, LoadPhotoCd},
    {img::kTypePcx, ProbePcx, LoadPcx},
    {img::kTypeTga, ProbeTga, LoadTga},
    {img::kTypeTiff, ProbeRawThenTiff, LoadRawThenTiff},
    {img::kTypePng, ProbePng, LoadThroughDispatcher},
    {img::kTypeJpeg2000, nullptr, LoadThroughDispatcher},
    {img::kTypePsd, ProbePsd, LoadThroughDispatcher},
    {img::kTypePsp, ProbePsp, LoadThroughDispatcher},
    {img::kTypeWbmp, nullptr, LoadThroughDispatcher},
    {img::kTypeCameraRaw, ProbeRaw, LoadRawThumbnail},
    {img::kTypeVideo, nullptr, LoadVideoFrame},
};

const PictureRoute* FindRoute(uint16_t code) {
    for (const PictureRoute& r : kRoutes)
        if (r.code == code) return &r;
    return nullptr;
}

}  // namespace

PictureSize FitToThumbnailCell(int64_t width, int64_t height) {
    return FitRule(width, height, kThumbnailCellSize.width - kThumbnailMargin,
                   kThumbnailCellSize.height - kThumbnailMargin);
}

PictureSize FitToBoxWithMargin(int64_t width, int64_t height, int64_t boxWidth, int64_t boxHeight) {
    return FitRule(width, height, boxWidth - kThumbnailMargin, boxHeight - kThumbnailMargin);
}

PictureSize ShrinkSizeToFit(int64_t width, int64_t height, int64_t boxWidth, int64_t boxHeight) {
    return FitRule(width, height, boxWidth, boxHeight);
}

PictureSize GetImageFileSize(const std::filesystem::path& path, uint16_t typeCode) {
    if (typeCode == img::kTypePhotoCd) return {4096, 6144};
    const PictureRoute* route = FindRoute(typeCode);
    if (!route || !route->probe || !IsRegularFile(path)) return {};
    int w = 0, h = 0;
    if (!route->probe(path, &w, &h) || w <= 0 || h <= 0) return {};
    return {w, h};
}

bool GetImageFileSizeFor(const std::filesystem::path& path, uint16_t typeCode, int* width, int* height) {
    const PictureSize s = GetImageFileSize(path, typeCode);
    if (width) *width = s.width;
    if (height) *height = s.height;
    return !s.IsEmpty();
}

void RegisterPictureProbes() { RegisterImageFileSizeFunction(&GetImageFileSizeFor); }

img::PackedDib CopyPackedDib(std::span<const uint8_t> bytes) {
    if (bytes.size() < 40) return {};
    const uint32_t headerSize = LoadU32LE(bytes.data());
    const uint32_t sizeImage = LoadU32LE(bytes.data() + 20);
    if ((headerSize != 40 && headerSize != 108 && headerSize != 124) || headerSize > bytes.size() || sizeImage == 0)
        return {};
    const uint64_t total = uint64_t(headerSize) + img::GetDibTableAndMaskBytes(bytes.data()) + sizeImage;
    if (total > bytes.size()) return {};
    return img::PackedDib::CopyOf(bytes.data(), static_cast<size_t>(total));
}

std::unique_ptr<img::CDibImage> LoadNativeImageFile(const std::filesystem::path& path) {
    if (!IsRegularFile(path)) return nullptr;
    auto image = std::make_unique<img::CDibImage>();
    img::ImageDocValues values;
    if (!img::ReadNativeImageFile(path, *image, values) || image->GetDibHandle().IsNull()) return nullptr;
    return image;
}

DecodedPicture LoadPictureForThumbnail(const std::filesystem::path& path, const std::atomic<bool>* keepGoing,
                                       uint16_t typeCode, PictureSize covering) {
    const PictureRoute* route = FindRoute(typeCode);
    if (!route || !IsRegularFile(path) || !KeepGoing(keepGoing)) return {};
    DecodedPicture pic = route->load(path, keepGoing, covering, typeCode);
    if (!pic.Ok()) return {};
    pic.dib = To24Bit(std::move(pic.dib));
    if (!pic.Ok()) return {};
    if (pic.full.IsEmpty()) pic.full = {img::GetDibWidth(pic.dib.Data()), img::GetDibHeight(pic.dib.Data())};
    return pic;
}

std::unique_ptr<RgbaImage> MakeThumbnailImage(const std::filesystem::path& path, const std::atomic<bool>* keepGoing,
                                              uint16_t typeCode, PictureSize* pictureSize, PictureSize* thumbSize) {
    // What the thumbnail will be: known before decoding for types with a header prober, so a
    // JPEG decodes at the smallest scale that still covers it.
    PictureSize covering;
    const PictureSize probed = GetImageFileSize(path, typeCode);
    if (!probed.IsEmpty() && typeCode != img::kTypePhotoCd)
        covering = ClampToOne(FitToThumbnailCell(probed.width, probed.height));
    DecodedPicture pic = LoadPictureForThumbnail(path, keepGoing, typeCode, covering);
    if (!pic.Ok() || !KeepGoing(keepGoing)) return nullptr;
    const PictureSize thumb = ClampToOne(FitToThumbnailCell(pic.full.width, pic.full.height));
    auto out = std::make_unique<RgbaImage>(DecodedToRgba(pic, thumb.width, thumb.height));
    if (pictureSize) *pictureSize = pic.full;
    if (thumbSize) *thumbSize = thumb;
    return out;
}

std::unique_ptr<RgbaImage> LoadPictureFitted(const std::filesystem::path& path, uint16_t typeCode, int boxWidth,
                                             int boxHeight) {
    PictureSize covering;
    const PictureSize probed = GetImageFileSize(path, typeCode);
    const bool keepFull = boxWidth == 0 && boxHeight == 0;
    if (!keepFull && !probed.IsEmpty() && typeCode != img::kTypePhotoCd)
        covering = ClampToOne(ShrinkSizeToFit(probed.width, probed.height, boxWidth, boxHeight));
    DecodedPicture pic = LoadPictureForThumbnail(path, nullptr, typeCode, covering);
    if (!pic.Ok()) return nullptr;
    PictureSize size = pic.full;
    if (!keepFull) size = ClampToOne(ShrinkSizeToFit(pic.full.width, pic.full.height, boxWidth, boxHeight));
    // The picture made is held whole: the viewer's decode limits apply to it as to a decode.
    if (!img::DecodeLimits{}.Allows(size.width, size.height)) return nullptr;
    return std::make_unique<RgbaImage>(DecodedToRgba(pic, size.width, size.height));
}

CellPlacement PlaceInThumbnailCell(int cellX, int cellY, int cellWidth, int cellHeight, int thumbWidth,
                                   int thumbHeight) {
    CellPlacement p;
    PictureSize size{thumbWidth, thumbHeight};
    if (thumbWidth > cellWidth - 8 || thumbHeight > cellHeight - 8) {
        size = ClampToOne(FitToBoxWithMargin(thumbWidth, thumbHeight, cellWidth - 8, cellHeight - 8));
        p.scaled = true;
    }
    p.width = size.width;
    p.height = size.height;
    p.x = cellX + (cellWidth - size.width - 4) / 2 + 2;
    p.y = cellY + (cellHeight - size.height - 4) / 2 + 2;
    return p;
}

RgbaImage ResampleRgba(const RgbaImage& source, int width, int height) {
    const int w = int(source.width), h = int(source.height);
    if (w <= 0 || h <= 0 || source.pixels.size() < size_t(w) * size_t(h) * 4) return {};
    return ResampleRows(w, h, width, height, [&](int y, float* out) {
        const uint8_t* row = &source.pixels[size_t(y) * size_t(w) * 4];
        for (int i = 0; i < w * 4; ++i) out[i] = row[i];
    });
}

std::unique_ptr<RgbaImage> MakeCenteredThumbnail(int cellWidth, int cellHeight, const RgbaImage& image) {
    const int64_t w = image.width, h = image.height;
    if (w == 0 || h == 0 || cellWidth <= 0 || cellHeight <= 0) return nullptr;
    int64_t dw = w, dh = h;
    if (cellWidth < w || cellHeight < h) {
        // MulDiv rounds to nearest.
        dw = cellWidth;
        dh = (h * cellWidth + w / 2) / w;
        if (dh > cellHeight) {
            dw = (w * cellHeight + h / 2) / h;
            dh = cellHeight;
        }
    }
    auto out = std::make_unique<RgbaImage>();
    out->width = uint32_t(cellWidth);
    out->height = uint32_t(cellHeight);
    out->pixels.assign(size_t(cellWidth) * size_t(cellHeight) * 4, 0);
    for (size_t i = 3; i < out->pixels.size(); i += 4) out->pixels[i] = 255;
    const RgbaImage drawn = (dw == w && dh == h) ? image : ResampleRgba(image, int(dw), int(dh));
    const int64_t left = (cellWidth - int64_t(drawn.width)) / 2, top = (cellHeight - int64_t(drawn.height)) / 2;
    for (uint32_t y = 0; y < drawn.height; ++y)
        std::memcpy(&out->pixels[(size_t(top + y) * size_t(cellWidth) + size_t(left)) * 4],
                    &drawn.pixels[size_t(y) * drawn.width * 4], size_t(drawn.width) * 4);
    return out;
}

}  // namespace orv
