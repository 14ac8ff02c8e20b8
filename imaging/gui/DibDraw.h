// Packed DIBs on the screen and the clipboard: conversions to and from wxImage/wxBitmap, painting
// into a device context, and drawing or copying a CDibImage. UI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>

#include "imaging/DibImage.h"

namespace img {

// The picture of a (validated) DIB of any depth; an invalid image for a null or malformed block.
wxImage DibToImage(const PackedDib& dib);
// A 24-bit DIB of an image; null for an invalid image.
PackedDib ImageToDib(const wxImage& image);

wxBitmap DibToBitmap(const PackedDib& dib, const Palette* palette = nullptr);
// The bitmap's pixels as a DIB of 24 bits (every screen bitmap here is deeper than 8 bits).
PackedDib BitmapToDib(const wxBitmap& bitmap, const Palette* palette = nullptr);

// Paints the source rectangle (top-down picture coordinates) into the destination rectangle;
// stretching scales with the fast filter. Returns the scan lines painted, 0 on failure.
int PaintDib(wxDC& dc, const Rect& destination, const PackedDib& dib, const Rect& source, const Palette* palette,
             bool stretch);
int PaintDibAuto(wxDC& dc, const Rect& destination, const PackedDib& dib, const Rect& source,
                 const Palette* palette = nullptr);

// CDibImage::Draw: the rectangles default to the image's bounds; 0 when either is empty.
int DrawDibImage(const CDibImage& image, wxDC& dc, const Rect* destination = nullptr, const Rect* source = nullptr,
                 const Palette* palette = nullptr);

// CDibImage::CopyToClipboard: offers the picture as image/png (through the bitmap format) and as
// image/bmp, a whole BMP file. False without a DIB (the clipboard is then not touched).
bool CopyDibImageToClipboard(const CDibImage& image);
// The BMP-file bytes of a DIB (file header + block), as the image/bmp clipboard format holds them.
std::string DibToBmpFileBytes(const PackedDib& dib);
// The DIB of BMP-file bytes taken from the clipboard; null when they are not a valid BMP.
PackedDib BmpFileBytesToDib(const void* data, size_t size);

}  // namespace img
