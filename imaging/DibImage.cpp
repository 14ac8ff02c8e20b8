/*
 * Holds an editable picture as one packed DIB with an optional palette and an optional mask of one
 * byte per pixel, and copies, turns, resizes and blends such pictures. width, height, stride and
 * bitCount mirror the block's header: Create, CreateGray and Attach set them together with it, and
 * pixel access relies on them. Callers count rows from the top, while the DIB stores them
 * bottom-up and the mask top-down without padding. Changes of size or depth build a second block
 * and hand it over through Attach. Undo swaps the image with a snapshot kept in the step's record.
 */
#include "imaging/DibImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "imaging/DibPalette.h"
#include "imaging/ImagingTexts.h"
#include "imaging/PixelMemory.h"
#include "imaging/Resample.h"

namespace img {

// Defined here, where CDibImage is a complete type, because the record owns its snapshot through a
// unique_ptr.
ImageUndoRecord::~ImageUndoRecord() = default;

namespace {

// The image's pixels: 1, 4, 8 and 24 bits as the packed-DIB codecs read them, and 16 and 32 bits
// as their raw little-endian values, so that copies, flips and rotations keep every depth.
bool PixelDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Takes the start of the row, not the address of the pixel, and does not check x; callers must do
// that. The value is raw: a palette index up to 8 bits, the stored colour above.
bool ReadPixel(int x, uint32_t& value, const uint8_t* row, int bits) {
    if (bits == 16) {
        value = LoadU16LE(row + 2 * size_t(x));
        return true;
    }
    if (bits == 32) {
        value = LoadU32LE(row + 4 * size_t(x));
        return true;
    }
    return GetRowPixelValue(x, value, row, bits);
}

// The counterpart of ReadPixel with the same preconditions. At 16 bits only the low half of the
// value is stored.
bool WritePixel(int x, uint32_t value, uint8_t* row, int bits) {
    if (bits == 16) {
        StoreU16LE(row + 2 * size_t(x), uint16_t(value));
        return true;
    }
    if (bits == 32) {
        StoreU32LE(row + 4 * size_t(x), value);
        return true;
    }
    return SetRowPixelValue(x, value, row, bits);
}

// At least one byte is requested even for n = 0, so a null answer means that memory ran out and
// nothing else.
std::unique_ptr<uint8_t[]> AllocBytes(size_t n, uint8_t fill) {
    std::unique_ptr<uint8_t[]> p(new (std::nothrow) uint8_t[n ? n : 1]);
    AdviseHugePages(p.get(), n);
    if (p) std::memset(p.get(), fill, n);
    return p;
}

// Mask plane size, or -1 when it does not fit the 32-bit size field.
int64_t MaskBytes(int64_t w, int64_t h) {
    if (w <= 0 || h <= 0) return -1;
    // Both factors come from 32-bit sizes, so the 64-bit product cannot overflow. 30000 x 30000 is
    // 900,000,000 and passes; 50000 x 50000 is 2,500,000,000, above 2,147,483,647, and gives -1.
    int64_t n = w * h;
    return n > INT32_MAX ? -1 : n;
}

}  // namespace

std::unique_ptr<CDibImage> CDibImage::CreateObject(std::string_view className, const ImagingSettings& settings) {
    if (className != kClassName) return nullptr;
    return std::make_unique<CDibImage>(settings);
}

CDibImage::CDibImage(const ImagingSettings& settings) : undoLevel(settings.undoLevel), settings_(settings) {}

// Width, height, stride and depth are not copied here: they come from Attach, so a copy without
// pixels does not receive them. The palette is not copied either; Attach rebuilds it where one is
// needed. The chain of further pages stays with the source.
CDibImage::CDibImage(const CDibImage& source, bool copyPixels) : settings_(source.settings_) {
    undoLevel = settings_.undoLevel;
    saveBitCount = source.saveBitCount;
    flags = source.flags;
    state = source.state;
    sourceCompression = source.sourceCompression;
    if (copyPixels && !source.dib.IsNull()) Attach(DuplicateDibHandle(source.dib));
    CopySettingsFrom(source);
}

// The mask is duplicated, while owner is shared. A source without a mask leaves the present one in
// place, which is why CopyFrom clears first. If the copy cannot be allocated the image ends up
// without a mask, which GetMaskValue reads as 255 everywhere.
void CDibImage::CopySettingsFrom(const CDibImage& source) {
    allSelected = source.allSelected;
    if (source.mask && source.maskSize > 0) {
        mask = AllocBytes(size_t(source.maskSize), 0);
        if (mask) {
            std::memcpy(mask.get(), source.mask.get(), size_t(source.maskSize));
            maskSize = source.maskSize;
        } else {
            maskSize = 0;
            NotifyMemoryTooLow();
        }
    }
    owner = source.owner;
    extra3 = source.extra3;
    extra4 = source.extra4;
    maskLimitsEffects = source.maskLimitsEffects;
    pageIndex = source.pageIndex;
    offsetX = source.offsetX;
    offsetY = source.offsetY;
    channelKind = source.channelKind;
}

// In each pass the rest of the chain is taken out of a page before that page is destroyed, so its
// own destructor finds no successor and the call depth does not grow with the page count.
CDibImage::~CDibImage() {
    // Freed one by one: a file of many pages must not free them by recursion.
    std::unique_ptr<CDibImage> pages = TakeNextPages();
    while (pages) pages = pages->TakeNextPages();
    Clear();
}

// Replaces the chain behind this page and takes ownership of the new one; null just removes the
// old. nextPage_ owns, prevPage_ only points back and must be kept in step with it.
void CDibImage::SetNextPages(std::unique_ptr<CDibImage> pages) {
    std::unique_ptr<CDibImage> old = TakeNextPages();
    while (old) old = old->TakeNextPages();
    nextPage_ = std::move(pages);
    if (nextPage_) nextPage_->prevPage_ = this;
}

std::unique_ptr<CDibImage> CDibImage::TakeNextPages() {
    // The back link is cut before ownership moves out, so the detached chain keeps no pointer to a
    // page that may be destroyed before it.
    if (nextPage_) nextPage_->prevPage_ = nullptr;
    return std::move(nextPage_);
}

void CDibImage::CopyFrom(const CDibImage& source) {
    // Without this test Clear would destroy the pixels about to be copied.
    if (&source == this) return;
    Clear();
    undoLevel = settings_.undoLevel;
    saveBitCount = source.saveBitCount;
    flags = source.flags;
    state = source.state;
    sourceCompression = source.sourceCompression;
    if (!source.dib.IsNull()) {
        Attach(DuplicateDibHandle(source.dib));
    } else {
        // A source without pixels still hands over its dimensions, since there is no block for
        // Attach to read them from.
        width = source.width;
        height = source.height;
        stride = source.stride;
        bitCount = source.bitCount;
    }
    CopySettingsFrom(source);
}

// Width, height, stride and bitCount keep their old values, so a null dib, not a zero size, marks
// an image without pixels. The page chain is not touched either.
void CDibImage::Clear() {
    DeletePalette();
    FreeDib();
    FreeMask();
}

void CDibImage::FreeMask() {
    mask.reset();
    maskSize = 0;
}

void CDibImage::FreeDib() { dib.Free(); }

void CDibImage::DeletePalette() { palette.reset(); }

int CDibImage::ColorsForBitCount(int bits) {
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// The img:: prefix is needed: the plain name would find this method again instead of the free
// function.
int CDibImage::GetDibBitCount() const { return dib.IsNull() ? 0 : img::GetDibBitCount(dib.Data()); }

// The old content goes first, so a refused size or failed allocation leaves the image without
// pixels, palette and mask. No mask is created; callers that want one call CreateMask afterwards,
// when the dimensions are set.
bool CDibImage::Create(int w, int h, int bits, const Palette* pal) {
    Clear();
    if (bits == 0) return false;
    if (w <= 0 || h <= 0 || !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return false;
    const Palette* source = nullptr;
    if (pal) {
        // At most 256 entries are taken over, the most a colour table can hold.
        std::vector<PaletteEntry> e(pal->Entries().begin(),
                                    pal->Entries().begin() + std::min(pal->GetEntryCount(), 256));
        palette = Palette(std::move(e));
        source = &*palette;
    } else if (bits <= 8 || settings_.paletteDevice) {
        palette = HalftonePalette();
        source = &*palette;
    }
    int colors = ColorsForBitCount(bits);
    // Multiplied in 64 bits so that a product past the 32-bit limit can be seen and refused
    // instead of wrapping to a small allocation.
    int64_t rowBytes = DibStride(w, bits) * int64_t(h);
    if (rowBytes > int64_t(UINT32_MAX)) {
        DeletePalette();
        NotifyMemoryTooLow();
        return false;
    }
    BitmapInfoHeader hdr;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = uint16_t(bits);
    hdr.biClrUsed = hdr.biClrImportant = uint32_t(colors);
    PackedDib block = AllocPixelBlock(size_t(rowBytes) + kInfoHeaderSize + size_t(colors) * 4);
    if (block.IsNull()) {
        DeletePalette();
        NotifyMemoryTooLow();
        return false;
    }
    StoreInfoHeader(block.Data(), hdr);
    uint8_t* table = block.Data() + kInfoHeaderSize;
    // The table takes no more entries than either side has. The palette member may be longer: a
    // 1-bit picture stores two colours in its table but keeps the whole palette it was given.
    int n = source ? std::min(colors, source->GetEntryCount()) : 0;
    for (int i = 0; i < n; ++i) {
        const PaletteEntry& e = (*source)[i];
        table[4 * i] = e.peBlue;
        table[4 * i + 1] = e.peGreen;
        table[4 * i + 2] = e.peRed;
    }
    // The dimensions change together with the block, after the last step that can fail.
    dib = std::move(block);
    width = w;
    height = h;
    bitCount = bits;
    stride = int32_t(DibStride(w, bits));
    return true;
}

// Builds an 8-bit picture whose index equals its brightness. The colours are written to the DIB's
// table alone and the palette member stays empty; unlike Create, it fails without a memory notice.
bool CDibImage::CreateGray(int w, int h) {
    Clear();
    if (w <= 0 || h <= 0) return false;
    int64_t rowBytes = DibStride(w, 8) * int64_t(h);
    if (rowBytes > int64_t(UINT32_MAX)) return false;
    // The 1024 bytes are the colour table, 256 entries of 4 bytes.
    PackedDib block = PackedDib::Alloc(size_t(rowBytes) + kInfoHeaderSize + 1024);
    if (block.IsNull()) return false;
    BitmapInfoHeader hdr;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = 8;
    hdr.biClrUsed = hdr.biClrImportant = 256;
    StoreInfoHeader(block.Data(), hdr);
    uint8_t* table = block.Data() + kInfoHeaderSize;
    for (int i = 0; i < 256; ++i) table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = uint8_t(i);
    dib = std::move(block);
    width = w;
    height = h;
    bitCount = 8;
    stride = int32_t(DibStride(w, 8));
    return true;
}

// The value is written raw, so up to 8 bits it is a palette index, not a colour. Rows are visited
// in storage order, which is harmless because they all get the same value; the mask plays no part.
bool CDibImage::FillColor(uint32_t value) {
    if (dib.IsNull() || !PixelDepth(bitCount) || IsRleCompressed()) return false;
    uint8_t* bits = GetBits();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bits + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x) WritePixel(x, value, row, bitCount);
    }
    return true;
}

void CDibImage::FillCheckerboard() {
    if (dib.IsNull() || !PixelDepth(bitCount) || IsRleCompressed()) {
        if (dib.IsNull()) NotifyMemoryTooLow();
        return;
    }
    constexpr int kSquare = 10;
    uint32_t white = 0xFFFFFF, grey = 0xC0C0C0;  // 24 bits, and 32 bits (bytes blue, green, red, 0)
    if (bitCount == 16) {                        // 5-5-5
        white = 0x7FFF;
        // Grey 0xC0 is 192 of 255; five bits a channel keep 192 / 8 = 24, giving 0x6318 for the
        // three together.
        grey = (24u << 10) | (24u << 5) | 24u;
    } else if (bitCount <= 8) {
        const Palette& pal = palette ? *palette : HalftonePalette();
        white = uint32_t(pal.GetNearestIndex(white));
        grey = uint32_t(pal.GetNearestIndex(grey));
    }
    uint8_t* bits = GetBits();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = GetPixelAddress(0, y, bits);
        for (int x = 0; x < width; ++x) {
            // The square at the top left is white, and squares alternate in both directions: x =
            // 12, y = 3 gives 1 + 0, which is odd, so grey.
            bool first = ((x / kSquare) + (y / kSquare)) % 2 == 0;
            SetPixelInRow(x, first ? white : grey, row);
        }
    }
}

