/*
 * Reads icons and cursors from ICO or CUR bytes, program resources and RIFF animated cursors,
 * decodes their images to RGBA, and writes ICO and BMP bytes. The readers collect raw image bytes
 * in an IconResource, and AdjustIconImage fills the size and depth fields from each image's own
 * header, not from the directory. DecodeIconImage then picks the PNG or the DIB decoder, and the
 * cursor, animation and largest-picture functions get their pixels through it. A damaged image is
 * accepted while reading and fails only when decoded, so a parsed icon does not promise a picture.
 */
#include "preview/IconResource.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "common/ByteReader.h"
#include "imaging/DibImage.h"
#include "imaging/formats/IconFile.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/PngFile.h"
#include "platform/fs/AtomicWrite.h"
#include "platform/pe/PeResources.h"

namespace orv::preview {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPng(std::span<const uint8_t> b) {
    return b.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8, b.begin());
}

// Rows of 32-bit units, as DIBs store them.
uint64_t RowBytes(uint64_t width, uint64_t bits) { return ((width * bits + 31) / 32) * 4; }

// The largest side an icon image may have: far above the 256 pixels of the format's directory,
// small enough that a header lying about its size cannot make us allocate much.
constexpr int kMaxIconSide = 4096;

// The fields of an image read from its bytes `b`, which need not be the image's own yet.
bool ReadIconImageHeader(std::span<const uint8_t> b, IconImage& im) {
    if (IsPng(b)) {
        // IHDR: length, "IHDR", width, height, bit depth, colour type.
        ByteReader r(b);
        // Passes the signature and the chunk's length and type. PNG numbers are big-endian, unlike
        // those of the DIB header below.
        r.Skip(8 + 8);
        const uint32_t w = r.U32BE(), h = r.U32BE();
        const uint8_t depth = r.U8(), colorType = r.U8();
        if (!r.Ok() || w == 0 || h == 0 || w > kMaxIconSide || h > kMaxIconSide) return false;
        // Samples per pixel by colour type, with 0 for the types PNG does not define (1 and 5).
        // Type 6 at depth 8 gives 8 * 4 = 32 bits.
        static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
        const int channels = colorType < 7 ? kChannels[colorType] : 0;
        if (channels == 0) return false;
        im.png = true;
        im.width = int(w);
        im.height = int(h);
        im.planes = 1;
        im.bitCount = static_cast<uint16_t>(colorType == 3 ? depth : depth * channels);
        im.colorBits = im.bitCount;
        return true;
    }
    ByteReader r(b);
    const uint32_t headerSize = r.U32LE();
    const int32_t w = r.I32LE(), h = r.I32LE();
    const uint16_t planes = r.U16LE(), bits = r.U16LE();
    // A header shorter than 40 bytes, such as the old 12-byte one, lays out its fields differently
    // and is refused.
    if (!r.Ok() || headerSize < 40 || headerSize > b.size()) return false;
    im.png = false;
    // Unlike the PNG branch, this one stores the sides unchecked: a negative or oversized side
    // stays in the fields until DecodeDibImage refuses it.
    im.width = w;
    im.height = h / 2;
    im.planes = planes;
    im.bitCount = bits;
    im.colorBits = int(std::min<int64_t>(int64_t(planes) * bits, INT32_MAX));  // 65535 x 65535 overflows an int
    return true;
}

}  // namespace

// The header reader assigns nothing before its checks pass, so on false the fields keep the values
// they had.
bool AdjustIconImage(IconImage& im) { return ReadIconImageHeader(im.bytes, im); }

