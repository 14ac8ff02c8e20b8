// Save requests: one save order per picture save, the save preparation that brings the picture
// to the target depth and flattens its mask, and the writer dispatch by save format code.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "imaging/PackedDib.h"
#include "imaging/Palette.h"

namespace img {

class CDibImage;
class IImageOwner;
struct ImageDocValues;
struct ImageTag;
struct ImageSaveRequest;

// Save format codes: the order of the save-type filter list (text 151).
enum SaveFormatCode : int32_t {
    kSaveBmp = 0,
    kSaveDib = 1,
    kSaveRle = 2,
    kSaveGif = 3,
    kSaveJpeg = 4,
    kSavePcx = 5,
    kSaveTga = 6,
    kSaveTiff = 7,
    kSaveWmf = 8,
    kSaveEmf = 9,
    kSavePng = 10,
    kSaveFormatCount = 11
};

// A writer answers true when the file was written. An empty entry answers "unsupported" (false,
// nothing written). Writers whose own convention differs (TGA answers 0 on success, PCX a
// 32-bit value of which the low 16 bits count) are adapted in their entry.
using ImageWriter = std::function<bool(const ImageSaveRequest&)>;
using ImageWriterTable = std::array<ImageWriter, kSaveFormatCount>;
// The writers built so far: BMP (0, 1, 2) and PNG (10).
const ImageWriterTable& DefaultImageWriters();

// What the save builders take from the program's shared state: the save options of the current
// picture (background colour, JPEG quality, interlace, keep alpha), the save depth, the shared
// palette block, the screen's pixels per inch.
struct SharedSaveOptions {
    int32_t backgroundColor = -1;
    int32_t jpegQuality = 75;
    int32_t interlaced = 0;
    int32_t keepAlpha = 0;
    int saveBitDepth = 24;
    const LogPalette* palette = nullptr;
    int screenPpi = 96;
    const ImageWriterTable* writers = nullptr;  // null: DefaultImageWriters()
};

struct ImageSaveRequest {
    std::filesystem::path path;
    PackedDib dib;                 // owned; the preparation may replace it
    int32_t dither = 0;            // error diffusion when the depth is lowered
    int32_t paletteMethod = 2;     // 0-4, see PaletteMethod
    int32_t writeFile = 1;         // 0: only convert
    int32_t reserveKind = 0;       // fixed colours of an optimised 256-colour palette
    int32_t backgroundColor = -1;  // COLORREF the mask is flattened on; -1 white
    int32_t jpegQuality = 100;
    int32_t interlaced = 0;
    int32_t keepAlpha = 0;            // keep the mask when the target has 24 bits or more
    uint32_t currentCompression = 0;  // filled by the preparation
    uint16_t currentBitCount = 0;     // filled by the preparation
    uint32_t targetCompression = 0;
    uint16_t targetBitCount = 24;
    uint32_t reductionFlags = 0;  // bit 0 standard depth, bit 4 smallest depth
    int32_t formatCode = kSaveBmp;
    const LogPalette* sharedPalette = nullptr;  // not owned
    const uint8_t* mask = nullptr;              // not owned, width x height from the top
    size_t maskSize = 0;
    const ImageTag* comment = nullptr;     // not owned
    const CDibImage* nextPages = nullptr;  // not owned: the pages after the picture (multi-page formats)
    IImageOwner* ownerDocument = nullptr;
    int32_t keepApp2Markers = 1;
    int32_t noMarkers = 0;
    int screenPpi = 96;
    const ImageWriterTable* writers = nullptr;

    const ImageDocValues* Doc() const;
};

bool ExecuteSaveRequest(ImageSaveRequest& request);
bool WriteImageFile(const ImageSaveRequest& request);
// 1, 4 or 8 when the picture's colours fit that depth, else 0.
int FindSmallestDepth(const PackedDib& dib);

}  // namespace img