// Replaces palette indexes by their colours in a new 24-bit block. False also means that the
// picture was 24-bit already, so callers cannot take it for a failure alone. The mask stays valid
// because the size does not change.
bool CDibImage::ConvertToTrueColor() {
    if (dib.IsNull() || bitCount == 24) return false;
    // A picture made without a palette handle (CreateGray) keeps its colours in the DIB's table.
    if (!palette && bitCount <= 8) RebuildPalette();
    if (!palette) return false;
    if (!PixelDepth(bitCount) || IsRleCompressed()) return false;
    Palette pal = *palette;
    saveBitCount = bitCount;
    CDibImage tmp(settings_);
    if (!tmp.Create(width, height, 24)) return false;
    uint8_t* src = GetBits();
    uint8_t* dst = tmp.GetBits();
    for (int y = 0; y < height; ++y) {
        const uint8_t* srow = GetPixelAddress(0, y, src);
        uint8_t* drow = tmp.GetPixelAddress(0, y, dst);
        for (int x = 0; x < width; ++x) {
            uint32_t v;
            GetRowPixelValue(x, v, srow, bitCount);
            // An index past the end of the palette gets a default entry instead of reading outside
            // it.
            PaletteEntry e = v < uint32_t(pal.GetEntryCount()) ? pal[v] : PaletteEntry{};
            drow[3 * x] = e.peBlue;
            drow[3 * x + 1] = e.peGreen;
            drow[3 * x + 2] = e.peRed;
        }
    }
    return Attach(tmp.Detach());
}

