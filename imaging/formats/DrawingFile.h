// A vector drawing (CGM, WPG, Windows or enhanced metafile) read once and drawn as often as its
// users ask: on a cairo context (a window's paint, a printed page), as SVG and as a packed DIB
// (the clipboard and pictures).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "imaging/PackedDib.h"
#include "imaging/formats/CgmFile.h"

typedef struct _cairo cairo_t;

namespace img {

// Wmf takes placeable and plain Windows metafiles.
enum class DrawingKind { Cgm, Wpg, Wmf, Emf };

class DrawingFile {
public:
    // The file's bytes (at most kMaxDrawingFileBytes); nullopt when it cannot be read or is not a
    // drawing of the kind.
    static std::optional<DrawingFile> Load(const std::filesystem::path& path, DrawingKind kind);
    static std::optional<DrawingFile> FromBytes(std::vector<uint8_t> bytes, DrawingKind kind);

    DrawingKind Kind() const { return kind_; }
    // The file's bytes as read.
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // A metafile's own size in pixels at 96 dots an inch (the placeable box at its units per
    // inch, the enhanced frame, else the window extent), made smaller to fit the limits with its
    // aspect kept. False for CGM and WPG and for a metafile that gives no size.
    bool NaturalSize(int& width, int& height, const DecodeLimits& limits = {}) const;
    // Draws the drawing fitted into the rectangle (its aspect kept); `dpi` sizes text given in
    // points. False when the drawing ended early or could not be drawn (what was drawn stays).
    bool Draw(cairo_t* cr, const DrawArea& area, double dpi = 96) const;
    // Whether the drawing plays to its end (drawn small): false for a damaged file whose header
    // reads but whose picture cannot be drawn.
    bool Plays() const;
    // The drawing on a white page of w by h pixels as SVG; empty when the size is empty.
    std::string Svg(int width, int height) const;
    // A 24-bit packed DIB of w by h pixels on white; empty for an empty or too large size.
    PackedDib Bitmap(int width, int height) const;
    // The same pixels as PNG file bytes.
    std::string Png(int width, int height) const;

private:
    DrawingFile(std::vector<uint8_t> bytes, DrawingKind kind) : bytes_(std::move(bytes)), kind_(kind) {}
    std::vector<uint8_t> bytes_;
    DrawingKind kind_;
};

struct ClpContent;
// The metafile a clipboard file holds; nullopt when it holds none or it does not read.
std::optional<DrawingFile> DrawingFromClp(const ClpContent& clp);

// A packed DIB (ValidateDib passed) fitted into the area with its aspect kept, centred: how a
// clipboard file's picture is shown.
void DrawPictureFitted(GdiCanvas& canvas, const PackedDib& picture, DrawArea area);

// A Windows or enhanced metafile, the kind the name says tried first; a file of the other kind
// is read as what it is.
std::optional<DrawingFile> LoadMetafileDrawing(const std::filesystem::path& path, bool enhanced);

}  // namespace img