// Copies each image's bytes out of the span, so the icon does not depend on it afterwards. One
// entry that is empty or points outside the file rejects the whole icon. A returned icon has at
// least one image, which callers rely on when they take images[0].
std::optional<IconResource> ReadIconFromIcoBytes(std::span<const uint8_t> bytes, uint16_t wantedType) {
    ByteReader r(bytes);
    const uint16_t reserved = r.U16LE(), type = r.U16LE(), count = r.U16LE();
    if (!r.Ok() || reserved != 0 || type != wantedType || count == 0) return std::nullopt;
    // Checked before the reserve, so a count of 65535 in a short file is refused without
    // allocating for it.
    if (!r.Has(size_t(count) * 16)) return std::nullopt;
    IconResource icon;
    icon.type = type;
    icon.images.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        // The directory's width, height and colour count are passed over, since the image's own
        // header supplies them.
        r.Skip(4);
        const uint16_t f1 = r.U16LE(), f2 = r.U16LE();
        const uint32_t size = r.U32LE(), offset = r.U32LE();
        // Comparing the size with what is left after the offset avoids a sum that could wrap: in
        // 1000 bytes, offset 900 allows a size of at most 100.
        if (!r.Ok() || offset > bytes.size() || size > bytes.size() - offset || size == 0) return std::nullopt;
        IconImage im;
        im.bytes.assign(bytes.begin() + offset, bytes.begin() + offset + size);
        // These two words are the hot spot in a cursor's directory. In an icon's they are planes
        // and bit count, which are taken from the image instead.
        if (type == 2) {
            im.hotX = f1;
            im.hotY = f2;
        }
        AdjustIconImage(im);  // a damaged entry is kept: it fails when it is decoded
        icon.images.push_back(std::move(im));
    }
    return icon;
}

// The file is mapped for this call only, which is enough because the images are copied out of it.
std::optional<IconResource> ReadIconFromIcoFile(const std::filesystem::path& path, uint16_t wantedType) {
    img::MappedFile file;
    if (!file.Open(path) || file.Bytes().size() > img::kMaxIconFileBytes) return std::nullopt;
    std::optional<IconResource> icon = ReadIconFromIcoBytes(file.Bytes(), wantedType);
    if (icon) icon->icoFile = path;
    return icon;
}

namespace {

// The images of a group icon's directory, in its order, without their bytes copied: nullopt when
// the group or one of its images is missing, or when the images together claim more bytes than
// the file has (entries of a damaged file pointing at the same data over and over).
std::optional<std::vector<std::span<const uint8_t>>> IconGroupImages(const plat::pe::PeResources& pe,
                                                                     const plat::pe::ResId& group) {
    std::optional<std::span<const uint8_t>> dir = pe.Find(plat::pe::ResId::Number(plat::pe::kRtGroupIcon), group);
    if (!dir) return std::nullopt;
    ByteReader r(*dir);
    const uint16_t reserved = r.U16LE(), type = r.U16LE(), count = r.U16LE();
    // Entries here take 14 bytes rather than the 16 of an ICO file: they end in a 2-byte resource
    // id instead of a 4-byte file offset.
    if (!r.Ok() || reserved != 0 || type != 1 || count == 0 || !r.Has(size_t(count) * 14)) return std::nullopt;
    std::vector<std::span<const uint8_t>> images;
    images.reserve(count);
    size_t total = 0;
    for (uint16_t i = 0; i < count; ++i) {
        // The size declared in the entry is among the skipped bytes; the size of the resource
        // actually found is used.
        r.Skip(12);
        const uint16_t id = r.U16LE();
        std::optional<std::span<const uint8_t>> data =
            pe.Find(plat::pe::ResId::Number(plat::pe::kRtIcon), plat::pe::ResId::Number(id));
        if (!data || data->empty()) return std::nullopt;
        total += data->size();
        // Tested as the sum grows and before any copy is made: when entries of a 1 MB file all
        // name one 50 KB image, the 21st ends the reading.
        if (total > pe.FileSize()) return std::nullopt;
        images.push_back(*data);
    }
    return images;
}

}  // namespace