// Takes ownership of the block. It is checked before the old one is freed, so a refused block
// leaves the image as it was. The mask is not adapted: callers that change the size must bring the
// mask along themselves, as Resample and RotateInto do.
bool CDibImage::Attach(PackedDib block, PaletteHandle pal) {
    if (block.IsNull()) return false;
    if (!ValidateDib(block.Data(), block.Size())) return false;
    DeletePalette();
    FreeDib();
    dib = std::move(block);
    width = GetDibWidth(dib.Data());
    height = GetDibHeight(dib.Data());
    bitCount = GetDibBitCount();
    stride = int32_t(DibStride(width, bitCount));
    // A palette passed in wins. Otherwise one is rebuilt from the block when the depth needs it or
    // the settings ask for a palette device; in the remaining cases the image has none.
    if (pal)
        palette = std::move(pal);
    else if (bitCount <= 8 || settings_.paletteDevice)
        RebuildPalette();
    return true;
}

// Only the block leaves; dimensions, palette and mask stay behind with this image.
PackedDib CDibImage::Detach() { return std::move(dib); }

void CDibImage::RebuildPalette() {
    DeletePalette();
    if (dib.IsNull()) return;
    auto block = AllocPaletteBlock();
    if (!block) return;
    int method = settings_.paletteDevice ? settings_.displayPaletteType : 2;
    // For true colour an exact palette is tried first. CollectExactPalette answers 0 from 256
    // distinct colours on, so at most 255 can be kept exactly; beyond that the palette comes from
    // CreateDibPalette below.
    if ((method == 2 || method == 3) && bitCount == 24) {
        int n = CollectExactPalette(*block, 256);
        if (n > 0) {
            palette = Palette::FromLog(*block);
            return;
        }
    }
    palette = CreateDibPalette(dib, block.get(), method, 256, 0);
}

// ---- pixels ----

uint8_t* CDibImage::GetPixelAddress(int x, int y, uint8_t* bits) {
    // RLE rows have no fixed stride, so no address can be computed for them. Only y is checked
    // here; x is left to the callers, which often pass 0 to get the row.
    if (dib.IsNull() || !PixelDepth(bitCount) || IsRleCompressed()) return nullptr;
    if (y < 0 || y >= height) return nullptr;
    if (!bits) bits = GetBits();
    // Row 0 from the top is the last one stored: with a height of 100 it starts 99 strides into
    // the pixels.
    uint8_t* row = bits + size_t(height - 1 - y) * size_t(stride);
    // Below 8 bits this is the byte that holds the pixel: at 1 bit, x = 10 gives byte 1. The
    // product is formed in 64 bits because x times the depth can pass 32.
    return row + (int64_t(x) * bitCount) / 8;
}

uint8_t* CDibImage::GetPixelInRow(int x, uint8_t* row) const {
    if (dib.IsNull() || !PixelDepth(bitCount) || x < 0 || x >= width) return nullptr;
    return row + (int64_t(x) * bitCount) / 8;
}

// The value is 0 whenever the answer is false. Passing bits saves looking up the pixel start on
// each call, so loops fetch it once; null is allowed. The last parameter is ignored.
bool CDibImage::GetPixel(int x, int y, uint32_t& value, uint8_t* bits, bool) {
    value = 0;
    if (x < 0 || x >= width) return false;
    uint8_t* row = GetPixelAddress(0, y, bits);
    if (!row) return false;
    return ReadPixel(x, value, row, bitCount);
}

// Points outside the picture are refused and nothing is written, which lets the copying methods
// run over an edge without clipping first.
bool CDibImage::SetPixel(int x, int y, uint32_t value, uint8_t* bits) {
    if (x < 0 || x >= width) return false;
    uint8_t* row = GetPixelAddress(0, y, bits);
    if (!row) return false;
    return WritePixel(x, value, row, bitCount);
}

