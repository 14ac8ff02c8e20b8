/*
 * Converts packed DIBs to wxImage pixels and back, and builds painting, BMP-file bytes and
 * clipboard data around that. DIB rows hold blue, green, red and usually run bottom-up, while
 * wxImage holds red, green, blue from the top, so both directions swap bytes. Painting converts
 * the whole DIB on each call, then crops, scales if asked and draws. The palette arguments are
 * handed along but do not change the colours.
 */
#include "imaging/gui/DibDraw.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <cstring>

namespace img {

namespace {

constexpr const char* kBmpFormat = "image/bmp";

}  // namespace

wxImage DibToImage(const PackedDib& dib) {
    if (dib.IsNull() || !ValidateDib(dib.Data(), dib.Size(), true)) return {};
    const uint8_t* p = dib.Data();
    uint32_t comp = GetDibCompression(p);
    // RLE and other compressed blocks are not decoded here; they give an invalid image.
    if (comp != BI_RGB && comp != BI_BITFIELDS) return {};
    int w = GetDibWidth(p), h = GetDibHeight(p), bits = GetDibBitCount(p);
    // A negative height marks rows stored top-down; from here on h is the plain row count.
    bool topDown = h < 0;
    if (topDown) h = -h;
    wxImage image(w, h, false);
    if (!image.IsOk()) return {};
    unsigned char* out = image.GetData();
    const uint8_t* rows = LocateDibPixels(p);
    int64_t stride = DibStride(w, bits);
    bool core = GetDibHeaderSize(p) == kCoreHeaderSize;
    const uint8_t* table = p + GetDibHeaderSize(p);
    int colors = CountDibColors(p);
    uint32_t masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    // Without masks of its own, a 16-bit pixel is 5-5-5, and a 32-bit one has eight bits per
    // colour with its top byte ignored.
    if (bits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    if (comp == BI_BITFIELDS)
        for (int i = 0; i < 3; ++i) masks[i] = LoadU32LE(p + kInfoHeaderSize + 4 * i);
    // Scales one colour field to 0-255. Mask 0x7C00 gives shift 10 and max 31, so a field of 16
    // becomes 16 * 255 / 31 = 131. A zero mask has to return first, because __builtin_ctz(0) is
    // undefined.
    auto channel = [](uint32_t v, uint32_t mask) -> unsigned char {
        if (!mask) return 0;
        int shift = __builtin_ctz(mask);
        uint64_t max = mask >> shift;
        return (unsigned char)(((v & mask) >> shift) * 255 / max);
    };
    for (int y = 0; y < h; ++y) {
        // In a bottom-up block of 10 rows, picture row 0 comes from stored row 9.
        const uint8_t* row = rows + (topDown ? y : h - 1 - y) * stride;
        unsigned char* o = out + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x, o += 3) {
            if (bits <= 8) {
                uint32_t v = 0;
                GetRowPixelValue(x, v, row, bits);
                // A pixel may name a colour beyond the table; it turns black instead of reading
                // past the entries.
                if (int(v) < colors) {
                    // Core headers have three-byte colour entries, the others four; both start
                    // blue, green, red.
                    const uint8_t* q = table + v * (core ? 3 : 4);
                    o[0] = q[2];
                    o[1] = q[1];
                    o[2] = q[0];
                } else {
                    o[0] = o[1] = o[2] = 0;
                }
            } else if (bits == 24) {
                o[0] = row[3 * x + 2];
                o[1] = row[3 * x + 1];
                o[2] = row[3 * x];
            } else {
                uint32_t v = bits == 16 ? LoadU16LE(row + 2 * x) : LoadU32LE(row + 4 * x);
                o[0] = channel(v, masks[0]);
                o[1] = channel(v, masks[1]);
                o[2] = channel(v, masks[2]);
            }
        }
    }
    return image;
}

// The image's alpha, if it has any, is dropped.
PackedDib ImageToDib(const wxImage& image) {
    if (!image.IsOk()) return {};
    int w = image.GetWidth(), h = image.GetHeight();
    PackedDib dib = CreateEmptyDib(w, h, 24);
    if (dib.IsNull()) return dib;
    const unsigned char* in = image.GetData();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = GetDibPixelAddressTopDown(dib.Data(), 0, y);
        // wxImage rows follow each other without padding, so the offset is just y * w * 3, unlike
        // the DIB row, whose address is asked for separately.
        const unsigned char* s = in + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            row[3 * x] = s[3 * x + 2];
            row[3 * x + 1] = s[3 * x + 1];
            row[3 * x + 2] = s[3 * x];
        }
    }
    return dib;
}

