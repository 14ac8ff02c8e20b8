// Computer Graphics Metafiles in the binary encoding: an interpreter of the elements a drawing
// program writes (lines, polygons, text, rectangles, circles, arcs, ellipses, Bezier curves,
// colours and their tables), played on a GdiCanvas. Each rendering owns its state.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/GdiCanvas.h"

namespace img {

// Drawings are read whole: files above this many bytes are refused.
constexpr uint64_t kMaxDrawingFileBytes = uint64_t(256) << 20;

// The rectangle a drawing is mapped into, in device units.
struct DrawArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const DrawArea&) const = default;
};

// Shrinks the area to the aspect of a picture w by h, centred on the side that has room.
void FitDrawAreaToAspect(DrawArea& area, double w, double h);

// True when the bytes begin with BEGIN METAFILE.
bool IsCgmFile(std::span<const uint8_t> bytes);

// Plays the metafile into the area (which an isotropic picture shrinks to its aspect). With
// `keepAspect` false the picture fills the area whatever the file asks. Answers true when END
// METAFILE was reached; false when the file is not a metafile, asks for what cannot be drawn, or
// ends early: what was drawn before stays drawn.
bool RenderCgm(GdiCanvas& canvas, std::span<const uint8_t> bytes, DrawArea& area, bool keepAspect = true);

}  // namespace img