bool CDibImage::SetPixelInRow(int x, uint32_t value, uint8_t* row) {
    if (dib.IsNull() || x < 0 || x >= width || !row) return false;
    return WritePixel(x, value, row, bitCount);
}

bool CDibImage::GetPixelColor(int x, int y, uint32_t& color, uint8_t* bits) {
    color = 0;
    if (dib.IsNull() || bitCount != 24) return false;
    return GetPixel(x, y, color, bits);
}

// True says that the image is 24-bit; a point outside it is skipped with the same answer.
bool CDibImage::SetPixelColor(int x, int y, uint32_t color, uint8_t* bits) {
    if (dib.IsNull() || bitCount != 24) return false;
    SetPixel(x, y, color, bits);
    return true;
}

// The bytes come in storage order: blue, green, red. Other depths and points outside the picture
// give black.
void CDibImage::GetPixelBgr(uint8_t out[3], int x, int y, uint8_t* bits) {
    uint8_t* p = bitCount == 24 && x >= 0 && x < width ? GetPixelAddress(x, y, bits) : nullptr;
    if (!p) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
}

// Blends the four pixels around the point by their distance to it. The point is shifted by half a
// pixel first: x = 1.25 becomes 1.75, so columns 1 and 2 are used with weights 0.25 and 0.75.
void CDibImage::SampleBilinear(double x, double y, const uint8_t background[3], uint8_t out[3]) {
    double xs = x + 0.5, ys = y + 0.5;
    if (xs < -1 || ys < -1 || xs >= width || ys >= height) {
        std::memcpy(out, background, 3);
        return;
    }
    // floor, so that points just left of or above the image weigh the background correctly
    int ix = int(std::floor(xs)), iy = int(std::floor(ys));
    double fx = xs - ix, fy = ys - iy;
    auto bgr = [&](int px, int py, uint8_t c[3]) {
        uint32_t v;
        // A neighbour outside the picture counts as background, so the edges fade into it over one
        // pixel.
        if (!GetPixel(px, py, v)) {
            std::memcpy(c, background, 3);
            return;
        }
        if (bitCount <= 8) {
            PaletteEntry e = palette && v < uint32_t(palette->GetEntryCount()) ? (*palette)[v] : PaletteEntry{};
            c[0] = e.peBlue;
            c[1] = e.peGreen;
            c[2] = e.peRed;
        } else {
            c[0] = BlueOf(v);
            c[1] = GreenOf(v);
            c[2] = RedOf(v);
        }
    };
    uint8_t p00[3], p10[3], p01[3], p11[3];
    bgr(ix, iy, p00);
    bgr(ix + 1, iy, p10);
    bgr(ix, iy + 1, p01);
    bgr(ix + 1, iy + 1, p11);
    for (int c = 0; c < 3; ++c) {
        // Across first, then down: with 100 on the left, 200 on the right and fx = 0.25 the upper
        // value is 125.
        double top = p00[c] + (p10[c] - p00[c]) * fx;
        double bottom = p01[c] + (p11[c] - p01[c]) * fx;
        out[c] = uint8_t(std::lround(std::clamp(top + (bottom - top) * fy, 0.0, 255.0)));
    }
}

// The same blend as SampleBilinear for the one mask channel. Without a mask, points inside the
// picture count as 255 and only the border mixes with the background.
uint8_t CDibImage::SampleMaskBilinear(double x, double y, uint8_t background) const {
    double xs = x + 0.5, ys = y + 0.5;
    if (xs < -1 || ys < -1 || xs >= width || ys >= height) return background;
    int ix = int(std::floor(xs)), iy = int(std::floor(ys));
    double fx = xs - ix, fy = ys - iy;
    auto at = [&](int px, int py) -> double {
        if (px < 0 || py < 0 || px >= width || py >= height) return background;
        return GetMaskValue(px, py);
    };
    double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * fx;
    double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * fx;
    return uint8_t(std::lround(std::clamp(top + (bottom - top) * fy, 0.0, 255.0)));
}

// ---- mask ----

uint8_t CDibImage::GetMaskValue(int x, int y) const {
    // A missing mask means that all pixels count fully, hence 255 and not 0.
    if (!mask || x < 0 || y < 0 || x >= width || y >= height) return 255;
    size_t i = size_t(x) + size_t(y) * size_t(width);
    // Mask rows are exactly width bytes long. The index is also held against maskSize, because
    // SetMask accepts a block of any size.
    return i < size_t(maskSize) ? mask[i] : 255;
}

void CDibImage::SetMaskValue(int x, int y, uint8_t value) {
    if (!mask || x < 0 || y < 0 || x >= width || y >= height) return;
    size_t i = size_t(x) + size_t(y) * size_t(width);
    if (i < size_t(maskSize)) mask[i] = value;
}

// The pointer lasts only until the mask is replaced or freed, for example by CreateMask, SetMask
// or ResampleMask.
uint8_t* CDibImage::GetMaskPtr(int x, int y) {
    if (!mask || x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    size_t i = size_t(x) + size_t(y) * size_t(width);
    return i < size_t(maskSize) ? mask.get() + i : nullptr;
}

void CDibImage::CreateMask(uint8_t fill) {
    FreeMask();
    // The size follows the current dimensions, so the picture must have them before its mask is
    // made.
    int64_t n = MaskBytes(width, height);
    if (n < 0) {
        NotifyMemoryTooLow();
        return;
    }
    mask = AllocBytes(size_t(n), fill);
    if (!mask) {
        NotifyMemoryTooLow();
        return;
    }
    maskSize = int32_t(n);
}

// Gives maskValue to the pixels whose raw value equals pixelValue and leaves the others alone; a
// missing mask is first created with 255. Answers pixelValue when something matched and -1 when
// nothing did or no mask could be made. An image without pixels gives 0.
int CDibImage::SetMaskWhereIndex(uint8_t maskValue, uint32_t pixelValue) {
    if (!mask) {
        CreateMask(255);
        if (!mask) return -1;
    }
    if (dib.IsNull()) return 0;
    bool matched = false;
    uint8_t* bits = GetBits();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t v;
            if (GetPixel(x, y, v, bits) && v == pixelValue) {
                SetMaskValue(x, y, maskValue);
                matched = true;
            }
        }
    }
    return matched ? int(pixelValue) : -1;
}

