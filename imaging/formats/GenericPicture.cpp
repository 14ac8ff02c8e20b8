#include "imaging/formats/GenericPicture.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/Process.h"
#include "common/UserFolders.h"
#include "imaging/formats/BmpFile.h"
#include "imaging/formats/GifFile.h"
#include "imaging/formats/JpegFile.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/PcxFile.h"
#include "imaging/formats/PnmFile.h"
#include "imaging/formats/PictureHeader.h"
#include "imaging/formats/PngFile.h"
#include "imaging/loader/PictureLoaderAnswer.h"

namespace img {

namespace {

// The gdk-pixbuf loader of each kind; null where the kind is not handed on. TIFF content has a
// reader of its own that checks every strip against the limits; it is never handed on.
const char* LoaderName(PictureKind kind) {
    switch (kind) {
    case PictureKind::Pcx: return "pcx";
    case PictureKind::Targa: return "tga";
    case PictureKind::Psd: return "psd";
    case PictureKind::Pnm: return "pnm";
    case PictureKind::Png: return "png";
    case PictureKind::Jpeg: return "jpeg";
    case PictureKind::Gif: return "gif";
    case PictureKind::Bmp: return "bmp";
    case PictureKind::Xpm: return "xpm";
    case PictureKind::Xbm: return "xbm";
    case PictureKind::Svg: return "svg";
    case PictureKind::Qtif: return "qtif";
    case PictureKind::Icns: return "icns";
    case PictureKind::Ani: return "ani";
    default: return nullptr;
    }
}

// The loaders run in a helper program of their own (orv-picture-loader): what one of them does
// inside (a wrapper's second loader, an icon file decoded whole before its size is told) costs
// that program's address space and time (DecodeLimits::helperMilliseconds), never this
// program's.
// Room for the loader's picture at the pixel limit (four bytes a pixel) and its working memory.
uint64_t AddressSpaceMb(const DecodeLimits& limits) { return limits.maxPixels * 4 / (1024 * 1024) + 96; }

DecodeResult FromStatus(LoaderStatus status) {
    switch (status) {
    case LoaderStatus::Whole: return DecodeResult::Ok;
    case LoaderStatus::PartTruncated:
    case LoaderStatus::Truncated: return DecodeResult::Truncated;
    case LoaderStatus::TooLarge: return DecodeResult::TooLarge;
    case LoaderStatus::Unsupported: return DecodeResult::Unsupported;
    case LoaderStatus::PartDamaged:
    case LoaderStatus::Damaged: break;
    }
    return DecodeResult::Damaged;
}

// True when a JPEG's data reaches its end marker: the markers are walked to the first scan,
// then the scans' data (where 0xFF is followed by 0 or a restart number) and the segments
// between progressive scans. The desktop's JPEG loader makes up the rows of a cut file.
bool JpegReachesEnd(std::span<const uint8_t> b) {
    size_t at = 2;
    bool inScan = false;
    while (at + 1 < b.size()) {
        if (inScan) {
            if (b[at] != 0xFF || b[at + 1] == 0 || (b[at + 1] >= 0xD0 && b[at + 1] <= 0xD7) || b[at + 1] == 0xFF) {
                ++at;
                continue;
            }
            inScan = false;
        }
        if (b[at] != 0xFF) return false;
        const uint8_t marker = b[at + 1];
        if (marker == 0xD9) return true;
        if (marker == 0xFF) {
            ++at;  // fill bytes
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;  // markers without a segment
            continue;
        }
        if (at + 4 > b.size()) return false;
        const size_t length = size_t(b[at + 2]) << 8 | b[at + 3];
        if (length < 2 || at + 2 + length > b.size()) return false;
        at += 2 + length;
        inScan = marker == 0xDA;
    }
    return false;
}

// What the program's own reader of the kind finds wrong in a file the loader read as whole.
// The desktop's loaders make up what a damaged file lacks without a word: a JPEG's corrupt scan
// data, a GIF whose image data ends before its last pixel (the loader's word alone counts for
// GIFs, see the helper), a PCX whose run-length data no longer fits its planes, a plain Netpbm
// file cut inside its last number. Ok where the own reader finds nothing, or cannot judge.
DecodeResult OwnReaderVerdict(PictureKind kind, std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    DecodeResult verdict = DecodeResult::Ok;
    PackedDib dib;
    switch (kind) {
    case PictureKind::Jpeg: {
        // At the smallest scale: every scan is still decoded whole, only the pixels made are few.
        JpegReader reader;
        JpegDecodeOptions options;
        options.minWidth = options.minHeight = 1;
        if (reader.Open(bytes, limits) == DecodeResult::Ok) verdict = reader.Decode(dib, options);
        break;
    }
    case PictureKind::Gif: {
        GifReader reader;
        if (reader.Open(bytes, limits) == DecodeResult::Ok) verdict = reader.Decode(dib);
        break;
    }
    case PictureKind::Pcx: {
        PcxReader reader;
        if (reader.Open(bytes, limits) == DecodeResult::Ok) verdict = reader.Decode(dib);
        break;
    }
    case PictureKind::Pnm: {
        PnmReadOptions options;
        options.firstPageOnly = true;
        options.limits = limits;
        ReadPnmMemory(bytes, nullptr, options, &verdict);
        break;
    }
    default: break;
    }
    return verdict == DecodeResult::Truncated || verdict == DecodeResult::Damaged ? verdict : DecodeResult::Ok;
}

// Runs the loader of `loaderName` on the file; with `out`, the picture is read into it (whole or
// the rows read), without it only the size is asked. The reason, and the size in `head`.
DecodeResult RunLoader(const std::filesystem::path& path, const char* loaderName, const DecodeLimits& limits,
                       PackedDib* out, LoaderAnswerHead& head, const std::atomic<bool>* keepGoing = nullptr) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return DecodeResult::Unsupported;
    const std::filesystem::path helper = PictureHelperPath();
    const std::vector<std::string> argv = {helper.string(),
                                           loaderName,
                                           out ? "picture" : "size",
                                           std::to_string(limits.maxPixels),
                                           std::to_string(limits.maxSide),
                                           std::to_string(AddressSpaceMb(limits))};
    size_t got = 0;
    bool bad = false;
    PackedDib dib;
    size_t rowBytes = 0, pixelBytes = 0;
    auto reader = [&](std::span<const uint8_t> piece) {
        while (!piece.empty()) {
            if (got < sizeof head) {
                const size_t n = std::min(piece.size(), sizeof head - got);
                std::memcpy(reinterpret_cast<uint8_t*>(&head) + got, piece.data(), n);
                got += n, piece = piece.subspan(n);
                if (got < sizeof head) return true;
                if (std::memcmp(head.magic, kLoaderAnswerMagic, sizeof head.magic) != 0 ||
                    head.status > uint32_t(LoaderStatus::Unsupported)) {
                    bad = true;
                    return false;
                }
                const auto status = LoaderStatus(head.status);
                if (!out || (status != LoaderStatus::Whole && status != LoaderStatus::PartTruncated &&
                             status != LoaderStatus::PartDamaged))
                    continue;  // nothing follows the head
                if (!limits.Allows(head.width, head.height) || head.rowsRead < 1 || head.rowsRead > head.height) {
                    bad = true;
                    return false;
                }
                dib = CreateEmptyDib(head.width, head.height, 24);
                if (dib.IsNull()) return false;  // no memory for it
                rowBytes = size_t(head.width) * 3;
                continue;
            }
            // Rows, top-down.
            if (dib.IsNull() || pixelBytes + piece.size() > rowBytes * size_t(head.height)) {
                bad = true;
                return false;
            }
            while (!piece.empty()) {
                const size_t y = pixelBytes / rowBytes, x = pixelBytes % rowBytes;
                const size_t n = std::min(piece.size(), rowBytes - x);
                std::memcpy(GetDibPixelAddressTopDown(dib.Data(), 0, int(y)) + x, piece.data(), n);
                pixelBytes += n, piece = piece.subspan(n);
            }
        }
        return true;
    };
    const orv::HelperOutcome outcome = orv::RunHelper(
        argv, fd, {int(limits.helperMilliseconds), sizeof head + limits.maxPixels * 3, keepGoing}, reader);
    ::close(fd);
    if (keepGoing && !keepGoing->load(std::memory_order_relaxed)) return DecodeResult::Stopped;
    // The helper's own failures are said as such: they tell nothing of the file.
    switch (outcome.end) {
    case orv::HelperEnd::NotStarted:
        return ::access(helper.c_str(), F_OK) != 0 ? DecodeResult::HelperMissing : DecodeResult::HelperNotRunnable;
    case orv::HelperEnd::TimedOut: return DecodeResult::HelperTimedOut;
    case orv::HelperEnd::Signalled: return DecodeResult::HelperKilled;
    case orv::HelperEnd::Exited:
        if (outcome.code == 0 && !bad && got == sizeof head) break;
        // A head that is whole but ended short of its rows, or no head at all, or an exit
        // status the helper never gives with an answer.
        return bad || got != 0 ? DecodeResult::HelperGarbled : DecodeResult::HelperKilled;
    default:
        // A picture we had no memory for (the reader stopped when the picture could not be made).
        if (!bad && got == sizeof head && out && dib.IsNull()) return DecodeResult::TooLarge;
        return DecodeResult::HelperGarbled;
    }
    const DecodeResult result = FromStatus(LoaderStatus(head.status));
    if (!out || dib.IsNull()) return result;
    if (pixelBytes != rowBytes * size_t(head.height)) return DecodeResult::HelperGarbled;  // rows missing
    *out = std::move(dib);
    return result;
}

}  // namespace

