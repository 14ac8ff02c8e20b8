// The pages of one printed document: a cairo PDF surface whose user units are the printer's
// device units (dots from the printable area's corner). Text goes through Pango, so any face
// the system has draws any script it can.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "output/PrintGeometry.h"
#include "output/PrintTexts.h"
#include "output/TextPagination.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoFontDescription PangoFontDescription;

namespace orv::output {

// A picture ready to draw: premultiplied ARGB rows from the top.
struct PrintBitmap {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
};
// The picture of a packed DIB, any depth, flattened onto white; nullopt for a DIB that cannot be
// read or is larger than the drawing surface allows.
std::optional<PrintBitmap> PictureFromDib(const img::PackedDib& dib);

class PageCanvas {
public:
    // A document of pages of the paper (points, as the PDF states it) and page metrics (the
    // device).
    PageCanvas(const std::filesystem::path& pdf, const PaperSize& paper, const PageMetrics& page);
    ~PageCanvas();
    PageCanvas(const PageCanvas&) = delete;
    PageCanvas& operator=(const PageCanvas&) = delete;
    bool IsOk() const;

    // Each page is ended by the next or by Finish.
    void NewPage();
    bool Finish();

    void DrawHeader(const HeaderTexts& texts);
    void DrawPicture(const PrintBitmap& picture, const Rect& dest, const Rect& clip);
    // A fixed-pitch face of `heightTwips` (negative: character height).
    void SetTextFont(const std::string& face, int32_t heightTwips);
    // The average character width and line height of the text font, in device units.
    double TextCharWidth();
    double TextLineHeight();
    void DrawTextLine(double x, double y, const std::string& text);
    // The printer's default face (the simple printer and the header).
    void UseDefaultFont();
    // The page's cairo context, for drawings that play themselves onto it (device units).
    cairo_t* Context() const { return cr_; }

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    PageMetrics page_;
    PangoFontDescription* textFont_ = nullptr;
    PangoFontDescription* defaultFont_ = nullptr;
    PangoFontDescription* current_ = nullptr;
    bool pageOpen_ = false;
};

}  // namespace orv::output