// Copies the spans found by IconGroupImages, so the icon stays valid after the program file's
// bytes are gone.
std::optional<IconResource> ReadIconGroup(const plat::pe::PeResources& pe, const plat::pe::ResId& group) {
    try {
        std::optional<std::vector<std::span<const uint8_t>>> images = IconGroupImages(pe, group);
        if (!images) return std::nullopt;
        IconResource icon;
        icon.images.reserve(images->size());
        for (std::span<const uint8_t> data : *images) {
            IconImage im;
            im.bytes.assign(data.begin(), data.end());
            AdjustIconImage(im);
            icon.images.push_back(std::move(im));
        }
        return icon;
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // read as a damaged file: no memory is left for its images
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

// Images follow the 6-byte header and the 16-byte entries without gaps. With two images, the first
// of 1000 bytes, the second starts at 6 + 32 + 1000 = 1038. An index past the end gives the size
// of the whole file.
uint64_t IconImageOffset(const IconResource& icon, size_t index) {
    uint64_t off = 6 + 16 * uint64_t(icon.images.size());
    for (size_t i = 0; i < index && i < icon.images.size(); ++i) off += icon.images[i].bytes.size();
    return off;
}

// Writes the header, the directory and then the images. The last loop must keep the order and the
// lack of gaps that IconImageOffset assumes, or the stored offsets point at the wrong bytes.
std::string IconToIcoBytes(const IconResource& icon) {
    std::string out;
    auto put8 = [&](unsigned v) { out += char(uint8_t(v)); };
    auto put16 = [&](unsigned v) {
        put8(v);
        put8(v >> 8);
    };
    auto put32 = [&](uint64_t v) {
        put16(unsigned(v & 0xFFFF));
        put16(unsigned((v >> 16) & 0xFFFF));
    };
    put16(0);
    put16(icon.type);
    put16(unsigned(icon.images.size()));
    for (size_t i = 0; i < icon.images.size(); ++i) {
        const IconImage& im = icon.images[i];
        const int64_t bits = int64_t(im.planes) * im.bitCount;
        // A byte cannot hold 256, so the format writes that side as 0; larger sides get 0 as well.
        put8(im.width >= 256 ? 0 : unsigned(im.width));
        put8(im.height >= 256 ? 0 : unsigned(im.height));
        // The colour count: 4 bits give 1 << 4 = 16. From 8 bits up it is 0, as 256 does not fit
        // the byte.
        put8(bits > 0 && bits < 8 ? 1u << bits : 0);
        put8(0);
        put16(icon.type == 2 ? im.hotX : im.planes);
        put16(icon.type == 2 ? im.hotY : im.bitCount);
        put32(im.bytes.size());
        put32(IconImageOffset(icon, i));
    }
    for (const IconImage& im : icon.images) {
        // The start within the output, so that the size field is cleared there while the icon's
        // own bytes stay as read.
        const size_t at = out.size();
        out.append(reinterpret_cast<const char*>(im.bytes.data()), im.bytes.size());
        // biSizeImage (offset 20) is only a DIB's: in a PNG those bytes are part of its IHDR.
        if (!im.png && im.bytes.size() >= 24) std::fill(out.begin() + at + 20, out.begin() + at + 24, '\0');
    }
    return out;
}

bool WriteIconToIcoFile(const IconResource& icon, const std::filesystem::path& path, std::string* error) {
    return plat::WriteFileAtomically(path, IconToIcoBytes(icon), error);
}

// Halves the height at offset 8, so a reader of plain DIBs sees the colour rows only (64 becomes
// 32); the mask bytes stay behind them unread. The image size at offset 20 may have counted the
// mask, and 0 is allowed for uncompressed data.
std::optional<std::vector<uint8_t>> IconImageAsPackedDib(const IconImage& image) {
    if (image.png || image.bytes.size() < 40) return std::nullopt;
    std::vector<uint8_t> dib = image.bytes;
    const int32_t h = int32_t(LoadU32LE(&dib[8]));
    StoreU32LE(&dib[8], uint32_t(h / 2));
    StoreU32LE(&dib[20], 0);
    return dib;
}

namespace {

std::optional<RgbaImage> DecodePngImage(std::span<const uint8_t> bytes) {
    int32_t interlaced = 0, transparent = -1, depth = 0;
    std::unique_ptr<img::CDibImage> pic = img::ReadPngMemory(bytes, &interlaced, &transparent, &depth, nullptr);
    if (!pic) return std::nullopt;
    RgbaImage out;
    out.width = pic->GetWidth();
    out.height = pic->GetHeight();
    // Tested before the resize, which keeps this buffer to at most 4096 * 4096 * 4 bytes, or 64
    // MB.
    if (out.width <= 0 || out.height <= 0 || out.width > kMaxIconSide || out.height > kMaxIconSide) return std::nullopt;
    out.pixels.resize(size_t(out.width) * out.height * 4);
    const img::Palette* pal = pic->GetPalette();
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            uint8_t* px = &out.pixels[(size_t(y) * out.width + x) * 4];
            if (pic->GetBitsPerPixel() == 24) {
                uint8_t bgr[3];
                pic->GetPixelBgr(bgr, x, y);
                px[0] = bgr[2];
                px[1] = bgr[1];
                px[2] = bgr[0];
            } else {
                uint32_t index = 0;
                pic->GetPixel(x, y, index);
                // Without a palette, or with an index beyond its end, the pixel stays black, as
                // the resize left it.
                if (pal && index < uint32_t(pal->GetEntryCount())) {
                    const img::PaletteEntry& e = pal->Entries()[index];
                    px[0] = e.peRed;
                    px[1] = e.peGreen;
                    px[2] = e.peBlue;
                }
            }
            px[3] = pic->HasMask() ? pic->GetMaskValue(x, y) : 255;
        }
    }
    return out;
}

// The header, optional masks, palette, colour rows and mask rows follow one another; pos moves
// along them, and each part is checked against the span before it is read. Transparency is settled
// in a second pass, because only after the last pixel is it known whether a 32-bit image uses its
// alpha.
std::optional<RgbaImage> DecodeDibImage(std::span<const uint8_t> b) {
    ByteReader r(b);
    const uint32_t headerSize = r.U32LE();
    const int32_t w = r.I32LE(), fullHeight = r.I32LE();
    r.U16LE();
    const uint16_t bits = r.U16LE();
    const uint32_t compression = r.U32LE();
    // Skips the image size and the two resolutions to reach the number of colours used.
    r.Skip(12);
    const uint32_t used = r.U32LE();
    if (!r.Ok() || headerSize < 40 || headerSize > b.size()) return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) return std::nullopt;
    // The height counts the XOR rows and the AND rows together; negative heights (top-down rows)
    // are not written by any icon tool and are refused.
    const int32_t h = fullHeight / 2;
    // A stored height of 1 halves to 0 and is refused here too. With both sides at most 4096, the
    // 64-bit offsets below cannot overflow.
    if (w <= 0 || h <= 0 || w > kMaxIconSide || h > kMaxIconSide) return std::nullopt;

    uint64_t pos = headerSize;
    // The defaults for 16-bit pixels without masks of their own: five bits each of red, green and
    // blue.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression == 3) {
        // Bit-field masks follow a 40-byte header; larger headers hold them inside.
        const uint64_t at = headerSize == 40 ? pos : 40;
        if (at + 12 > b.size()) return std::nullopt;
        for (int i = 0; i < 3; ++i) masks[i] = LoadU32LE(&b[at + 4 * i]);
        // After a 40-byte header the masks fill bytes 40 to 51 and the pixels start at 52. A
        // larger header already counts them in its size.
        if (headerSize == 40) pos += 12;
    }
    std::vector<uint32_t> colors;
    if (bits <= 8) {
        const uint32_t maxColors = 1u << bits;
        // Zero means a full palette, and a count too large for the depth is cut: at 4 bits, both 0
        // and 300 read 16 entries.
        const uint32_t n = used == 0 || used > maxColors ? maxColors : used;
        if (pos + uint64_t(n) * 4 > b.size()) return std::nullopt;
        for (uint32_t i = 0; i < n; ++i) colors.push_back(LoadU32LE(&b[pos + 4 * i]));
        pos += uint64_t(n) * 4;
        // Filled up with black, so whatever index a pixel holds is in range: a 4-bit image with 10
        // colours gets 6 more.
        colors.resize(maxColors, 0);
    }
    // Rows are padded to 4 bytes. At width 20, a 24-bit row takes (480 + 31) / 32 * 4 = 60 bytes
    // and a mask row takes 4.
    const uint64_t xorRow = RowBytes(uint64_t(w), bits), andRow = RowBytes(uint64_t(w), 1);
    if (pos + xorRow * uint64_t(h) > b.size()) return std::nullopt;
    const uint64_t andStart = pos + xorRow * uint64_t(h);
    // A 32-bit image may leave its mask out; every other depth needs it.
    const bool hasMask = andStart + andRow * uint64_t(h) <= b.size();
    if (!hasMask && bits != 32) return std::nullopt;

    // Counts the zero bits below the mask: 0x03E0 gives 5. Testing m first ends the loop for a
    // mask of 0.
    auto shiftOf = [](uint32_t m) {
        int s = 0;
        while (m && !(m & 1)) m >>= 1, ++s;
        return s;
    };
    // Counts the ones of the mask's lowest run: 0x03E0 gives 5. An empty mask gives 0, which scale
    // turns into a channel of 0.
    auto widthOf = [](uint32_t m) {
        while (m && !(m & 1)) m >>= 1;
        int n = 0;
        while (m & 1) m >>= 1, ++n;
        return n;
    };
    auto scale = [](uint32_t v, int width) -> uint8_t {
        if (width <= 0) return 0;
        // Wider channels keep their top 8 bits. Narrower ones are stretched with rounding, so the
        // full value reaches 255: for 5 bits, 16 gives (16 * 255 + 15) / 31 = 132.
        if (width >= 8) return uint8_t(v >> (width - 8));
        const uint32_t max = (1u << width) - 1;
        return uint8_t((v * 255 + max / 2) / max);
    };

    RgbaImage out;
    out.width = w;
    out.height = h;
    out.pixels.resize(size_t(w) * size_t(h) * 4);
    // Many 32-bit icons leave the top byte 0 throughout. Read as alpha that would hide the whole
    // picture, so it counts only when some pixel has it set.
    bool anyAlpha = false;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = &b[pos + xorRow * uint64_t(h - 1 - y)];  // rows are stored bottom-up
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* px = &out.pixels[(size_t(y) * w + x) * 4];
            uint32_t c = 0;  // 0x00RRGGBB
            uint8_t a = 255;
            switch (bits) {
            // The leftmost pixel sits in the highest bit: x = 10 reads bit 5 of byte 1. With 4
            // bits, an even x takes the high half of the byte.
            case 1: c = colors[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
            case 4: c = colors[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
            case 8: c = colors[row[x]]; break;
            case 24:
                // Stored as blue, green, red, so the little-endian sum already has the layout of
                // c.
                c = uint32_t(row[3 * x]) | (uint32_t(row[3 * x + 1]) << 8) | (uint32_t(row[3 * x + 2]) << 16);
                break;
            case 16:
            case 32: {
                const uint32_t v = bits == 16 ? LoadU16LE(row + 2 * x) : LoadU32LE(row + 4 * x);
                uint8_t rgb[3];
                for (int k = 0; k < 3; ++k) rgb[k] = scale((v & masks[k]) >> shiftOf(masks[k]), widthOf(masks[k]));
                c = (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
                if (bits == 32) {
                    a = uint8_t(v >> 24);
                    if (a) anyAlpha = true;
                }
                break;
            }
            }
            px[0] = uint8_t(c >> 16);
            px[1] = uint8_t(c >> 8);
            px[2] = uint8_t(c);
            px[3] = a;
        }
    }
    // The AND mask decides transparency unless a 32-bit image carries its own alpha.
    if (!(bits == 32 && anyAlpha)) {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                bool transparent = false;
                // A set mask bit means transparent. Without a mask, possible only at 32 bits, the
                // whole picture becomes opaque.
                if (hasMask) {
                    const uint8_t* mrow = &b[andStart + andRow * uint64_t(h - 1 - y)];
                    transparent = (mrow[x >> 3] >> (7 - (x & 7))) & 1;
                }
                out.pixels[(size_t(y) * w + x) * 4 + 3] = transparent ? 0 : 255;
            }
        }
    }
    return out;
}

}  // namespace