std::filesystem::path PictureHelperPath() { return orv::GetModuleFolder() / "orv-picture-loader"; }

bool HasTargaName(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    for (const char* name : {".tga", ".vda", ".icb", ".vst"})
        if (strcasecmp(ext.c_str(), name) == 0) return true;
    return false;
}

DecodeResult LoadPictureAsBitmap(const std::filesystem::path& path, PackedDib& out, const DecodeLimits& limits,
                                 bool meantAsTarga, const std::atomic<bool>* keepGoing) {
    MappedFile file;
    if (!file.Open(path)) return DecodeResult::Unsupported;
    const std::span<const uint8_t> bytes = file.Bytes();
    PictureHeader header;
    const DecodeResult checked = ReadPictureHeader(bytes, meantAsTarga, header, limits);
    if (checked != DecodeResult::Ok) return checked;
    const char* loaderName = LoaderName(header.kind);
    if (!loaderName) return DecodeResult::Unsupported;
    if (!HoldsFirstRow(bytes, header)) return DecodeResult::Truncated;

    LoaderAnswerHead head{};
    const DecodeResult result = RunLoader(path, loaderName, limits, &out, head, keepGoing);
    // The PNG and JPEG loaders give a picture whose data was cut inside its last rows (or its
    // interlaced passes) as whole.
    if (result == DecodeResult::Ok && ((header.kind == PictureKind::Png && !ChunksInside(bytes)) ||
                                       (header.kind == PictureKind::Jpeg && !JpegReachesEnd(bytes))))
        return DecodeResult::Truncated;
    if (result == DecodeResult::Ok) return OwnReaderVerdict(header.kind, bytes, limits);
    return result;
}

