// DCX files. The pages are PCX pictures, but decoded by rules of their own: the data is always
// run-length encoded whatever the encoding byte says, runs stop at the end of a page's data,
// 256-colour palettes sit right behind each page's data (not at the end of the file), and
// bit-plane pages of up to eight planes are merged into palette indexes.
//
// Everything from the file is checked before use: the offset table is bounded (1,024 entries,
// 1,023 pages), page sizes must lie in 1-65,535 and within the DecodeLimits, bytes per line must
// hold a plane's row, palettes are 2^depth entries only up to depth 8, and every row is unpacked
// for the page's width from a line buffer sized by bytes per line.
#include "imaging/formats/DcxFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/DibImage.h"
#include "imaging/formats/BinaryReader.h"
#include "imaging/formats/ImageChain.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/PcxFile.h"

namespace img {

namespace {

enum class Layout { Packed, BitPlanes, TrueColour };

struct DcxPage {
    PcxHeader header;
    int width = 0, height = 0;
    Layout layout = Layout::Packed;
    int paletteSize = 0;  // 0 for true colour
};

DecodeResult CheckPage(std::span<const uint8_t> bytes, size_t at, const DecodeLimits& limits, DcxPage& page) {
    if (at >= bytes.size() || bytes[at] != 10)
        return at >= bytes.size() ? DecodeResult::Truncated : DecodeResult::Damaged;
    if (!page.header.Parse(bytes.subspan(at))) return DecodeResult::Truncated;
    const PcxHeader& h = page.header;
    page.width = h.Width();
    page.height = h.Height();
    if (page.width == 0 || page.height == 0) return DecodeResult::Damaged;
    if (!limits.Allows(page.width, page.height)) return DecodeResult::TooLarge;
    const int bits = h.bitsPerPixel, planes = h.planes;
    if (bits == 8 && (planes == 3 || planes == 4))
        page.layout = Layout::TrueColour;
    else if (planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8))
        page.layout = Layout::Packed;
    else if (bits == 1 && planes >= 2 && planes <= 8)
        page.layout = Layout::BitPlanes;
    else
        return DecodeResult::Unsupported;
    if (h.bytesPerLine == 0 || size_t(h.bytesPerLine) * 8 < size_t(page.width) * size_t(bits))
        return DecodeResult::Damaged;  // a plane's row does not fit its bytes
    const int depth = bits * planes;
    if (page.layout != Layout::TrueColour)
        page.paletteSize =
            (bits != 8 || planes == 1) && (h.version == 3 || h.version == 5 || depth == 1) ? 1 << depth : 16;
    return DecodeResult::Ok;
}

// Run-length decoding of one scan line (all planes); a run is cut at the line's end and carried
// into the next line, as writers let runs cross lines.
class RunDecoder {
public:
    RunDecoder(std::span<const uint8_t> bytes, size_t at) : bytes_(bytes), pos_(at) {}