std::unique_ptr<uint8_t[]> CDibImage::DetachMask() {
    // The size is lost here, so a caller that needs it must read maskSize beforehand.
    maskSize = 0;
    return std::move(mask);
}

// Takes ownership of the block. It has to hold width x height bytes, since ResampleMask and
// RotateInto read it by direct index without a test against maskSize.
void CDibImage::SetMask(std::unique_ptr<uint8_t[]> block, int32_t size) {
    FreeMask();
    mask = std::move(block);
    maskSize = mask ? size : 0;
}

void CDibImage::TakeMaskFrom(CDibImage& other) {
    // Read before the mask is given up, because the size is passed on separately from the block.
    int32_t size = other.maskSize;
    SetMask(other.ReleaseMask(), size);
}

uint8_t ColorMatchStrength(const uint8_t* pixel, const uint8_t* reference, uint8_t referenceAlpha, bool soft,
                           int threshold, int channels, bool useAlpha) {
    // A fully transparent reference matches nothing, whatever its colour channels hold.
    if (useAlpha && referenceAlpha == 0) return 0;
    int distance = 0;
    // The distance is the largest difference of a single channel, not a sum, so the threshold
    // limits each channel alike. With useAlpha the byte after the last channel is compared as
    // well, so it must exist.
    for (int c = 0; c < channels; ++c) distance = std::max(distance, std::abs(int(pixel[c]) - int(reference[c])));
    if (useAlpha) distance = std::max(distance, std::abs(int(pixel[channels]) - int(referenceAlpha)));
    if (!soft) return distance <= threshold ? 255 : 0;
    if (threshold <= 0) return distance == 0 ? 255 : 0;  // no width to soften over
    // Full strength up to the threshold, then a fall to 0 at one and a half times it. With
    // threshold 20, distance 20 gives s = 0.5 and 255, 25 gives 0.25 and 128, and 30 gives 0.
    // Below 0.5 the product stays under 256 and fits a byte.
    float s = 1.5f - float(distance) / float(threshold);
    if (s <= 0) return 0;
    if (s >= 0.5f) return 255;
    return uint8_t(int(s * 512));
}

// ---- rectangles and undo ----

bool CDibImage::CopyRect(CDibImage& target, const Rect* rect, bool flattenOnWhite) {
    // The target must be another image, because its Create call would erase the pixels to be
    // copied.
    if (dib.IsNull() || &target == this) return false;
    Rect r = rect ? *rect : GetBounds();
    if (r.IsEmpty()) return false;
    // The target gets the size of the whole rectangle, even where that reaches past the picture;
    // the loops below fill only the part both share.
    if (!target.Create(r.Width(), r.Height(), bitCount, GetPalette())) return false;
    if (mask) target.CreateMask(255);
    uint16_t tableBytes = std::min(GetDibPaletteSize(dib.Data()), GetDibPaletteSize(target.dib.Data()));
    // The table lies directly before the pixels, so its start is found by stepping back from them.
    // The smaller of the two sizes keeps the copy inside both blocks.
    std::memcpy(FindDibPixels(target.dib.Data()) - GetDibPaletteSize(target.dib.Data()),
                FindDibPixels(dib.Data()) - GetDibPaletteSize(dib.Data()), tableBytes);
    // The palette must follow the table just copied, because the blend below looks colours up in
    // it and searches it for the nearest one.
    if (bitCount <= 8) target.RebuildPalette();
    uint8_t* src = GetBits();
    uint8_t* dst = target.GetBits();
    const Palette* pal = target.GetPalette();
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, height); ++y) {
        for (int x = std::max(r.left, 0); x < std::min(r.right, width); ++x) {
            uint32_t v;
            if (!GetPixel(x, y, v, src)) continue;
            uint8_t m = GetMaskValue(x, y);
            if (flattenOnWhite && m != 255) {
                uint32_t c = v;
                if (bitCount <= 8) {
                    PaletteEntry e = pal && v < uint32_t(pal->GetEntryCount()) ? (*pal)[v] : PaletteEntry{};
                    c = MakeRgb(e.peRed, e.peGreen, e.peBlue);
                }
                // Weighs the channel against white: 100 at mask 128 gives (100 x 128 + 255 x 127)
                // / 255 = 177.
                auto blend = [m](uint8_t ch) { return uint8_t((ch * m + 255 * (255 - m)) / 255); };
                c = MakeRgb(blend(RedOf(c)), blend(GreenOf(c)), blend(BlueOf(c)));
                v = bitCount <= 8 && pal ? uint32_t(pal->GetNearestIndex(c)) : c;
            }
            target.SetPixel(x - r.left, y - r.top, v, dst);
            if (mask) target.SetMaskValue(x - r.left, y - r.top, m);
        }
    }
    return true;
}

// Puts the source's top left pixel at the corner of the rectangle. Values are copied raw, without
// conversion, so both images need the same depth and, up to 8 bits, the same colours. Parts
// outside either picture are skipped by GetPixel and SetPixel.
void CDibImage::PasteRect(CDibImage& source, const Rect* rect) {
    Rect r = rect ? *rect : GetBounds();
    if (source.mask && !mask) CreateMask(255);
    if (dib.IsNull() || source.dib.IsNull()) return;
    uint8_t* src = source.GetBits();
    uint8_t* dst = GetBits();
    for (int i = 0; i < r.Height(); ++i) {
        for (int j = 0; j < r.Width(); ++j) {
            uint32_t v;
            if (source.GetPixel(j, i, v, src)) SetPixel(r.left + j, r.top + i, v, dst);
            if (mask && source.mask) SetMaskValue(r.left + j, r.top + i, source.GetMaskValue(j, i));
        }
    }
}

