// Picture probing and thumbnail making for the lists, the photo commands and the preview: the
// pixel size of a picture file from its header, a picture decoded just large enough for a
// thumbnail and shrunk to it, and the box-fitting rules they share. Everything here is
// reentrant and runs on any thread; results are RGBA pictures the UI thread turns into bitmaps.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "filelist/FileListItem.h"
#include "imaging/PackedDib.h"

namespace img {
class CDibImage;
}

namespace orv {

struct PictureSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PictureSize&) const = default;
    bool IsEmpty() const { return width <= 0 || height <= 0; }
};

// The cell of a thumbnail; thumbnails fit into it less 4 pixels each way (182 x 182).
constexpr PictureSize kThumbnailCellSize{186, 186};
constexpr int kThumbnailMargin = 4;

// The fit rule: a size inside the box is kept; otherwise both sides are divided by the larger of
// the two ratios (each rounded to single precision first) and truncated. The single-precision
// ratio can leave the longer side one short (400 x 300 gives 181 x 136), and a very thin picture
// can get a zero side (1 x 1000 gives 0 x 182); makers of pixels clamp that to 1.
PictureSize FitToThumbnailCell(int64_t width, int64_t height);
PictureSize FitToBoxWithMargin(int64_t width, int64_t height, int64_t boxWidth, int64_t boxHeight);
PictureSize ShrinkSizeToFit(int64_t width, int64_t height, int64_t boxWidth, int64_t boxHeight);

// The pixel size of a picture file from its header (no pixels decoded), by file-type code;
// (0, 0) when unknown. A Photo CD is always 4096 x 6144. Only regular files are read.
PictureSize GetImageFileSize(const std::filesystem::path& path, uint16_t typeCode);
// The same as the signature the search filter registers (true when a size was found).
bool GetImageFileSizeFor(const std::filesystem::path& path, uint16_t typeCode, int* width, int* height);

// Gives the search filter of common/ the header probers of this file (idempotent).
void RegisterPictureProbes();

// A copy of a packed DIB (header, colour table, then biSizeImage bytes of pixels) from memory;
// null when biSizeImage is 0 or the parts do not fit in `bytes`.
img::PackedDib CopyPackedDib(std::span<const uint8_t> bytes);

// The picture stored in a native image file (signature 11564, image flag set); null for other
// files, a flag of 0 or a refused record.
std::unique_ptr<img::CDibImage> LoadNativeImageFile(const std::filesystem::path& path);

// A decoded picture as a thumbnail route gives it: a 24-bit DIB, bottom-up, with an optional
// mask (width x height bytes from the top row, 255 opaque).
struct DecodedPicture {
    img::PackedDib dib;
    std::unique_ptr<uint8_t[]> mask;
    PictureSize full;  // the picture's own size (a route may decode it smaller)
    bool Ok() const { return !dib.IsNull(); }
};

// Decodes a picture for a thumbnail by type code: JPEGs at the smallest DCT scale that still
// covers `covering` (0 x 0: full size), other types through their readers. A keep-going flag
// that turns false abandons the work. Nothing for codes without a route or non-regular files.
DecodedPicture LoadPictureForThumbnail(const std::filesystem::path& path, const std::atomic<bool>* keepGoing,
                                       uint16_t typeCode, PictureSize covering = {});

// A thumbnail no larger than the cell less its margin, flattened on white, or null. The picture's
// full size and the thumbnail's size are stored when given.
std::unique_ptr<RgbaImage> MakeThumbnailImage(const std::filesystem::path& path, const std::atomic<bool>* keepGoing,
                                              uint16_t typeCode, PictureSize* pictureSize, PictureSize* thumbSize);
// The picture shrunk into the box when larger (a box of 0 x 0 keeps the full size), on white.
std::unique_ptr<RgbaImage> LoadPictureFitted(const std::filesystem::path& path, uint16_t typeCode, int boxWidth,
                                             int boxHeight);
// A picture of exactly the cell size: the image shrunk (when larger) and centred on black; null
// for an image with a zero side.
std::unique_ptr<RgbaImage> MakeCenteredThumbnail(int cellWidth, int cellHeight, const RgbaImage& image);

// Where a thumbnail (or icon) of thumbW x thumbH is drawn in a cell at (cellX, cellY): a picture
// wider or higher than the cell less 8 is fitted (FitToBoxWithMargin into the cell less 8), and
// the result is centred (halves rounded down) inside the cell less a 2-pixel border.
struct CellPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    bool scaled = false;
};
CellPlacement PlaceInThumbnailCell(int cellX, int cellY, int cellWidth, int cellHeight, int thumbWidth,
                                   int thumbHeight);

// Shrinks (or copies) an RGBA picture to a size with the triangle filter; sides below 1 become 1.
RgbaImage ResampleRgba(const RgbaImage& source, int width, int height);

}  // namespace orv