    // False when the data ended before the line was full (the rest is 0).
    bool Line(uint8_t* out, size_t length) {
        size_t n = 0;
        while (n < length) {
            if (pending_ > 0) {
                const size_t k = std::min(size_t(pending_), length - n);
                std::memset(out + n, value_, k);
                n += k;
                pending_ -= int(k);
                continue;
            }
            if (pos_ >= bytes_.size()) {
                std::memset(out + n, 0, length - n);
                return false;
            }
            const uint8_t b = bytes_[pos_++];
            if ((b & 0xC0) == 0xC0) {
                if (pos_ >= bytes_.size()) {  // the data ends between a run's count and its value
                    std::memset(out + n, 0, length - n);
                    return false;
                }
                pending_ = b & 0x3F;
                value_ = bytes_[pos_++];
            } else {
                out[n++] = b;
            }
        }
        return true;
    }
    size_t Position() const { return pos_; }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_;
    int pending_ = 0;
    uint8_t value_ = 0;
};

DecodeResult DecodePage(std::span<const uint8_t> bytes, size_t at, const DcxPage& p, const ImagingSettings& settings,
                        std::unique_ptr<CDibImage>& out) {
    const PcxHeader& h = p.header;
    const size_t planes = h.planes, bpl = h.bytesPerLine, width = size_t(p.width), height = size_t(p.height);
    RunDecoder runs(bytes, at + kPcxHeaderSize);
    std::vector<uint8_t> line(bpl * planes);
    bool cut = false;  // the data ends inside the page: the rows read are kept, the rest is 0
    auto page = std::make_unique<CDibImage>(settings);
    if (p.layout == Layout::TrueColour) {
        if (!page->Create(p.width, p.height, 24)) return DecodeResult::TooLarge;
        if (planes == 4) page->CreateMask(255);
        for (size_t y = 0; y < height; ++y) {
            if (!runs.Line(line.data(), line.size())) {
                if (y == 0) return DecodeResult::Truncated;
                cut = true;
            }
            uint8_t* row = page->GetBits() + (height - 1 - y) * size_t(page->stride);
            for (size_t x = 0; x < width; ++x) {
                row[3 * x] = line[2 * bpl + x];
                row[3 * x + 1] = line[bpl + x];
                row[3 * x + 2] = line[x];
                if (planes == 4) page->SetMaskValue(int(x), int(y), uint8_t(255 - line[3 * bpl + x]));
            }
        }
        out = std::move(page);
        return cut ? DecodeResult::Truncated : DecodeResult::Ok;
    }
    // Palette pages: the indexes first, as a 256-colour palette follows the data.
    std::vector<uint8_t> indexes(width * height);
    for (size_t y = 0; y < height; ++y) {
        if (!runs.Line(line.data(), line.size())) {
            if (y == 0) return DecodeResult::Truncated;
            cut = true;
        }
        uint8_t* row = &indexes[y * width];
        if (p.layout == Layout::BitPlanes) {
            for (size_t x = 0; x < width; ++x) {
                uint8_t v = 0;
                for (size_t k = 0; k < planes; ++k) v |= uint8_t(((line[k * bpl + x / 8] >> (7 - x % 8)) & 1) << k);
                row[x] = v;
            }
        } else {
            const int bits = h.bitsPerPixel;
            const int perByte = 8 / bits, mask = (1 << bits) - 1;
            for (size_t x = 0; x < width; ++x) {
                const int shift = 8 - bits * (int(x % size_t(perByte)) + 1);
                row[x] = uint8_t((line[x / size_t(perByte)] >> shift) & mask);
            }
        }
    }
    std::vector<PaletteEntry> entries(256);
    const int size = std::min(p.paletteSize, 256);
    if (p.paletteSize == 2 && h.bitsPerPixel * h.planes == 1) {
        entries[1] = PaletteEntry{255, 255, 255, 0};
    } else if (p.paletteSize > 16) {
        // One byte (the marker 12, not examined), then red, green and blue of each colour. A
        // page whose palette is cut off is shown with what there is of it, greys for the rest,
        // as only part of the page.
        const size_t from = runs.Position() + 1;
        for (int i = 0; i < size; ++i) {
            const size_t e = from + 3 * size_t(i);
            if (e + 2 >= bytes.size()) {
                cut = true;
                for (int k = i; k < 256; ++k) entries[size_t(k)] = PaletteEntry{uint8_t(k), uint8_t(k), uint8_t(k), 0};
                break;
            }
            entries[size_t(i)] = PaletteEntry{bytes[e], bytes[e + 1], bytes[e + 2], 0};
        }
    } else {
        for (int i = 0; i < std::min(size, 16); ++i)
            entries[size_t(i)] = PaletteEntry{h.palette[3 * i], h.palette[3 * i + 1], h.palette[3 * i + 2], 0};
    }
    const Palette palette(entries);
    if (!page->Create(p.width, p.height, 8, &palette)) return DecodeResult::TooLarge;
    for (size_t y = 0; y < height; ++y)
        std::memcpy(page->GetBits() + (height - 1 - y) * size_t(page->stride), &indexes[y * width], width);
    out = std::move(page);
    return cut ? DecodeResult::Truncated : DecodeResult::Ok;
}

std::vector<uint32_t> ReadOffsets(std::span<const uint8_t> bytes) {
    std::vector<uint32_t> offsets;
    BinaryReader r;
    ReaderAttachMemory(r, bytes);
    if (ReaderGetU32LE(r) != kDcxMagic) return offsets;
    while (offsets.size() < kDcxMaxOffsets) {
        const uint32_t o = ReaderGetU32LE(r);
        if (o == 0 || ReaderAtEnd(r)) break;
        offsets.push_back(o);
    }
    if (offsets.size() > kDcxMaxPages) offsets.resize(kDcxMaxPages);
    return offsets;
}

}  // namespace

