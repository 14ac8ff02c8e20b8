// Enhanced metafiles: the header record and the records after it, checked one by one, and a
// player that draws them on a GdiCanvas.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/GdiCanvas.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr size_t kEmfHeaderMinSize = 88;

struct EmfRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};

struct EmfHeader {
    EmfRect bounds;  // device units of the reference device, inclusive
    EmfRect frame;   // hundredths of a millimetre, inclusive
    uint32_t bytes = 0, records = 0;
    uint16_t handles = 0;
    uint32_t paletteEntries = 0;
    int32_t deviceWidth = 0, deviceHeight = 0;  // the reference device in pixels
    int32_t deviceWidthMm = 0, deviceHeightMm = 0;
};

// One record: its type and the bytes after its 8-byte type and size.
struct EmfRecord {
    uint32_t type = 0;
    std::span<const uint8_t> params;
};

// The records of an enhanced metafile over bytes the caller keeps alive while it is used.
class EmfFile {
public:
    // The header record (type 1, the signature, a size of at least 88 bytes) and the records up
    // to the end record, the byte count, or the first record whose size is below 8, not a
    // multiple of 4 or past the end (the rest is left out). A byte count past the end of the
    // bytes reads the bytes there are.
    DecodeResult Parse(std::span<const uint8_t> bytes);

    const EmfHeader& Header() const { return header_; }
    const std::vector<EmfRecord>& Records() const { return records_; }
    // The picture's box in the reference device's pixels: the frame, else the bounds.
    void DeviceBox(double& left, double& top, double& width, double& height) const;
    // The picture's size in pixels at 96 dots an inch: the frame, else the bounds; 0 x 0 when
    // both are empty.
    void SizeAt96Dpi(int& width, int& height) const;

private:
    EmfHeader header_;
    std::vector<EmfRecord> records_;
};

// True when the bytes start with an enhanced metafile's header record.
bool IsEmfBytes(std::span<const uint8_t> bytes);

// Draws the records so that the picture's box fills the rectangle x, y, w, h of the canvas,
// clipped to it. Pictures inside the records larger than the limits are left out.
void PlayEmf(GdiCanvas& canvas, const EmfFile& file, double x, double y, double w, double h,
             const DecodeLimits& limits = {});

}  // namespace img