wxBitmap DibToBitmap(const PackedDib& dib, const Palette*) {
    wxImage image = DibToImage(dib);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

PackedDib BitmapToDib(const wxBitmap& bitmap, const Palette*) {
    if (!bitmap.IsOk()) return {};
    return ImageToDib(bitmap.ConvertToImage());
}

int PaintDib(wxDC& dc, const Rect& dst, const PackedDib& dib, const Rect& src, const Palette*, bool stretch) {
    if (dib.IsNull()) return 0;
    wxImage image = DibToImage(dib);
    if (!image.IsOk()) return 0;
    int h = image.GetHeight(), w = image.GetWidth();
    Rect s = src;
    // GetSubImage needs a rectangle inside the image, so the source is cut to the picture first;
    // nothing left means nothing painted.
    s.left = std::clamp(s.left, 0, w);
    s.right = std::clamp(s.right, 0, w);
    s.top = std::clamp(s.top, 0, h);
    s.bottom = std::clamp(s.bottom, 0, h);
    if (s.IsEmpty() || dst.IsEmpty()) return 0;
    wxImage part = image.GetSubImage(wxRect(s.left, s.top, s.Width(), s.Height()));
    if (stretch && (dst.Width() != s.Width() || dst.Height() != s.Height()))
        part.Rescale(dst.Width(), dst.Height(), wxIMAGE_QUALITY_NORMAL);
    dc.DrawBitmap(wxBitmap(part), dst.left, dst.top, false);
    // The count comes from the whole picture's height, not the source part: 200 rows unstretched
    // into a 120-row destination give 120.
    return stretch ? h : std::min(h, dst.Height());
}

int PaintDibAuto(wxDC& dc, const Rect& dst, const PackedDib& dib, const Rect& src, const Palette* palette) {
    bool stretch = dst.Width() != src.Width() || dst.Height() != src.Height();
    return PaintDib(dc, dst, dib, src, palette, stretch);
}

int DrawDibImage(const CDibImage& image, wxDC& dc, const Rect* destination, const Rect* source,
                 const Palette* palette) {
    Rect bounds = image.GetBounds();
    Rect dst = destination ? *destination : bounds;
    Rect src = source ? *source : bounds;
    if (dst.IsEmpty() || src.IsEmpty()) return 0;
    return PaintDibAuto(dc, dst, image.GetDibHandle(), src, palette ? palette : image.GetPalette());
}

std::string DibToBmpFileBytes(const PackedDib& dib) {
    if (dib.IsNull()) return {};
    std::string out(kFileHeaderSize, '\0');
    auto* h = reinterpret_cast<uint8_t*>(out.data());
    StoreU16LE(h, kBmpSignature);
    // Bytes 6 to 9, the reserved fields, stay zero from the string's initial fill.
    StoreU32LE(h + 2, uint32_t(kFileHeaderSize + dib.Size()));
    // Offset of the pixels from the file's start: a 40-byte header with 256 four-byte colours
    // gives 14 + 40 + 1024 = 1078.
    StoreU32LE(h + 10, uint32_t(kFileHeaderSize + (LocateDibPixels(dib.Data()) - dib.Data())));
    out.append(reinterpret_cast<const char*>(dib.Data()), dib.Size());
    return out;
}

PackedDib BmpFileBytesToDib(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    // Requiring more than the file header keeps the signature read in bounds and leaves at least
    // one byte for the block.
    if (!p || size <= kFileHeaderSize || LoadU16LE(p) != kBmpSignature) return {};
    PackedDib dib = PackedDib::CopyOf(p + kFileHeaderSize, size - kFileHeaderSize);
    if (dib.IsNull() || !ValidateDib(dib.Data(), dib.Size())) return {};
    return dib;
}

bool CopyDibImageToClipboard(const CDibImage& image) {
    if (image.GetDibHandle().IsNull()) return false;
    // The bitmap and the file bytes are prepared before the clipboard is opened, so a failed
    // conversion leaves its contents alone.
    wxBitmap bitmap = DibToBitmap(image.GetDibHandle());
    if (!bitmap.IsOk()) return false;
    std::string bmp = DibToBmpFileBytes(image.GetDibHandle());
    wxClipboardLocker lock;
    if (!lock) return false;
    auto* composite = new wxDataObjectComposite();
    // The composite owns the objects added to it, and the clipboard takes over the composite in
    // SetData, so none of them is deleted here. The true marks the bitmap as the preferred format.
    composite->Add(new wxBitmapDataObject(bitmap), true);
    auto* raw = new wxCustomDataObject(wxDataFormat(kBmpFormat));
    raw->SetData(bmp.size(), bmp.data());
    composite->Add(raw);
    return wxTheClipboard->SetData(composite);
}

}  // namespace img
