/*
 * Reads, writes, fills, copies and swaps rectangles of pixels, with their mask bytes, either in an
 * image or in a buffer of the caller's. Each public operation first checks its request, so a
 * refused call has written nothing. The row, column and rectangle accessors then all go through
 * TransferLine, which exchanges pixels with a packed buffer and finds addresses through PixelAt
 * and MaskAt. The whole-region operations instead step a PixelRowCursor from the top row
 * downwards. Differences between bottom-up images and top-down buffers are settled in the address
 * helpers and the cursor's steps, so the loops need not know which kind they walk.
 */
#include "imaging/PixelRegion.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "imaging/DibImage.h"

namespace img {

namespace {

// The image's mask plane when it holds a byte for every pixel; a shorter plane counts as none,
// so no walker reads past it.
uint8_t* ImageMaskPlane(const CDibImage& image) {
    if (!image.mask) return nullptr;
    // The product is taken in 64 bits: 50000 x 50000 is 2,500,000,000, more than an int holds.
    if (int64_t(image.maskSize) < int64_t(image.GetWidth()) * image.GetHeight()) return nullptr;
    return image.mask.get();
}

// Returns false so that callers can write `return Refuse()`. With assertions compiled out, that
// false is the only sign of the refusal.
bool Refuse() {
    assert(false && "pixel region outside its image, or a buffer too short");
    return false;
}

// True when the block [x, x + w) x [y, y + h) lies inside what the region may address: the image
// for an image region, the region's own rectangle for an own buffer.
bool BlockFits(const PixelRegion& r, int64_t x, int64_t y, int64_t w, int64_t h) {
    // A negative extent would pass the right and bottom tests below.
    if (w < 0 || h < 0) return false;
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    // An own buffer is addressed in the coordinates its region was given, so its first pixel is
    // (r.x, r.y) and not necessarily (0, 0).
    if (r.data) {
        left = r.x;
        top = r.y;
        right = int64_t(r.x) + r.w;
        bottom = int64_t(r.y) + r.h;
    } else {
        right = r.image->GetWidth();
        bottom = r.image->GetHeight();
    }
    // The sums are 64-bit, so a start near the int limit cannot wrap round and appear to be
    // inside.
    return x >= left && y >= top && x + w <= right && y + h <= bottom;
}

uint8_t* PixelAt(const PixelRegion& r, int x, int y) {
    // With r.x = 10, 3 bytes a pixel and a rowstride of 300, pixel 12 of the second row lies at
    // 300 + 6 = 306 bytes from data.
    if (r.data) return r.data + std::ptrdiff_t(y - r.y) * r.rowstride + std::ptrdiff_t(x - r.x) * r.bytes;
    return r.image->GetPixelAddress(x, y);
}

uint8_t* MaskAt(const PixelRegion& r, int x, int y) {
    // An own mask is as wide as the region, while an image's plane is as wide as the whole image;
    // the row steps differ for that reason.
    if (r.data) return r.mask ? r.mask + std::ptrdiff_t(y - r.y) * r.w + (x - r.x) : nullptr;
    uint8_t* plane = ImageMaskPlane(*r.image);
    return plane ? plane + std::ptrdiff_t(y) * r.image->GetWidth() + x : nullptr;
}

// Moves `count` pixels between a packed buffer and the region, from (x, y) in steps of (dx, dy).
// The caller has checked the span and the buffer.
enum class Transfer { Read, Write, WriteSwapped };

void TransferLine(const PixelRegion& r, int x, int y, int dx, int dy, int count, uint8_t* buffer, Transfer how) {
    // Nothing is addressed for an empty line, whose start may lie outside the image.
    if (count <= 0) return;
    const int n = r.bytes;
    // Settled once for the line, because for an image it compares the plane's size again.
    const bool withMask = PixelRegionHasMask(r);
    // A row of pixels without mask bytes is one block copy.
    if (dy == 0 && dx == 1 && !withMask && how != Transfer::WriteSwapped) {
        uint8_t* p = PixelAt(r, x, y);
        if (how == Transfer::Read)
            std::memcpy(buffer, p, size_t(count) * size_t(n));
        else
            std::memcpy(p, buffer, size_t(count) * size_t(n));
        return;
    }
    // Each address is worked out afresh, so one loop serves rows, columns and steps whichever way
    // the rows lie in memory.
    for (int i = 0; i < count; ++i) {
        const int px = x + i * dx, py = y + i * dy;
        uint8_t* p = PixelAt(r, px, py);
        uint8_t* m = withMask ? MaskAt(r, px, py) : nullptr;
        switch (how) {
        case Transfer::Read:
            std::memcpy(buffer, p, size_t(n));
            if (withMask) buffer[n] = m ? *m : 255;
            break;
        case Transfer::Write:
            std::memcpy(p, buffer, size_t(n));
            if (m) *m = buffer[n];
            break;
        case Transfer::WriteSwapped:
            // For three bytes, buffer[0] goes to p[2] and buffer[2] to p[0]: red, green, blue
            // become blue, green, red.
            for (int k = 0; k < n; ++k) p[n - 1 - k] = buffer[k];
            if (m) *m = buffer[n];
            break;
        }
        // A pixel takes one more byte in the packed buffer when the region has a mask; this must
        // agree with PackedPixelBytes, by which the buffer's size was checked.
        buffer += n + (withMask ? 1 : 0);
    }
}

bool LineRequest(const PixelRegion& r, int x, int y, int count, int step, bool column, size_t bufferSize) {
    if (!PixelRegionFits(r) || count < 0 || step < 1) return false;
    // An empty request succeeds wherever x and y point, provided the region itself fits.
    if (count == 0) return true;
    // The distance from the first to the last pixel taken. Five pixels at step 3 span 4 x 3 + 1 =
    // 13, so the two pixels after the last one need not exist.
    const int64_t extent = int64_t(count - 1) * step + 1;
    // For an image region the limit is the whole image: a line may reach outside the region's own
    // rectangle.
    const bool inside = column ? BlockFits(r, x, y, 1, extent) : BlockFits(r, x, y, extent, 1);
    return inside && uint64_t(count) * uint64_t(PackedPixelBytes(r)) <= bufferSize;
}

bool RectRequest(const PixelRegion& r, int x, int y, int w, int h, size_t bufferSize) {
    // BlockFits has to come first, since it turns away negative sizes that would become huge in
    // the unsigned product below.
    if (!PixelRegionFits(r) || !BlockFits(r, x, y, w, h)) return false;
    return uint64_t(w) * uint64_t(h) * uint64_t(PackedPixelBytes(r)) <= bufferSize;
}

bool TransferRect(const PixelRegion& r, int x, int y, int w, int h, uint8_t* buffer, size_t size, Transfer how) {
    // The whole rectangle is checked before the first row moves, so a refusal never leaves a
    // half-written block.
    if (!RectRequest(r, x, y, w, h, size)) return Refuse();
    // Ten pixels of 3 bytes with a mask take 40 bytes a row in the buffer, with no padding between
    // rows.
    const size_t rowBytes = size_t(w) * size_t(PackedPixelBytes(r));
    for (int row = 0; row < h; ++row) TransferLine(r, x, y + row, 1, 0, w, buffer + size_t(row) * rowBytes, how);
    return true;
}

}  // namespace

void InitPixelRegion(PixelRegion& region, CDibImage* image, int x, int y, int w, int h, bool dirty) {
    // Fields left from an earlier use are cleared, among them data, which would make this an
    // own-buffer region.
    region = PixelRegion{};
    region.image = image;
    region.x = x;
    region.y = y;
    region.w = w;
    region.h = h;
    region.dirty = dirty ? 1 : 0;
    // Without an image the depth stays 0, and PixelRegionFits then refuses the region.
    if (image) {
        region.bytes = image->GetBytesPerPixel();
        region.rowstride = image->stride;
    }
}

void InitBufferRegion(PixelRegion& region, uint8_t* data, uint8_t* mask, int w, int h, int bytes) {
    // The position stays at (0, 0), so the accessors count from the buffer's own corner until
    // SetPixelRegionPosition moves it.
    region = PixelRegion{};
    region.data = data;
    region.mask = mask;
    region.w = w;
    region.h = h;
    region.bytes = bytes;
    region.rowstride = w * bytes;
    region.dirty = 1;
}

void SetPixelRegionPosition(PixelRegion& region, int x, int y, int w, int h) {
    // Only the rectangle changes; data and rowstride stay. For an own buffer, data then stands for
    // the pixel at the new (x, y), and a new w also changes the length of its mask rows.
    region.x = x;
    region.y = y;
    region.w = w;
    region.h = h;
}

bool PixelRegionHasMask(const PixelRegion& region) {
    if (region.data) return region.mask != nullptr;
    return region.image && ImageMaskPlane(*region.image) != nullptr;
}

int PackedPixelBytes(const PixelRegion& region) { return region.bytes + (PixelRegionHasMask(region) ? 1 : 0); }

bool PixelRegionFits(const PixelRegion& r) {
    if (r.w < 0 || r.h < 0 || r.bytes < 1) return false;
    // Rows may be padded but must not overlap. The region does not know the buffer's length, so
    // the caller answers for there being h rows.
    if (r.data) return int64_t(r.rowstride) >= int64_t(r.w) * r.bytes;
    if (!r.image) return false;
    const CDibImage& im = *r.image;
    const int bits = im.GetBitsPerPixel();
    // Below 8 bits pixels share bytes, and run-length rows have no fixed pixel addresses.
    if (im.GetDibHandle().IsNull() || bits < 8 || bits % 8 != 0 || im.IsRleCompressed()) return false;
    // Depth and stride were copied when the region was set up. If the image has since taken pixels
    // of another layout, the region no longer matches and is refused.
    if (r.bytes != im.GetBytesPerPixel() || r.rowstride != im.stride) return false;
    return r.x >= 0 && r.y >= 0 && int64_t(r.x) + r.w <= im.GetWidth() && int64_t(r.y) + r.h <= im.GetHeight();
}

bool CheckPixelRegion(const PixelRegion& region) { return PixelRegionFits(region) || Refuse(); }

PixelRowCursor FirstPixelRow(const PixelRegion& r) {
    PixelRowCursor c;
    // An empty region gets null pointers and zero steps, so Next stays harmless on it.
    if (r.w <= 0 || r.h <= 0) return c;
    c.pixels = PixelAt(r, r.x, r.y);
    c.mask = MaskAt(r, r.x, r.y);
    if (r.data) {
        c.pixelStep = r.rowstride;
        c.maskStep = r.w;
    } else {
        // Bottom-up DIB: the row below lies one stride lower in memory.
        c.pixelStep = -std::ptrdiff_t(r.rowstride);
        // The mask plane runs from the top even though the pixel rows run from the bottom, so the
        // two steps have opposite signs.
        c.maskStep = r.image->GetWidth();
    }
    return c;
}

bool GetPixelRegionRow(const PixelRegion& region, int x, int y, int count, std::span<uint8_t> buffer, int step) {
    // The buffer needs room only for the pixels taken, not for those stepped over.
    if (!LineRequest(region, x, y, count, step, false, buffer.size())) return Refuse();
    TransferLine(region, x, y, step, 0, count, buffer.data(), Transfer::Read);
    return true;
}

bool SetPixelRegionRow(PixelRegion& region, int x, int y, int count, std::span<const uint8_t> buffer) {
    if (!LineRequest(region, x, y, count, 1, false, buffer.size())) return Refuse();
    // The const is cast away only to share TransferLine; its write modes just read from the
    // buffer.
    TransferLine(region, x, y, 1, 0, count, const_cast<uint8_t*>(buffer.data()), Transfer::Write);
    return true;
}

bool GetPixelRegionColumn(const PixelRegion& region, int x, int y, int count, std::span<uint8_t> buffer, int step) {
    if (!LineRequest(region, x, y, count, step, true, buffer.size())) return Refuse();
    // The step goes into dy, and the column is read from y downwards.
    TransferLine(region, x, y, 0, step, count, buffer.data(), Transfer::Read);
    return true;
}

bool SetPixelRegionColumn(PixelRegion& region, int x, int y, int count, std::span<const uint8_t> buffer) {
    if (!LineRequest(region, x, y, count, 1, true, buffer.size())) return Refuse();
    TransferLine(region, x, y, 0, 1, count, const_cast<uint8_t*>(buffer.data()), Transfer::Write);
    return true;
}

bool GetPixelRegionRect(const PixelRegion& region, int x, int y, int w, int h, std::span<uint8_t> buffer) {
    return TransferRect(region, x, y, w, h, buffer.data(), buffer.size(), Transfer::Read);
}

bool SetPixelRegionRect(PixelRegion& region, int x, int y, int w, int h, std::span<const uint8_t> buffer) {
    return TransferRect(region, x, y, w, h, const_cast<uint8_t*>(buffer.data()), buffer.size(), Transfer::Write);
}

bool SetPixelRegionRectSwapped(PixelRegion& region, int x, int y, int w, int h, std::span<const uint8_t> buffer) {
    return TransferRect(region, x, y, w, h, const_cast<uint8_t*>(buffer.data()), buffer.size(), Transfer::WriteSwapped);
}

bool FillPixelRegion(PixelRegion& region, std::span<const uint8_t> colour) {
    if (!CheckPixelRegion(region)) return false;
    const bool withMask = PixelRegionHasMask(region);
    const int n = region.bytes;
    // The mask value is required only when the region has mask rows; otherwise the pixel bytes are
    // enough.
    if (colour.size() < size_t(n) + (withMask ? 1 : 0)) return Refuse();
    if (region.w == 0 || region.h == 0) return true;  // its rows have no address
    PixelRowCursor c = FirstPixelRow(region);
    for (int row = 0; row < region.h; ++row, c.Next()) {
        if (n == 1) {
            std::memset(c.pixels, colour[0], size_t(region.w));
        } else {
            for (int i = 0; i < region.w; ++i) std::memcpy(c.pixels + size_t(i) * size_t(n), colour.data(), size_t(n));
        }
        // The mask value follows the pixel bytes, at index n.
        if (c.mask) std::memset(c.mask, colour[size_t(n)], size_t(region.w));
    }
    return true;
}

bool CopyPixelRegion(const PixelRegion& source, PixelRegion& destination) {
    if (!CheckPixelRegion(source) || !CheckPixelRegion(destination)) return false;
    // A larger destination is allowed; what lies beyond the source's size keeps its pixels.
    if (source.bytes != destination.bytes || destination.w < source.w || destination.h < source.h) return Refuse();
    if (source.w == 0 || source.h == 0) return true;  // nothing to copy, and no rows to address
    PixelRowCursor s = FirstPixelRow(source), d = FirstPixelRow(destination);
    const size_t rowBytes = size_t(source.w) * size_t(source.bytes);
    const bool masks = s.mask && d.mask;
    // Whole rows that follow each other directly in both (a picture without row padding): one
    // block, taken from its lowest address whichever way the rows run.
    const auto packed = std::ptrdiff_t(rowBytes);
    // One row alone gains nothing from the block path. A step equal to the row's bytes means there
    // is no padding and nothing beside the region that the block would overwrite.
    if (source.h > 1 && s.pixelStep == d.pixelStep && (s.pixelStep == packed || s.pixelStep == -packed) &&
        (!masks || (s.maskStep == source.w && d.maskStep == source.w))) {
        const std::ptrdiff_t last = std::ptrdiff_t(source.h - 1) * s.pixelStep;
        // Three bottom-up rows of 12 bytes give last = -24, so the block starts 24 bytes below the
        // top row's address and covers 36 bytes. Top-down rows have a positive last, and the block
        // starts at the top row itself.
        const std::ptrdiff_t low = std::min<std::ptrdiff_t>(0, last);
        std::memmove(d.pixels + low, s.pixels + low, rowBytes * size_t(source.h));
        if (masks) std::memmove(d.mask, s.mask, size_t(source.w) * size_t(source.h));
        return true;
    }
    for (int row = 0; row < source.h; ++row, s.Next(), d.Next()) {
        // memmove allows a row to overlap its own copy, as when pixels shift sideways within one
        // image.
        std::memmove(d.pixels, s.pixels, rowBytes);
        if (masks) std::memmove(d.mask, s.mask, size_t(source.w));
    }
    return true;
}

bool SwapPixelRegions(PixelRegion& a, PixelRegion& b) {
    if (!CheckPixelRegion(a) || !CheckPixelRegion(b)) return false;
    // Both sides are written, so unlike a copy the sizes must be equal.
    if (a.bytes != b.bytes || a.w != b.w || a.h != b.h) return Refuse();
    PixelRowCursor p = FirstPixelRow(a), q = FirstPixelRow(b);
    const size_t rowBytes = size_t(a.w) * size_t(a.bytes);
    const bool masks = p.mask && q.mask;
    // Empty regions need no early return: their null cursors are only used with zero-length
    // ranges.
    for (int row = 0; row < a.h; ++row, p.Next(), q.Next()) {
        std::swap_ranges(p.pixels, p.pixels + rowBytes, q.pixels);
        if (masks) std::swap_ranges(p.mask, p.mask + a.w, q.mask);
    }
    return true;
}

bool ExpandGrayPixelRegion(const PixelRegion& source, PixelRegion& destination) {
    if (!CheckPixelRegion(source) || !CheckPixelRegion(destination)) return false;
    if (source.bytes != 1 || destination.w < source.w || destination.h < source.h) return Refuse();
    if (source.w == 0 || source.h == 0) return true;
    PixelRowCursor s = FirstPixelRow(source), d = FirstPixelRow(destination);
    const int n = destination.bytes;
    for (int row = 0; row < source.h; ++row, s.Next(), d.Next()) {
        if (n == 1) {
            std::memmove(d.pixels, s.pixels, size_t(source.w));  // the two may be one region
        } else {
            uint8_t* out = d.pixels;
            // Grey 200 becomes 200, 200, 200 in a 24-bit destination.
            for (int i = 0; i < source.w; ++i, out += n) std::memset(out, s.pixels[i], size_t(n));
        }
        if (d.mask) std::memset(d.mask, 255, size_t(source.w));
    }
    return true;
}

}  // namespace img
