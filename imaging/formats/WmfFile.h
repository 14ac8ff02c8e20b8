// Windows metafiles: the 18-byte header and the records, checked one by one, and a player that
// draws them on a GdiCanvas (a cairo context's, or a recording one).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/formats/ImageFileLimits.h"

typedef struct _cairo cairo_t;

namespace img {

class GdiCanvas;

constexpr size_t kWmfHeaderSize = 18;

// One record: its function number and its parameters (the bytes after the 6-byte record
// header, inside the record).
struct WmfRecord {
    uint16_t function = 0;
    std::span<const uint8_t> params;
};

// A rectangle in the metafile's logical units.
struct WmfBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};

// The records of a metafile over bytes the caller keeps alive while it is used.
class WmfFile {
public:
    // The metafile from its 18-byte header on: type 1 or 2, a header of 9 words, a size in words
    // within the bytes. Records are read up to the end record, the end of the size, or the first
    // record whose size is below 3 words or past the end (the rest is left out).
    DecodeResult Parse(std::span<const uint8_t> metafile);

    const std::vector<WmfRecord>& Records() const { return records_; }
    uint16_t ObjectCount() const { return objects_; }
    // The first window origin and extent the records set (empty when they set none).
    WmfBox WindowBox() const;

private:
    std::vector<WmfRecord> records_;
    uint16_t objects_ = 0;
};

// Draws the records on the canvas so that `frame` (logical units; the first window the records
// set when empty) fills the rectangle x, y, w, h, clipped to it.
void PlayWmf(GdiCanvas& canvas, const WmfFile& file, const WmfBox& frame, double x, double y, double w, double h,
             const DecodeLimits& limits = {});
// The same on a cairo context, whose state is kept.
void PlayWmf(cairo_t* cr, const WmfFile& file, const WmfBox& frame, double x, double y, double w, double h,
             const DecodeLimits& limits = {});

}  // namespace img