// The signature decides, not image.png, so an image whose fields were never filled still reaches
// the right decoder.
std::optional<RgbaImage> DecodeIconImage(const IconImage& image) {
    if (IsPng(image.bytes)) return DecodePngImage(image.bytes);
    return DecodeDibImage(image.bytes);
}

// Places the images left to right with gaps of 5 and returns one position per size, in the same
// order. For three 48 x 48 images in a width of 110, the first two go to x = 0 and 53; the third
// would end at 154, so it goes to (0, 128).
std::vector<PlacedImage> LayoutIconImages(const std::vector<std::pair<int, int>>& sizes, int clientWidth) {
    std::vector<PlacedImage> out;
    int x = 0, y = 0, rowTallest = 0;
    for (const auto& [w, h] : sizes) {
        // Testing x > 0 lets an image wider than the window stay at the start of its row instead
        // of leaving an empty row above it.
        if (x > 0 && x + w > clientWidth) {
            y += std::max(rowTallest + 5, 128);
            x = 0;
            rowTallest = 0;
        }
        out.push_back({x, y});
        x += w + 5;
        rowTallest = std::max(rowTallest, h);
    }
    return out;
}

// Uses only the first image of the cursor, which exists because the reader refuses an empty
// directory.
std::optional<CursorPicture> ReadCursorBytes(std::span<const uint8_t> bytes) {
    std::optional<IconResource> cur = ReadIconFromIcoBytes(bytes, 2);
    if (!cur) return std::nullopt;
    std::optional<RgbaImage> image = DecodeIconImage(cur->images[0]);
    if (!image) return std::nullopt;
    return CursorPicture{std::move(*image), cur->images[0].hotX, cur->images[0].hotY};
}

