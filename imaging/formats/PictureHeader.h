// The headers of the pictures handed to the desktop's generic loaders, read by us first: those
// loaders decode whatever their own sniffing finds in the bytes, and some allocate from header
// values before they check anything (a small TIFF claiming 65,535 samples a pixel asks for
// about 171 GB). Every kind the generic loaders may be given is recognised here and its size
// checked against the limits; what is not recognised is not handed on.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/formats/ImageFileLimits.h"

namespace img {

enum class PictureKind : uint8_t {
    Unknown,
    Tiff,
    Pcx,
    Targa,
    Icon,
    Psd,
    Pnm,
    Png,
    Jpeg,
    Gif,
    Bmp,
    Xpm,
    Xbm,
    Svg,
    Qtif,
    Icns,
    Ani
};

struct PictureHeader {
    PictureKind kind = PictureKind::Unknown;
    int64_t width = 0;
    int64_t height = 0;
    uint32_t samples = 0;        // per pixel
    uint32_t bitsPerSample = 0;  // the largest, when the samples differ
    // Where the header tells them (Netpbm): the offset of the pixel data and the least bytes its
    // first row takes.
    uint64_t dataOffset = 0;
    uint64_t firstRowBytes = 0;
};

// The kind the first bytes show. Targa files carry no signature: they count only when the
// caller says the file is meant to be one (its name or type code), and no other kind matches.
PictureKind SniffPictureKind(std::span<const uint8_t> bytes, bool meantAsTarga);

// Reads the header of the kind found and checks its size (width x height, and with the samples
// and their bits) against the limits. Kinds whose pixels are at most 64 bits whatever their
// header says (PNG, JPEG, GIF, BMP, XPM, XBM, SVG, QuickTime, ICNS, ANI) report Ok without a
// size: the caller checks the size the generic loader reports. Unknown kinds are Unsupported.
DecodeResult ReadPictureHeader(std::span<const uint8_t> bytes, bool meantAsTarga, PictureHeader& out,
                               const DecodeLimits& limits = {});

// False when the header tells where the pixel data begins and the bytes after it cannot hold
// the picture's first row: the generic loaders make the whole picture from the header alone, so
// a few bytes claiming hundreds of megabytes would cost them with nothing to show.
bool HoldsFirstRow(std::span<const uint8_t> bytes, const PictureHeader& header);

}  // namespace img