// An empty rectangle stands for the whole image and is the only case in which copyPixels matters;
// otherwise just that part is copied. The record points to this image without owning it, so the
// image must outlive the step. Without an owner nothing is recorded.
bool CDibImage::PushUndoSnapshot(unsigned textId, int copyPixels, const Rect& rect) {
    if (!owner) return false;
    auto record = std::make_unique<ImageUndoRecord>();
    record->image = this;
    record->rect = rect;
    record->copyPixels = copyPixels;
    if (rect.IsEmpty()) {
        record->snapshot = std::make_unique<CDibImage>(*this, copyPixels != 0);
    } else {
        record->snapshot = std::make_unique<CDibImage>(settings_);
        CopyRect(*record->snapshot, &rect);
    }
    UndoStep step;
    step.textId = textId;
    step.apply = &CDibImage::RestoreUndoSnapshot;
    step.record = std::move(record);
    owner->AddUndoStep(std::move(step));
    return true;
}

bool CDibImage::UndoInOwner() { return owner ? owner->Undo() : false; }

// Exchanges the image and the snapshot instead of only restoring, so applying the same record a
// second time brings the later state back. The present state has to be saved before it is
// overwritten.
bool CDibImage::RestoreUndoSnapshot(IImageOwner& document, ImageUndoRecord& record) {
    CDibImage& image = *record.image;
    std::unique_ptr<CDibImage> current;
    if (record.rect.IsEmpty()) {
        current = std::make_unique<CDibImage>(image, true);
        image.CopyFrom(*record.snapshot);  // the page chain stays: it is not part of the state
    } else {
        current = std::make_unique<CDibImage>(image.settings_);
        image.CopyRect(*current, &record.rect);
        image.PasteRect(*record.snapshot, &record.rect);
    }
    record.snapshot = std::move(current);
    document.UpdateAfterUndo();
    return true;
}

// The record arrives by value, so it and its snapshot are freed when the call returns; the body
// has nothing left to do.
void CDibImage::FreeUndoSnapshot(std::unique_ptr<ImageUndoRecord>) {}

// ---- resizing ----

bool CDibImage::Resample(int newWidth, int newHeight, uint32_t resizeFlags) {
    if (dib.IsNull()) return false;
    PackedDib resized = ResizeDib(dib, newWidth, newHeight, resizeFlags);
    if (resized.IsNull()) return false;
    // Has to run before Attach, which overwrites the old width and height that the mask is still
    // laid out by. Its answer is ignored because false also stands for an image without a mask.
    ResampleMask(newWidth, newHeight);
    return Attach(std::move(resized));
}

// Works on a full duplicate, so this image keeps its size; on failure the duplicate is dropped and
// null returned.
std::unique_ptr<CDibImage> CDibImage::ResampledCopy(int newWidth, int newHeight, uint32_t resizeFlags) {
    if (dib.IsNull()) return nullptr;
    auto copy = std::make_unique<CDibImage>(*this, true);
    if (!copy->Resample(newWidth, newHeight, resizeFlags)) return nullptr;
    return copy;
}

// Picks one old mask value for each new pixel and does not average, so no values appear that the
// mask did not hold. The dimensions read here are the old ones.
bool CDibImage::ResampleMask(int newWidth, int newHeight) {
    if (!mask) return false;
    int64_t n = MaskBytes(newWidth, newHeight);
    auto block = n < 0 ? nullptr : AllocBytes(size_t(n), 0);
    if (!block) {
        NotifyMemoryTooLow();
        return false;
    }
    // One source index per target column and row is worked out up front, so the loops only look
    // them up.
    std::vector<int> cols = NearestSourceIndexes(width, newWidth);
    std::vector<int> rows = NearestSourceIndexes(height, newHeight);
    for (int y = 0; y < newHeight; ++y) {
        const uint8_t* srow = mask.get() + size_t(rows[y]) * size_t(width);
        uint8_t* drow = block.get() + size_t(y) * size_t(newWidth);
        for (int x = 0; x < newWidth; ++x) drow[x] = srow[cols[x]];
    }
    mask = std::move(block);
    maskSize = int32_t(n);
    return true;
}

// ---- flips and rotations ----

void CDibImage::SwapPoints(int x1, int y1, int x2, int y2, uint8_t* bits) {
    uint32_t a, b;
    // Both values are read before either is written; otherwise the second write would copy the
    // first pixel back onto itself.
    bool ra = GetPixel(x1, y1, a, bits), rb = GetPixel(x2, y2, b, bits);
    if (ra) SetPixel(x2, y2, a, bits);
    if (rb) SetPixel(x1, y1, b, bits);
    if (mask) {
        uint8_t ma = GetMaskValue(x1, y1), mb = GetMaskValue(x2, y2);
        SetMaskValue(x2, y2, ma);
        SetMaskValue(x1, y1, mb);
    }
}

bool CDibImage::FlipVertical(const Rect* rect) {
    if (dib.IsNull()) return false;
    Rect r = rect ? *rect : GetBounds();
    uint8_t* bits = GetBits();
    // Only half the rows are visited, since each swap settles two and a full pass would undo
    // itself. With top 10 and bottom 15, rows 10 and 14 and rows 11 and 13 change places, and row
    // 12 stays.
    for (int y = r.top; y < r.top + r.Height() / 2; ++y)
        for (int x = r.left; x < r.right; ++x) SwapPoints(x, y, x, r.top + r.bottom - 1 - y, bits);
    return true;
}

bool CDibImage::FlipHorizontal(const Rect* rect) {
    if (dib.IsNull()) return false;
    Rect r = rect ? *rect : GetBounds();
    uint8_t* bits = GetBits();
    // Mirrors each row about the middle of the rectangle; with an odd width the middle column
    // stays where it is.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.left + r.Width() / 2; ++x) SwapPoints(x, y, r.left + r.right - 1 - x, y, bits);
    return true;
}

// The first argument picks the turn throughout the code below: 0 is a quarter to the right, 1 a
// quarter to the left, 2 a half turn.
CDibImage::RotateResult CDibImage::RotateRight(bool returnNew) { return RotateInto(0, returnNew); }
CDibImage::RotateResult CDibImage::RotateLeft(bool returnNew) { return RotateInto(1, returnNew); }
CDibImage::RotateResult CDibImage::Rotate180(bool returnNew) { return RotateInto(2, returnNew); }