bool IsDcxSignature(std::span<const uint8_t> first) {
    return first.size() >= 4 && orv::LoadU32LE(first.data()) == kDcxMagic;
}

std::unique_ptr<CDibImage> ReadDcxMemory(std::span<const uint8_t> bytes, ImageDocValues* doc,
                                         const DcxReadOptions& options, DecodeResult* result) {
    DecodeResult local = DecodeResult::Ok;
    DecodeResult& r = result ? *result : local;
    r = DecodeResult::Ok;
    if (!IsDcxSignature(bytes)) {
        r = DecodeResult::Unsupported;
        return nullptr;
    }
    const std::vector<uint32_t> offsets = ReadOffsets(bytes);
    if (offsets.empty()) {
        r = DecodeResult::Truncated;
        return nullptr;
    }
    std::vector<std::unique_ptr<CDibImage>> pages;
    uint64_t totalPixels = 0;
    bool stoppedEarly = false;
    DecodeResult partial = DecodeResult::Ok;  // why a page read is only part of it
    for (uint32_t at : offsets) {
        // A page's bytes end where the next page in the file begins: a page cut short never
        // takes the following page's data for its own.
        size_t end = bytes.size();
        for (uint32_t other : offsets)
            if (other > at && other < end) end = other;
        const std::span<const uint8_t> own = bytes.first(end);
        DcxPage page;
        r = CheckPage(own, at, options.limits, page);
        if (r == DecodeResult::Ok &&
            (totalPixels += uint64_t(page.width) * uint64_t(page.height)) > options.limits.maxPixels * 4)
            r = DecodeResult::TooLarge;  // the pages together: four times what one page may hold
        if (r == DecodeResult::Truncated && !pages.empty()) break;  // the file ends before this page
        if (r != DecodeResult::Ok) return nullptr;
        if (doc) {
            doc->xDpi = page.header.hres;
            doc->yDpi = page.header.vres;
        }
        if (options.keepGoing && !options.keepGoing->load()) {
            r = DecodeResult::Damaged;
            return nullptr;
        }
        if (!pages.empty() && options.firstPageOnly) {
            stoppedEarly = true;
            break;
        }
        std::unique_ptr<CDibImage> image;
        r = DecodePage(own, at, page, options.settings, image);
        if (!image) {
            if (r == DecodeResult::Truncated && !pages.empty()) break;
            return nullptr;
        }
        image->saveBitCount = image->bitCount;
        pages.push_back(std::move(image));
        // A page cut short is shown as far as it goes, with the reason; the pages behind it
        // are read as well (a file cut short ends at the first page past its end).
        if (r != DecodeResult::Ok && partial == DecodeResult::Ok) partial = r;
    }
    if (!pages.empty() && partial != DecodeResult::Ok) r = partial;
    if (doc && !stoppedEarly) doc->pageCount = int32_t(pages.size());
    return ChainImagePages(std::move(pages));
}

std::unique_ptr<CDibImage> ReadDcxFile(const std::filesystem::path& path, ImageDocValues* doc,
                                       const DcxReadOptions& options, DecodeResult* result) {
    return ReadPagesFromFile(ReadDcxMemory, path, doc, options, result);
}

bool GetDcxImageSize(std::span<const uint8_t> bytes, int* width, int* height) {
    if (!IsDcxSignature(bytes)) return false;
    const std::vector<uint32_t> offsets = ReadOffsets(bytes);
    DcxPage page;
    if (offsets.empty() || CheckPage(bytes, offsets[0], DecodeLimits{}, page) != DecodeResult::Ok) return false;
    if (width) *width = page.width;
    if (height) *height = page.height;
    return true;
}

}  // namespace img
