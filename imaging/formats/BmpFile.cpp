// BMP files. The reader takes the pixel rows at the file header's bits offset when it lies
// inside the file behind the headers (some writers leave a gap after the colour table), else
// right after the colour table; it checks every size against the file before allocating, and
// turns top-down pictures bottom-up.
#include "imaging/formats/BmpFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/ImageOwner.h"
#include "imaging/formats/ImageFileLimits.h"
#include "platform/fs/AtomicWrite.h"
#include "platform/fs/UniqueFd.h"

namespace img {

PackedDib FlipTopDownDib(const PackedDib& dib) {
    if (dib.IsNull() || !ValidateDib(dib.Data(), dib.Size(), true)) return {};
    const uint8_t* p = dib.Data();
    uint32_t comp = GetDibCompression(p);
    int h = GetDibHeight(p);
    if (h >= 0 || (comp != BI_RGB && comp != BI_BITFIELDS)) return {};
    PackedDib out = CopyGlobalBlock(dib);
    if (out.IsNull()) return out;
    uint8_t* o = out.Data();
    int rows = -h;
    int64_t stride = DibStride(GetDibWidth(p), GetDibBitCount(p));
    const uint8_t* src = LocateDibPixels(p);
    uint8_t* dst = LocateDibPixels(o);
    for (int i = 0; i < rows; ++i)
        std::memcpy(dst + int64_t(i) * stride, src + int64_t(rows - 1 - i) * stride, size_t(stride));
    StoreI32(o + 8, rows);
    return out;
}

PackedDib ReadBmpFile(const std::filesystem::path& path, uint32_t* compression, uint32_t* bitCount) {
    plat::StdioFile file(std::fopen(path.c_str(), "rb"));
    if (!file) return {};
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return {};
    long length = std::ftell(file.get());
    if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return {};
    uint8_t start[kFileHeaderSize + 4] = {};
    const bool hasFileHeader =
        std::fread(start, 1, sizeof start, file.get()) == sizeof start && LoadU16LE(start) == kBmpSignature;
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) return {};
    PackedDib dib = ReadBmpHeader(file.get());
    if (dib.IsNull()) return {};
    long position = std::ftell(file.get());
    if (position < 0 || position > length) return {};
    if (hasFileHeader) {
        // The rows start where the file header says, when that is behind the headers (and their
        // masks) and inside the file; files without a gap read exactly as before.
        const uint32_t bitsOffset = LoadU32LE(start + 10);
        const uint32_t headerSize = LoadU32LE(start + kFileHeaderSize);
        uint64_t headersEnd = kFileHeaderSize + uint64_t(headerSize);
        if (headerSize == kInfoHeaderSize && GetDibCompression(dib.Data()) == BI_BITFIELDS) headersEnd += 12;
        if (bitsOffset != uint64_t(position) && bitsOffset >= headersEnd && bitsOffset < uint64_t(length)) {
            if (std::fseek(file.get(), long(bitsOffset), SEEK_SET) != 0) return {};
            position = long(bitsOffset);
        }
    }
    uint64_t left = uint64_t(length - position);

    BitmapInfoHeader h = LoadInfoHeader(dib.Data());
    int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
    if (!ImageSizeAllowed(h.biWidth, height)) return {};
    uint64_t imageSize = h.biSizeImage;
    // Some writers count the three masks of a bit-field bitmap in the image size.
    if (h.biCompression == BI_BITFIELDS && imageSize == left + 12) imageSize -= 12;
    if (imageSize > left) return {};  // the header promises more than the file holds
    uint64_t rows = uint64_t(DibStride(h.biWidth, h.biBitCount)) * uint64_t(height);
    bool rle = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    if (!rle && imageSize < rows) {
        // An image size smaller than the rows: take the rows when the file has them.
        if (rows > left) return {};
        imageSize = rows;
    }
    if (rle && h.biHeight < 0) return {};  // the format has no top-down RLE
    size_t table = GetDibHeaderSize(dib.Data()) + GetDibColorTableSize(dib.Data());
    if (!dib.Resize(table + size_t(imageSize))) return {};
    StoreU32LE(dib.Data() + 20, uint32_t(imageSize));
    if (imageSize && std::fread(dib.Data() + table, 1, size_t(imageSize), file.get()) != imageSize) return {};
    file.reset();

    if (h.biHeight < 0) {
        dib = FlipTopDownDib(dib);  // a failed flip fails the read rather than hand back reversed rows
        if (dib.IsNull()) return {};
    }
    if (!ValidateDib(dib.Data(), dib.Size())) return {};
    if (compression) *compression = h.biCompression;
    if (bitCount) *bitCount = h.biBitCount;
    return dib;
}

bool WriteBmpFile(const PackedDib& dib, const std::filesystem::path& path, const ImageDocValues* doc, int screenPpi) {
    if (dib.IsNull() || !ValidateDib(dib.Data(), dib.Size())) return false;
    const uint8_t* p = dib.Data();
    size_t blockSize = dib.Size();
    if (blockSize > UINT32_MAX - kFileHeaderSize) return false;
    std::string bytes(kFileHeaderSize + blockSize, '\0');
    auto* out = reinterpret_cast<uint8_t*>(bytes.data());
    StoreU16LE(out, kBmpSignature);
    StoreU32LE(out + 2, uint32_t(blockSize + kFileHeaderSize));
    StoreU32LE(out + 10, uint32_t(kFileHeaderSize + GetDibHeaderSize(p) + GetDibColorTableSize(p)));
    std::memcpy(out + kFileHeaderSize, p, blockSize);
    if (doc && doc->xDpi != screenPpi && GetDibHeaderSize(p) != kCoreHeaderSize) {
        auto ppm = int32_t(double(doc->xDpi) * 100.0 / 2.54);
        StoreI32(out + kFileHeaderSize + 24, ppm);
        StoreI32(out + kFileHeaderSize + 28, ppm);
    }
    return plat::WriteFileAtomically(path, bytes);
}

}  // namespace img