namespace {

// Copies whole pixels of `bpp` bytes from a top-down view of the source to the target by the
// quarter-turn mapping; tiles keep both sides in cache.
void RotateBytes(const uint8_t* src, int64_t srcStride, int w, int h, uint8_t* dst, int64_t dstStride, int dstH,
                 int kind, int bpp) {
    // Row y of a bottom-up DIB with H rows starts at (H - 1 - y) x stride.
    auto srow = [&](int y) { return src + (h - 1 - y) * srcStride; };
    auto drow = [&](int y) { return dst + (dstH - 1 - y) * dstStride; };
    constexpr int kTile = 64;
    for (int ty = 0; ty < h; ty += kTile) {
        int yEnd = std::min(h, ty + kTile);
        for (int tx = 0; tx < w; tx += kTile) {
            int xEnd = std::min(w, tx + kTile);
            for (int y = ty; y < yEnd; ++y) {
                const uint8_t* s = srow(y);
                for (int x = tx; x < xEnd; ++x) {
                    int dx, dy;
                    // In a source 4 wide and 3 high, the top left pixel goes to (2, 0), the top
                    // right corner, for a right turn, to (0, 3), the bottom left corner, for a
                    // left turn, and to (3, 2) for a half turn.
                    if (kind == 0) {
                        dx = h - 1 - y;
                        dy = x;
                    } else if (kind == 1) {
                        dx = y;
                        dy = w - 1 - x;
                    } else {
                        dx = w - 1 - x;
                        dy = h - 1 - y;
                    }
                    uint8_t* d = drow(dy) + int64_t(dx) * bpp;
                    const uint8_t* p = s + int64_t(x) * bpp;
                    if (bpp == 3) {
                        d[0] = p[0];
                        d[1] = p[1];
                        d[2] = p[2];
                    } else {
                        std::memcpy(d, p, size_t(bpp));
                    }
                }
            }
        }
    }
}

}  // namespace

// Builds the turned picture completely before this one is touched, then either returns it or moves
// its pixels and mask in here. Quarter turns push an undo step first, even when a new image is
// returned; a half turn pushes none.
CDibImage::RotateResult CDibImage::RotateInto(int kind, bool returnNew) {
    RotateResult result;
    if (dib.IsNull()) return result;
    bool snapshot = false;
    if (kind != 2) snapshot = PushUndoSnapshot(kind == 0 ? kTextRotateRight : kTextRotateLeft, 1, Rect{});
    // A turn that fails after the snapshot has the owner undo that step again.
    auto takeBack = [&] {
        if (snapshot) UndoInOwner();
    };
    auto turned = std::make_unique<CDibImage>(settings_);
    int nw = kind == 2 ? width : height, nh = kind == 2 ? height : width;
    if (!turned->Create(nw, nh, bitCount)) {
        takeBack();
        return result;
    }
    if (mask) {
        // The fill value does not last, because the loop further down writes each byte of the new
        // mask.
        turned->CreateMask(0);
        if (!turned->mask) {
            takeBack();
            return result;
        }
    }
    if (bitCount <= 8) {
        if (!palette) {
            takeBack();
            return result;
        }
        // Create got no palette and filled the table with halftone colours, so the image's own
        // colours replace them here. The count is limited by the palette, the source's table and
        // the depth.
        int n = std::min<int>(palette->GetEntryCount(), CountDibColors(dib.Data()));
        n = std::min(n, ColorsForBitCount(bitCount));
        uint8_t* table = turned->dib.Data() + kInfoHeaderSize;
        for (int i = 0; i < n; ++i) {
            table[4 * i] = (*palette)[i].peBlue;
            table[4 * i + 1] = (*palette)[i].peGreen;
            table[4 * i + 2] = (*palette)[i].peRed;
            table[4 * i + 3] = 0;
        }
    }
    // The same mapping as in RotateBytes, needed for the mask and for depths that do not fill
    // whole bytes. The two must stay alike, or mask and pixels would turn differently.
    auto map = [&](int x, int y, int& dx, int& dy) {
        if (kind == 0) {
            dx = height - 1 - y;
            dy = x;
        } else if (kind == 1) {
            dx = y;
            dy = width - 1 - x;
        } else {
            dx = width - 1 - x;
            dy = height - 1 - y;
        }
    };
    uint8_t* src = GetBits();
    uint8_t* dst = turned->GetBits();
    if (bitCount >= 8 && !IsRleCompressed()) {
        RotateBytes(src, stride, width, height, dst, turned->stride, nh, kind, bitCount / 8);
    } else {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint32_t v;
                if (!GetPixel(x, y, v, src)) continue;
                int dx, dy;
                map(x, y, dx, dy);
                turned->SetPixel(dx, dy, v, dst);
            }
        }
    }
    if (mask) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* m = mask.get() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                int dx, dy;
                map(x, y, dx, dy);
                // The new mask has rows of nw bytes, which for a quarter turn is the old height.
                turned->mask[size_t(dx) + size_t(dy) * size_t(nw)] = m[x];
            }
        }
    }
    result.ok = true;
    if (returnNew) {
        result.image = std::move(turned);
        return result;
    }
    // Attach sets the new dimensions first, and the mask laid out for them follows. Without a
    // mask, TakeMaskFrom leaves this image without one too.
    Attach(turned->Detach());
    FreeMask();
    TakeMaskFrom(*turned);
    return result;
}

// ---- compositing and statistics ----

bool CDibImage::IsRleCompressed() const {
    // A core header has no compression field; reading one would pick up bytes that follow the
    // header.
    if (dib.IsNull() || GetDibHeaderSize(dib.Data()) == kCoreHeaderSize) return false;
    uint32_t c = GetDibCompression(dib.Data());
    return c == BI_RLE8 || c == BI_RLE4;
}

bool CDibImage::IsStandardFormat() const {
    if (IsRleCompressed()) return false;
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24;
}

