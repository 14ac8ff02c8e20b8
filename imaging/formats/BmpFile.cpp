// BMP files. The reader takes the pixel rows at the file header's bits offset when it lies
// inside the file behind the headers (some writers leave a gap after the colour table), else
// right after the colour table; it checks every size against the bytes before allocating, and
// turns top-down pictures bottom-up.
#include "imaging/formats/BmpFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/ImageOwner.h"
#include "imaging/formats/ImageFileLimits.h"
#include "imaging/formats/MappedFile.h"
#include "platform/fs/AtomicWrite.h"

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

bool IsBmpSignature(std::span<const uint8_t> first) {
    return first.size() >= 2 && LoadU16LE(first.data()) == kBmpSignature;
}

DecodeResult BmpReader::Open(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    opened_ = false;
    bytes_ = bytes;
    size_t position = 0;
    if (DecodeResult r = ReadBmpHeader(bytes, header_, position); r != DecodeResult::Ok) return r;
    const BitmapInfoHeader h = LoadInfoHeader(header_.Data());
    const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
    if (!limits.Allows(h.biWidth, height)) return DecodeResult::TooLarge;
    if (IsBmpSignature(bytes)) {
        // The rows start where the file header says, when that is behind the headers (and their
        // masks) and inside the file; files without a gap read exactly as before.
        const uint32_t bitsOffset = LoadU32LE(bytes.data() + 10);
        const uint32_t headerSize = LoadU32LE(bytes.data() + kFileHeaderSize);
        uint64_t headersEnd = kFileHeaderSize + uint64_t(headerSize);
        if (headerSize == kInfoHeaderSize && h.biCompression == BI_BITFIELDS) headersEnd += 12;
        if (bitsOffset != position && bitsOffset >= headersEnd && bitsOffset < bytes.size()) position = bitsOffset;
    }
    pixels_ = position;
    width_ = h.biWidth;
    height_ = int(height);
    compression_ = h.biCompression;
    bitCount_ = h.biBitCount;
    opened_ = true;
    return DecodeResult::Ok;
}

DecodeResult BmpReader::Decode(PackedDib& out) {
    out = {};
    if (!opened_) return DecodeResult::Damaged;
    const BitmapInfoHeader h = LoadInfoHeader(header_.Data());
    const uint64_t left = bytes_.size() - pixels_;
    uint64_t imageSize = h.biSizeImage;
    // Some writers count the three masks of a bit-field bitmap in the image size.
    if (h.biCompression == BI_BITFIELDS && imageSize == left + 12) imageSize -= 12;
    if (imageSize > left) return DecodeResult::Truncated;  // the header promises more than the file holds
    const uint64_t rows = uint64_t(DibStride(h.biWidth, h.biBitCount)) * uint64_t(height_);
    const bool rle = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    if (!rle && imageSize < rows) {
        // An image size smaller than the rows: take the rows when the file has them.
        if (rows > left) return DecodeResult::Truncated;
        imageSize = rows;
    }
    if (rle && h.biHeight < 0) return DecodeResult::Damaged;  // the format has no top-down RLE
    const size_t table = GetDibHeaderSize(header_.Data()) + GetDibColorTableSize(header_.Data());
    PackedDib dib = PackedDib::Alloc(table + size_t(imageSize), false);
    if (dib.IsNull()) return DecodeResult::TooLarge;
    std::memcpy(dib.Data(), header_.Data(), table);
    StoreU32LE(dib.Data() + 20, uint32_t(imageSize));
    if (imageSize) std::memcpy(dib.Data() + table, bytes_.data() + pixels_, size_t(imageSize));
    if (h.biHeight < 0) {
        dib = FlipTopDownDib(dib);  // a failed flip fails the read rather than hand back reversed rows
        if (dib.IsNull()) return DecodeResult::TooLarge;
    }
    if (!ValidateDib(dib.Data(), dib.Size())) return DecodeResult::Damaged;
    out = std::move(dib);
    return DecodeResult::Ok;
}

PackedDib ReadBmpFile(const std::filesystem::path& path, uint32_t* compression, uint32_t* bitCount) {
    MappedFile file;
    if (!file.Open(path)) return {};
    BmpReader reader;
    PackedDib dib;
    if (reader.Open(file.Bytes()) != DecodeResult::Ok || reader.Decode(dib) != DecodeResult::Ok) return {};
    if (compression) *compression = reader.Compression();
    if (bitCount) *bitCount = reader.BitCount();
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
