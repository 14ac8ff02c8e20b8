// Where things go on a printed page, in the printer's device units (its dots): the picture's
// rectangle by the Image page's option, the part of a picture that lands inside a clip, the
// header band and the text layout table in twips.
//
// Device coordinates start at the corner of the printable area; the unprintable border of the
// paper (the physical offsets) lies outside them on every side.
#pragma once

#include <array>
#include <cstdint>

#include "imaging/DibImage.h"

namespace orv::output {

using img::Rect;

// What the printer reports of its page, in device units.
struct PageMetrics {
    int32_t paperWidth = 0;  // the whole sheet (PHYSICALWIDTH, PHYSICALHEIGHT)
    int32_t paperHeight = 0;
    int32_t offsetX = 0;  // the unprintable border (PHYSICALOFFSETX, PHYSICALOFFSETY)
    int32_t offsetY = 0;
    int32_t dpiX = 0;  // device units per inch (LOGPIXELSX, LOGPIXELSY)
    int32_t dpiY = 0;
    // The printable area (HORZRES, VERTRES): the sheet less the border on both sides.
    int32_t PrintableWidth() const { return paperWidth - 2 * offsetX; }
    int32_t PrintableHeight() const { return paperHeight - 2 * offsetY; }
    bool IsValid() const { return dpiX > 0 && dpiY > 0 && PrintableWidth() > 0 && PrintableHeight() > 0; }
};

// The size modes of picture printing (the Image page's options 3701 to 3704).
enum PrintSizeMode : int { kModeBestFit = 1, kModeStretch = 2, kModeScale = 3, kModeMargins = 4 };
int PrintSizeModeForOption(int pictureOption);

struct PictureMargins {  // inches
    double left = 0, top = 0, right = 0, bottom = 0;
};

// The rectangle a w x h picture is printed into. `headerHeight` is the band kept free at the top
// (one inch when the header is printed). Scale mode makes one picture pixel scaleX by scaleY
// device units. Every result lies inside the printable area (scale mode aside, whose picture may
// run past it and is clipped there); an empty rectangle means nothing can be printed: an empty
// picture, a zero scale, or margins that leave no room.
Rect ComputePrintRect(const PageMetrics& page, int mode, int headerHeight, int w, int h, int scaleX = 1, int scaleY = 1,
                      const PictureMargins& margins = {});

// The part of a bw x bh picture drawn into `dest`, restricted to `clip`: the destination part
// (dest ∩ clip) and the picture's source rectangle, top-down rows, rounded to whole pixels.
struct StretchPlan {
    Rect dest;    // empty: nothing to draw
    Rect source;  // picture pixels, rows counted from the top
    // The first row counted from the bottom, as bottom-up pictures store their rows.
    int32_t BottomUpY(int32_t bh) const { return bh - source.bottom; }
};
StretchPlan PlanStretchDibToRect(const Rect& dest, const Rect& clip, int bw, int bh);

// The page header's band: half an inch in from the printable area's sides, its base line half an
// inch below the top, a quarter inch high.
Rect HeaderBand(const PageMetrics& page);

// One row of the text layout table: positions in twips from the printable area's top-left
// corner, y growing upwards (text goes down with negative values).
struct TextLayoutEntry {
    int32_t landscape;
    int32_t columns;
    int32_t fontHeight;  // negative: character height
    int32_t columnWidth;
    int32_t linesPerColumn;
    int32_t lineStep;  // negative: downwards
    std::array<int32_t, 4> letterX, letterY, a4X, a4Y;
};
// Rows 0 (one portrait column), 1 (two landscape columns), 2 (one landscape column); any other
// number reads as row 0.
const TextLayoutEntry& TextLayoutRow(int row);

// Twips to device units along one axis (1440 twips an inch), rounded to the nearest unit.
int32_t TwipsToDevice(int32_t twips, int32_t dpi);

// Paper sizes in points (1/72 inch).
struct PaperSize {
    double width = 612, height = 792;  // Letter
};
PaperSize LetterPaper();
PaperSize A4Paper();

// The page of a paper at `dpi` dots an inch whose printable area starts `borderX`, `borderY` inches
// in; turned for landscape.
PageMetrics PageOfPaper(const PaperSize& paper, int dpi, double borderX, double borderY, bool landscape);

}  // namespace orv::output
