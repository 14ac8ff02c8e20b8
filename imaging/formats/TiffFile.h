// TIFF files through libtiff: the reader of every sample layout and page, the libtiff writer,
// the size probe and the header check; and a small writer of our own for baseline files.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "imaging/ImageOwner.h"
#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

class CDibImage;

struct TiffReadOptions {
    DecodeLimits limits;
    bool firstPageOnly = false;
    // Turned false, the read stops and gives nothing (a thumbnail no longer wanted).
    const std::atomic<bool>* keepGoing = nullptr;
    ImagingSettings settings;
    // The pictures of all pages together may take at most this many bytes; pages beyond it, or
    // beyond maxPages, are left out.
    uint64_t maxTotalBytes = uint64_t(1) << 30;
    uint32_t maxPages = 10000;
};

// The pictures of a TIFF file: the first page, with the further pages (those not marked as
// reduced-resolution copies) chained behind it unless firstPageOnly. Bilevel pages are 1-bit
// pictures, grey pages 8-bit grey, palette pages of up to 8 bits 8-bit indexed, every other page
// 24-bit; alpha becomes the mask. With a document, its ICC profile ("tif_icc_profile"), its
// description ("comment"), compression code and resolution are stored there. Null with the
// reason in *result (when given) for files that cannot be read. A page that breaks off (a strip
// or tile cut short, missing or undecodable) keeps the rows before the break and gives the
// reason in *result with the picture; one whose first row cannot be read fails.
std::unique_ptr<CDibImage> ReadTiffMemory(std::span<const uint8_t> bytes, ImageDocValues* doc,
                                          const TiffReadOptions& options = {}, DecodeResult* result = nullptr);
std::unique_ptr<CDibImage> ReadTiffFile(const std::filesystem::path& path, ImageDocValues* doc,
                                        const TiffReadOptions& options = {}, DecodeResult* result = nullptr);

// Width and height of the first page.
bool GetTiffImageSize(const std::filesystem::path& path, int* width, int* height);

// True for the 8 bytes of a classic TIFF header ("II" or "MM", then 42); *bigEndian says which.
bool IsTiffFile(std::span<const uint8_t> header, bool* bigEndian = nullptr);

// The first page's strips of a simple striped file (photometric 0-3, one sample plane) as they
// are stored, rows padded to DIB rows, 3-byte pixels turned to blue-green-red; null on failure or
// when keepGoing turns false.
PackedDib ReadTiffStripsToDib(const std::filesystem::path& path, const std::atomic<bool>* keepGoing = nullptr,
                              const DecodeLimits& limits = {});

// Writes the picture (and `pages`, the pictures chained behind it, when given) as TIFF through
// libtiff, atomically. The DIB is an indexed picture of 8 bits or fewer, or 24 bits in
// red-green-blue byte order; the mask (width x height bytes from the top, or null) becomes
// associated alpha. The document (or null) gives the compression, the resolution, the comment
// and the ICC profile; without one the file is LZW-compressed and carries no such tags.
bool WriteTiffFile(const std::filesystem::path& path, const PackedDib& dib, const uint8_t* mask,
                   const ImageDocValues* doc, const CDibImage* pages = nullptr);

// Our own writer of little-endian baseline files: one row a strip, uncompressed or (compress)
// PackBits for 1-bit pictures and LZW for the others. 16- and 32-bit DIBs are refused.
class CTiffWriter {
public:
    virtual ~CTiffWriter() = default;
    bool WriteFile(const std::filesystem::path& path, const PackedDib& dib, bool compress);
};

// One row as a PackBits run list; one row as an LZW stream (Clear first, End-of-Information
// last, codes most significant bit first).
void PackBitsRow(std::span<const uint8_t> row, std::vector<uint8_t>& out);
void LzwEncodeRow(std::span<const uint8_t> row, std::vector<uint8_t>& out);

}  // namespace img