// Takes one of three routes: blending through this image's mask, pixel by pixel with conversion,
// or whole rows at once. A negative start refuses the entire copy, while parts past the right or
// bottom edge are just left out.
void CDibImage::CopyPixelsTo(CDibImage& target, int tx, int ty, int w, int h, int sx, int sy) {
    if (w <= 0 || h <= 0 || dib.IsNull() || target.dib.IsNull()) return;
    if (tx < 0 || ty < 0 || sx < 0 || sy < 0) return;
    const Palette* myPal = GetPalette();
    const Palette* tPal = target.GetPalette();
    const Palette& tNearest = tPal ? *tPal : HalftonePalette();
    // Turns an index into its colour so that images of different depth can be mixed; an index
    // without an entry counts as black.
    auto colorOf = [](uint32_t v, int bits, const Palette* pal) -> uint32_t {
        if (bits > 8) return v;
        if (!pal || v >= uint32_t(pal->GetEntryCount())) return 0;
        const PaletteEntry& e = (*pal)[v];
        return MakeRgb(e.peRed, e.peGreen, e.peBlue);
    };
    uint8_t* src = GetBits();
    uint8_t* dst = target.GetBits();
    if (mask) {
        for (int i = 0; i < h; ++i) {
            for (int j = 0; j < w; ++j) {
                uint32_t tv, sv;
                if (!target.GetPixel(tx + j, ty + i, tv, dst)) continue;
                if (!GetPixel(sx + j, sy + i, sv, src)) continue;
                uint8_t m = GetMaskValue(sx + j, sy + i);
                if (m == 0) continue;
                uint32_t sc = colorOf(sv, bitCount, myPal);
                uint32_t c = sc;
                if (m != 255) {
                    uint32_t tc = colorOf(tv, target.bitCount, tPal);
                    // Mask 64 over source 200 and target 100 gives (64 x 200 + 191 x 100) / 255 =
                    // 125.
                    auto mix = [m](uint8_t a, uint8_t b) { return uint8_t((m * a + (255 - m) * b) / 255); };
                    c = MakeRgb(mix(RedOf(sc), RedOf(tc)), mix(GreenOf(sc), GreenOf(tc)), mix(BlueOf(sc), BlueOf(tc)));
                }
                uint32_t out = target.bitCount <= 8 ? uint32_t(tNearest.GetNearestIndex(c)) : c;
                target.SetPixel(tx + j, ty + i, out, dst);
            }
        }
        return;
    }
    // Pixels below 8 bits share bytes, so they go one at a time even at equal depth. At equal
    // depth the indexes are copied as they are, without comparing the two palettes.
    if (bitCount != target.bitCount || bitCount < 8) {
        for (int i = 0; i < h; ++i) {
            for (int j = 0; j < w; ++j) {
                uint32_t v;
                if (!GetPixel(sx + j, sy + i, v, src)) continue;
                if (bitCount != target.bitCount) {
                    if (bitCount <= 8) v = colorOf(v, bitCount, myPal);
                    if (target.bitCount <= 8) v = uint32_t(tNearest.GetNearestIndex(v));
                }
                target.SetPixel(tx + j, ty + i, v, dst);
            }
        }
        return;
    }
    if (IsRleCompressed() || target.IsRleCompressed()) return;
    // The sums are formed in 64 bits so that a very large w cannot wrap. A start beyond the edge
    // makes w zero or negative, which the next test catches.
    if (sx + int64_t(w) > width) w = width - sx;
    if (tx + int64_t(w) > target.width) w = target.width - tx;
    if (w < 1) return;
    size_t bytes = size_t(w) * size_t(bitCount / 8);
    for (int i = 0; i < h; ++i) {
        // Later rows lie further down still, so the first one outside ends the copy.
        if (sy + i >= height || ty + i >= target.height) break;
        std::memcpy(target.GetPixelAddressRaw(tx, ty + i), GetPixelAddressRaw(sx, sy + i), bytes);
    }
}

namespace {

// Walks the distinct pixel values in order of first appearance (rows from the top); stops when
// visit returns false.
template <typename Visit>
void ForEachDistinct(CDibImage& image, Visit visit) {
    std::unordered_set<uint32_t> seen;
    seen.reserve(512);  // the walk stops near 256 values
    uint8_t* bits = image.GetBits();
    for (int y = 0; y < image.height; ++y) {
        uint8_t* row = image.GetPixelAddress(0, y, bits);
        if (!row) return;
        for (int x = 0; x < image.width; ++x) {
            uint32_t v;
            if (!ReadPixel(x, v, row, image.bitCount)) return;
            // The visitor is called on the first sighting of a value only, and the count it
            // receives already includes that value.
            if (seen.insert(v).second && !visit(v, int(seen.size()))) return;
        }
    }
}

}  // namespace

// Stops at the 256th distinct value, so 256 means that many or more.
int CDibImage::CountColors() {
    if (dib.IsNull()) return 0;
    int count = 0;
    ForEachDistinct(*this, [&](uint32_t, int n) {
        count = n;
        return n < 256;
    });
    return count;
}

// Succeeds only with fewer distinct values than maximum: at 256, a picture with 255 colours is
// collected and one with 256 gives 0. Values are split as 24-bit colours, so it suits true-colour
// pictures; RebuildPalette calls it for those alone.
int CDibImage::CollectExactPalette(LogPalette& pal, int maximum) {
    if (dib.IsNull()) return 0;
    maximum = std::min(maximum, 256);
    int count = 0;
    bool reached = false;
    ForEachDistinct(*this, [&](uint32_t v, int n) {
        if (n >= maximum) {
            reached = true;
            return false;
        }
        // n counts this colour already, so its slot is n - 1. Entries written before the limit is
        // reached stay in the block, while its version and count are set only on success.
        pal.palPalEntry[n - 1].peRed = RedOf(v);
        pal.palPalEntry[n - 1].peGreen = GreenOf(v);
        pal.palPalEntry[n - 1].peBlue = BlueOf(v);
        count = n;
        return true;
    });
    if (reached || maximum <= 0) return 0;
    if (count > 0) {
        pal.palVersion = kPaletteVersion;
        pal.palNumEntries = uint16_t(count);
    }
    return count;
}

}  // namespace img