DecodeResult ReadPictureSize(const std::filesystem::path& path, int& width, int& height, const DecodeLimits& limits) {
    width = height = 0;
    PictureHeader header;
    {
        MappedFile file;
        if (!file.Open(path)) return DecodeResult::Unsupported;
        const DecodeResult checked = ReadPictureHeader(file.Bytes(), HasTargaName(path), header, limits);
        if (checked != DecodeResult::Ok) return checked;
        if (!HoldsFirstRow(file.Bytes(), header)) return DecodeResult::Truncated;
    }
    bool known = header.width > 0 && header.height > 0;
    int w = int(header.width), h = int(header.height);
    // The kinds whose header this program reads itself.
    if (!known && header.kind == PictureKind::Png) known = GetPngImageSize(path, &w, &h);
    if (!known && header.kind == PictureKind::Jpeg) known = GetJpegImageSize(path, &w, &h);
    if (!known && header.kind == PictureKind::Gif) known = GetGifImageSize(path, &w, &h);
    if (!known && header.kind == PictureKind::Bmp) known = ReadBmpImageSize(path, &w, &h);
    if (!known) {
        const char* loaderName = LoaderName(header.kind);
        if (!loaderName) return DecodeResult::Unsupported;
        LoaderAnswerHead answer{};
        if (const DecodeResult r = RunLoader(path, loaderName, limits, nullptr, answer); r != DecodeResult::Ok)
            return r;
        w = answer.width, h = answer.height;
    }
    if (!limits.Allows(w, h)) return w > 0 && h > 0 ? DecodeResult::TooLarge : DecodeResult::Damaged;
    width = w, height = h;
    return DecodeResult::Ok;
}

PackedDib LoadPictureAsBitmap(const std::filesystem::path& path) {
    PackedDib dib;
    LoadPictureAsBitmap(path, dib, DecodeLimits{}, HasTargaName(path));
    return dib;
}

}  // namespace img
