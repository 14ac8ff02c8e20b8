/*
 * Divides pictures over pages, finds each one's place on the paper in integer device units, and
 * builds the paper, resolution and document texts. The paging functions rest on one per-page
 * count, so page totals, first pictures and page contents agree. Placement runs in two steps: a
 * cell on the sheet, then the picture's rectangle fitted inside that cell or covering it. The
 * preview mapping scales any such rectangle to the screen.
 */
#include "output/PhotoLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/ResourceText.h"
#include "imaging/FitAspectRect.h"

namespace orv::output {

namespace {

Rect At(int32_t left, int32_t top, int32_t w, int32_t h) { return Rect{left, top, left + w, top + h}; }

std::string Fill(unsigned id, const std::string& value) {
    std::string text = LoadResourceText(id);
    const size_t at = text.find('%');
    if (at == std::string::npos) return text;
    size_t end = at + 1;
    while (end < text.size() && !std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
    // Cuts from the percent sign through the first letter after it, so "%d dpi" with 600 becomes
    // "600 dpi".
    text.replace(at, end + 1 - at, value);
    return text;
}

// Tenths of an inch, rounded, as "8.5" (never the locale's decimal comma: the texts match).
std::string Inches(int32_t units, int32_t dpi) {
    // 5100 units at 600 dpi give 85 tenths, split below into "8" and "5".
    const long tenths = std::lround(double(units) * 10.0 / dpi);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

int PhotoPicturesPerPage(int layout) {
    switch (layout) {
    case kPhoto4x6: return 2;
    case kPhoto35x5: return 4;
    case kPhotoContactSheet: return 42;
    default: return 1;
    }
}

int PhotoPageCount(int layout, int pictures) {
    if (pictures <= 0) return 0;
    const int per = PhotoPicturesPerPage(layout);
    // Rounds up so a part-filled last page counts: 5 pictures at 4 a page give (5 + 3) / 4 = 2.
    return (pictures + per - 1) / per;
}

int PhotoFirstPicture(int layout, int page) { return std::max(0, page) * PhotoPicturesPerPage(layout); }

int PhotoPicturesOnPage(int layout, int pictures, int first) {
    // With 5 pictures at 4 a page, first = 4 leaves 1; a start past the end gives 0, not a
    // negative count.
    return std::clamp(pictures - first, 0, PhotoPicturesPerPage(layout));
}

Rect PhotoCell(const PageMetrics& p, bool portrait, int layout, int j, int placed) {
    const int32_t W = p.paperWidth, H = p.paperHeight, lx = p.dpiX, ly = p.dpiY;
    const int32_t ox = p.offsetX, oy = p.offsetY;
    // A tenth of an inch. Cells beside the sheet's middle keep g on each side of it, so neighbours
    // lie 2g apart.
    const int32_t g = lx / 10;
    switch (layout) {
    case kPhoto4x6:
        if (portrait) {
            const int32_t w = 6 * lx, h = 4 * ly;
            return At((W - w) / 2, j == 0 ? H / 2 - g - h : H / 2 + g, w, h);
        } else {
            const int32_t w = 4 * lx, h = 6 * ly;
            return At(j == 0 ? W / 2 - g - w : W / 2 + g, (H - h) / 2, w, h);
        }
    case kPhoto35x5: {
        const int32_t w = portrait ? int32_t(3.5 * lx) : 5 * lx;
        const int32_t h = portrait ? 5 * ly : int32_t(3.5 * ly);
        // Cells run left to right, then down: j 0 and 1 are the top row, 2 and 3 the bottom.
        const int32_t left = (j % 2) == 0 ? W / 2 - w - g : W / 2 + g;
        const int32_t top = j < 2 ? H / 2 - h - g : H / 2 + g;
        return At(left, top, w, h);
    }
    case kPhotoContactSheet: {
        const int32_t A = W - 2 * ox, B = H - 2 * oy;
        const int columns = portrait ? 6 : 7, rows = portrait ? 7 : 6;
        const int32_t w = A / columns - g, h = B / rows - g;
        // Only this layout uses `placed`. In portrait, placed = 8 gives column 2, row 1.
        return At((placed % columns) * (w + g) + ox, (placed / columns) * (h + g) + oy, w, h);
    }
    default: return At(ox, oy, W - 2 * ox, H - 2 * oy);
    }
}

Rect PhotoPictureRect(const Rect& cell, int w, int h, bool crop) {
    if (w <= 0 || h <= 0 || cell.IsEmpty()) return Rect{cell.left, cell.top, cell.left, cell.top};
    if (!crop) return img::FitAspectRectInRect(cell, w, h);
    // The smallest size of the picture's aspect that covers the cell, centred on it.
    const double scale = std::max(double(cell.Width()) / w, double(cell.Height()) / h);
    // The tiny subtraction stops floating-point noise from rounding an exact size up by a unit,
    // and the max still guarantees cover. A 400 x 300 picture on a 600 x 600 cell scales by 2 to
    // 800 x 600, and left moves out by 100.
    const int32_t dw = std::max<int32_t>(cell.Width(), int32_t(std::ceil(w * scale - 1e-9)));
    const int32_t dh = std::max<int32_t>(cell.Height(), int32_t(std::ceil(h * scale - 1e-9)));
    const int32_t left = cell.left - (dw - cell.Width()) / 2;
    const int32_t top = cell.top - (dh - cell.Height()) / 2;
    return Rect{left, top, left + dw, top + dh};
}

Rect PhotoPreviewRect(const Rect& screenPage, int paperWidth, const Rect& r) {
    if (paperWidth <= 0 || screenPage.IsEmpty()) return {};
    // Paper units per screen pixel, hence the divisions: 5100 units shown 510 pixels wide give 10.
    const double s = double(paperWidth) / screenPage.Width();
    const int32_t left = int32_t(screenPage.left + r.left / s);
    const int32_t top = int32_t(screenPage.top + r.top / s);
    return Rect{left, top, int32_t(left + r.Width() / s), int32_t(top + r.Height() / s)};
}

std::string PhotoPaperText(const PageMetrics& p) {
    if (p.dpiX <= 0 || p.dpiY <= 0) return {};
    std::string text = LoadResourceText(65107);  // "%.1f x %.1f"
    // Each pass replaces the first placeholder still left, so width must come before height.
    for (const std::string& v : {Inches(p.paperWidth, p.dpiX), Inches(p.paperHeight, p.dpiY)}) {
        const size_t at = text.find("%.1f");
        if (at != std::string::npos) text.replace(at, 4, v);
    }
    return text;
}

std::string PhotoResolutionText(const PageMetrics& p) { return Fill(65106, std::to_string(p.dpiX)); }

std::string PhotoDocumentName(int layout, const std::string& firstPath) {
    switch (layout) {
    case kPhoto4x6: return LoadResourceText(11003);
    case kPhoto35x5: return LoadResourceText(11004);
    case kPhotoContactSheet: return LoadResourceText(11005);
    default: return firstPath;
    }
}

}  // namespace orv::output