namespace {

// Frames of an animated cursor: an "icon" chunk holds a whole ICO or CUR file.
std::optional<RgbaImage> DecodeAniFrame(std::span<const uint8_t> chunk) {
    // The reader accepts just the type it is asked for, so a frame is tried as a cursor and then
    // as an icon. Its first image is the one shown.
    std::optional<IconResource> icon = ReadIconFromIcoBytes(chunk, 2);
    if (!icon) icon = ReadIconFromIcoBytes(chunk, 1);
    if (!icon) return std::nullopt;
    return DecodeIconImage(icon->images[0]);
}

// Most frames an animated cursor may have (each at most one 256 x 256 image in practice).
constexpr size_t kMaxAniFrames = 4096;

}  // namespace

// Takes the chunks in whatever order they come and checks them against each other only after the
// walk, since the sequence may stand before the frames it refers to.
std::optional<AnimatedCursor> ReadAnimatedCursorBytes(std::span<const uint8_t> bytes) {
    ByteReader r(bytes);
    // Chunk names are read big-endian, so the constants spell their letters in order; the sizes
    // are little-endian.
    if (r.U32BE() != 0x52494646 /* RIFF */) return std::nullopt;
    const uint32_t riffSize = r.U32LE();
    if (r.U32BE() != 0x41434F4E /* ACON */ || !r.Ok()) return std::nullopt;
    // The RIFF size may be short of the file (trailing bytes) but never past it.
    if (riffSize < 4 || riffSize > bytes.size() - 8) return std::nullopt;
    ByteReader body(bytes.data() + 12, riffSize - 4);

    AnimatedCursor ani;
    uint32_t headerFrames = 0, headerSteps = 0, flags = 0;
    bool haveHeader = false;
    std::vector<uint32_t> seq;
    while (body.Remaining() >= 8) {
        const uint32_t id = body.U32BE(), size = body.U32LE();
        if (size > body.Remaining()) return std::nullopt;
        ByteReader chunk = body.Sub(size);
        // An odd chunk is followed by a pad byte that its size leaves out; the last chunk may lack
        // it.
        if (size & 1) body.Skip(std::min<size_t>(1, body.Remaining()));
        if (id == 0x616E6968 /* anih */) {
            chunk.U32LE();
            headerFrames = chunk.U32LE();
            headerSteps = chunk.U32LE();
            // Passes over the width, height, bit count and planes, as each frame brings its own.
            chunk.Skip(16);
            ani.jiffies = chunk.U32LE();
            flags = chunk.U32LE();
            if (!chunk.Ok()) return std::nullopt;
            haveHeader = true;
        } else if (id == 0x73657120 /* "seq " */) {
            while (chunk.Remaining() >= 4) seq.push_back(chunk.U32LE());
        } else if (id == 0x4C495354 /* LIST */) {
            // Other lists are skipped whole: body already stands behind this chunk.
            if (chunk.U32BE() != 0x6672616D /* fram */) continue;
            while (chunk.Remaining() >= 8) {
                const uint32_t fid = chunk.U32BE(), fsize = chunk.U32LE();
                if (fsize > chunk.Remaining()) return std::nullopt;
                ByteReader frame = chunk.Sub(fsize);
                if (fsize & 1) chunk.Skip(std::min<size_t>(1, chunk.Remaining()));
                if (fid != 0x69636F6E /* icon */) continue;
                if (ani.frames.size() >= kMaxAniFrames) return std::nullopt;
                std::optional<RgbaImage> image = DecodeAniFrame(frame.Bytes(fsize));
                // One bad frame refuses the cursor. Leaving it out would shift the numbers by
                // which the sequence names the later frames.
                if (!image) return std::nullopt;
                ani.frames.push_back(std::move(*image));
            }
        }
    }
    // Raw frames (flag bit 0 clear) are bitmaps without an icon directory: not supported.
    if (!haveHeader || !(flags & 1) || ani.frames.empty()) return std::nullopt;
    // Extra frames go before the steps are checked, so no step can name one. A header claiming
    // more frames than were found changes nothing.
    if (headerFrames != 0 && headerFrames < ani.frames.size()) ani.frames.resize(headerFrames);
    if (!seq.empty()) {
        for (uint32_t s : seq)
            if (s >= ani.frames.size()) return std::nullopt;
        ani.steps = std::move(seq);
    } else {
        // Without a sequence the frames play in file order. Zero steps means one per frame, and 5
        // steps with 3 frames are cut to 3.
        const size_t n = headerSteps ? std::min<size_t>(headerSteps, ani.frames.size()) : ani.frames.size();
        for (size_t i = 0; i < n; ++i) ani.steps.push_back(uint32_t(i));
    }
    return ani;
}

