// Straight lines of any width with anti-aliased edges, drawn into a CDibImage (with an opacity
// and the picture's mask) or onto a 32-bit pixel surface such as a view's paint buffer, and the
// inverted cells that mark a brush trail on a zoomed view.
//
// Each pixel near the line takes a coverage in 0..255 looked up by its perpendicular distance from
// the ideal line: the share of a disk of radius r around the pixel centre that a band of half
// width w covers. The line is walked along its major axis; at each step the pixels across it are
// plotted until their distance reaches w + r.
//
// Colours are 0x00BBGGRR. One object is used by one thread at a time; objects are independent.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/DibImage.h"

namespace img {

struct LinePoint {
    int32_t x = 0, y = 0;
    bool operator==(const LinePoint&) const = default;
};

// A picture whose pixels can be read back and written: what the surface paths draw on. The
// default FillRect writes pixel by pixel.
class PixelSurface32 {
public:
    virtual ~PixelSurface32() = default;
    virtual int SurfaceWidth() const = 0;
    virtual int SurfaceHeight() const = 0;
    // False for a point outside the surface.
    virtual bool ReadPixel(int x, int y, uint32_t& colour) const = 0;
    // Points outside are ignored.
    virtual void WritePixel(int x, int y, uint32_t colour) = 0;
    // The rectangle clipped to the surface.
    virtual void FillRect(int x, int y, int w, int h, uint32_t colour);
};

// 32-bit pixels in memory, blue, green, red and an unused (or alpha) byte each, rows from the
// top `stride` bytes apart: the layout of a cairo image surface (RGB24 and opaque ARGB32) on a
// little-endian machine. Written pixels get the fourth byte 255.
class MemorySurface32 : public PixelSurface32 {
public:
    MemorySurface32(uint8_t* data, int width, int height, int stride)
        : data_(data), width_(width), height_(height), stride_(stride) {}
    int SurfaceWidth() const override { return width_; }
    int SurfaceHeight() const override { return height_; }
    bool ReadPixel(int x, int y, uint32_t& colour) const override;
    void WritePixel(int x, int y, uint32_t colour) override;
    void FillRect(int x, int y, int w, int h, uint32_t colour) override;

private:
    uint8_t* data_;
    int width_, height_, stride_;
};

// The state of an integer line walk (StartStep, NextStep).
struct LineWalk {
    bool steep = false;
    int32_t endX = 0, endY = 0;
    int64_t major = 0, minor = 0;
    int64_t decision = 0;
    int32_t stepX = 1, stepY = 1;
    int64_t straightIncrement = 0;  // 2 x minor
    int64_t diagonalIncrement = 0;  // 2 x (minor - major)
};

class CDrawLine {
public:
    static constexpr int kSlopeTableShift = 6;
    // Entry i is 65536 / sqrt(1 + (i / 1024)^2), rounded; entry 1024 is 65536 x sqrt(0.5).
    static const std::array<int32_t, 1025>& SlopeNormTable();

    CDrawLine() = default;

    // Sets the half width and draws from start to end; the pixels touched are `bounds` (empty
    // when nothing was drawn).
    Rect Draw(CDibImage& image, const LinePoint& start, const LinePoint& end, int halfWidth, uint32_t colour,
              int opacity);
    // Sets the half width and draws the line with its end points divided by zoom (truncated).
    void DrawScaled(PixelSurface32& surface, const LinePoint& start, const LinePoint& end, int halfWidth, float zoom,
                    uint32_t colour);
    // Inverts the cells of the line from start to end (both divided by zoom) on a view zoomed
    // by `zoom`: a size x size block of cells around each point of the walk. With `points` the
    // view points are appended to it.
    void InvertTrail(PixelSurface32& surface, const LinePoint& start, const LinePoint& end, int size, float zoom,
                     std::vector<LinePoint>* points);
    // Builds the coverage table, draws and frees the table. False for pictures of 8 bits or less,
    // or of a depth other than 24 and 32 bits; the picture is then unchanged.
    bool DrawLineOnImage(CDibImage& image, int x0, int y0, int x1, int y1, uint32_t colour, int opacity);
    void DrawLineOnDc(PixelSurface32& surface, int x0, int y0, int x1, int y1, uint32_t colour);
    // Inverts the size x size cells around p (snapped to the cell grid of trunc(zoom) pixels).
    // Nothing for a negative p or a zoom below 1.
    void InvertBlock(PixelSurface32& surface, const LinePoint& p, int size, float zoom);

    // The table for the current half width and radius; its shift and limit.
    void BuildCoverageTable();
    const std::vector<int32_t>& CoverageTable() const { return coverage_; }
    int IndexShift() const { return indexShift_; }
    int64_t DistanceLimit() const { return distanceLimit_; }

    // An integer walk from (x0, y0) to (x1, y1); StartStep answers false for equal points,
    // NextStep false once the end point is reached.
    static bool StartStep(LineWalk& walk, int x0, int y0, int x1, int y1, int& x, int& y);
    static bool NextStep(LineWalk& walk, int& x, int& y);

    float halfWidth = 1.0f;     // w
    float radius = 1.4142135f;  // r
    int tableResolution = 128;  // enters the index shift
    Rect bounds;                // what the last image drawing touched

private:
    template <class Plot>
    void WalkLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int width, int height, Plot plot);
    bool DrawOnImage(CDibImage& image, int x0, int y0, int x1, int y1, uint32_t colour, int opacity);
    void DrawOnDc(PixelSurface32& surface, int x0, int y0, int x1, int y1, uint32_t colour);

    std::vector<int32_t> coverage_;
    int indexShift_ = 0;
    int64_t distanceLimit_ = 0;
};

}  // namespace img
