// Graphics files of the word processor (WPG1 and WPG2): the header, the start record's extent,
// the records and a player that draws them on a GdiCanvas, fitted into a rectangle with their
// aspect kept. Each rendering owns its state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/GdiCanvas.h"
#include "imaging/formats/CgmFile.h"

namespace img {

struct WpgHeader {
    bool wpg1 = false;
    size_t firstRecord = 0;
};

// The header: 0xFF "WPC", file type 22; false for anything else or a file above the size cap.
bool ReadWpgHeader(std::span<const uint8_t> bytes, WpgHeader& header);

// Where a picture point lands: device x = left + scaleX (x - originX), y = bottom + scaleY (y -
// originY), each truncated; scaleY is negative (the picture's y points up).
struct WpgMapping {
    double scaleX = 1, scaleY = -1;
    int left = 0, bottom = 0;
    int originX = 0, originY = 0;
};

// The start record's extent fitted into the target (left, top, right, bottom): false when the
// start record is missing or its extent is empty.
bool FitWpgPicture(std::span<const uint8_t> bytes, const WpgHeader& header, int left, int top, int right, int bottom,
                   WpgMapping& mapping, DrawArea& fitted);

struct WpgRenderOptions {
    double dpi = 96;  // the device's resolution: text sizes are in points and inches
};

// Loads, fits into `target` and plays the records: false when the bytes are not a WPG file or
// its extent is empty. Records running past the end end the rendering there.
bool RenderWpg(GdiCanvas& canvas, std::span<const uint8_t> bytes, const DrawArea& target,
               const WpgRenderOptions& options = {});

// The picture's extent (width, height) in its own units; false when there is none.
bool WpgPictureSize(std::span<const uint8_t> bytes, int& width, int& height);

// The fill patterns of both versions: 64 patterns of 8 rows, row 0 the bottom one.
const std::array<uint8_t, 8>& WpgFillPattern(int index);

}  // namespace img