// The steps must not be empty, or the modulo divides by zero; ReadAnimatedCursorBytes returns at
// least one step, each naming an existing frame. With 3 steps, step 7 shows steps[1].
const RgbaImage& AnimatedCursorFrame(const AnimatedCursor& ani, uint64_t step) {
    return ani.frames[ani.steps[step % ani.steps.size()]];
}

}  // namespace orv::preview

namespace orv::preview {

// Writes a 14-byte file header, a 108-byte information header with room for an alpha mask, and
// 32-bit pixels: a 2 x 2 image takes 14 + 108 + 16 = 138 bytes. The caller must keep width *
// height * 4 plus the headers within 32 bits.
std::string BmpFileBytes(const RgbaImage& image) {
    const uint32_t headerSize = 108, pixelBytes = uint32_t(image.width) * uint32_t(image.height) * 4;
    std::string out;
    auto u16 = [&](uint32_t v) { out += {char(v), char(v >> 8)}; };
    auto u32 = [&](uint32_t v) { out += {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    out += "BM";
    u32(14 + headerSize + pixelBytes);
    u32(0);
    u32(14 + headerSize);
    u32(headerSize);
    u32(uint32_t(image.width));
    u32(uint32_t(image.height));
    u16(1);
    u16(32);
    u32(3);  // bit fields
    u32(pixelBytes);
    u32(2835);  // 72 dpi
    u32(2835);
    u32(0);
    u32(0);
    u32(0x00FF0000);  // red, green, blue and alpha masks
    u32(0x0000FF00);
    u32(0x000000FF);
    u32(0xFF000000);
    u32(0x73524742);            // "sRGB"
    out.append(36 + 12, '\0');  // end points and gamma, unused with sRGB
    // A positive height means the bottom row comes first. Rows of 4-byte pixels need no padding.
    for (int y = image.height - 1; y >= 0; --y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
            out += {char(p[2]), char(p[1]), char(p[0]), char(p[3])};
        }
    return out;
}

// Compares areas first and depth second, so 48 x 48 at 4 bits beats 32 x 32 at 32 bits; among full
// equals the first wins. If the chosen image cannot be decoded, no other is tried.
std::optional<RgbaImage> LargestIconPicture(const IconResource& icon) {
    if (icon.images.empty()) return std::nullopt;
    const auto best = std::max_element(icon.images.begin(), icon.images.end(), [](const auto& a, const auto& b) {
        // Widened before multiplying, since the unchecked sides of a DIB could overflow an int.
        return std::pair(int64_t(a.width) * a.height, a.colorBits) <
               std::pair(int64_t(b.width) * b.height, b.colorBits);
    });
    return DecodeIconImage(*best);
}

std::optional<RgbaImage> ProgramIconPictureOfFile(const std::filesystem::path& path, bool* damaged) {
    if (damaged) *damaged = false;
    // An icon the file has but that cannot be read is damaged (no program file, or no icon, is not).
    auto broken = [damaged] {
        if (damaged) *damaged = true;
        return std::nullopt;
    };
    try {
        img::MappedFile f;
        // The spans collected below point into this mapping, so it must stay open until the chosen
        // image is copied.
        if (!f.Open(path)) return std::nullopt;
        std::optional<plat::pe::PeResources> pe = plat::pe::PeResources::Parse(f.Bytes());
        if (!pe) return std::nullopt;
        const std::vector<plat::pe::ResId> groups = pe->Names(plat::pe::ResId::Number(plat::pe::kRtGroupIcon));
        if (groups.empty()) return std::nullopt;
        std::optional<std::vector<std::span<const uint8_t>>> images = IconGroupImages(*pe, groups.front());
        if (!images) return broken();
        // Only the image that prints is copied: the largest, the deepest colour among equals.
        std::pair<int64_t, int> best{-1, 0};
        // The rank starts at -1, so an unreadable image with rank 0 can still be chosen; its
        // failed decoding then reports the icon as damaged.
        std::span<const uint8_t> chosen;
        for (std::span<const uint8_t> data : *images) {
            IconImage im;
            ReadIconImageHeader(data, im);  // a damaged image ranks as 0 x 0 and fails if chosen
            const std::pair<int64_t, int> rank{int64_t(im.width) * im.height, im.colorBits};
            // Strictly greater, so the earlier image wins a tie, as in LargestIconPicture.
            if (rank > best) {
                best = rank;
                chosen = data;
            }
        }
        IconImage im;
        im.bytes.assign(chosen.begin(), chosen.end());
        AdjustIconImage(im);
        std::optional<RgbaImage> picture = DecodeIconImage(im);
        if (!picture) return broken();
        return picture;
    } catch (const std::bad_alloc&) {
        return broken();
    } catch (const std::length_error&) {
        return broken();
    }
}

}  // namespace orv::preview
