// The image library in one include, and the one name of each of its operations.
//
// Some operations are known under two names in the two halves of the library. The name of the
// half that defines an operation is the name; the other is kept here as an inline alias so that
// either reads the same. Operations of the second half that are not built yet take these names:
//   ConvertDibFormat (not ConvertDib), ExecuteSaveRequest + WriteImageFile (not PrepareAndSaveImage),
//   CDibImage::SaveForDocument (not SaveInOwnDepth), CDibImage::BlackAndWhite (not ConvertToGrey),
//   CConvolve7x7Filter (not CKernel7x7), CDibImage::CombineUnsharp with both modes (not BlendImage),
//   the field maskLimitsEffects (the "mask lock flag").
#pragma once

#include "imaging/DepthConvert.h"
#include "imaging/DibHeader.h"
#include "imaging/DibImage.h"
#include "imaging/DibPalette.h"
#include "imaging/ImageOwner.h"
#include "imaging/KernelFilters.h"
#include "imaging/LoadDispatch.h"
#include "imaging/NativeImageFile.h"
#include "imaging/PackedDib.h"
#include "imaging/Palette.h"
#include "imaging/Quantize.h"
#include "imaging/Resample.h"
#include "imaging/SaveRequest.h"

namespace img {

inline uint16_t GetDibColorTableBytes(const uint8_t* dib) { return GetDibColorTableSize(dib); }
inline bool GetDibPixel(int x, int y, uint32_t& value, uint8_t* dib) { return GetDibPixelValue(x, y, value, dib); }
inline bool SetDibPixel(int x, int y, uint32_t value, uint8_t* dib) { return SetDibPixelValue(x, y, value, dib); }
inline PackedDib CreateBlankDib(int bitCount, int width, int height, int colorCount) {
    return CreateStandardColorDib(bitCount, width, height, colorCount);
}
inline bool PrepareAndSaveImage(ImageSaveRequest& request) { return ExecuteSaveRequest(request); }
inline PackedDib ReadDibHeaderFromFile(std::FILE* file) { return ReadBmpHeader(file); }
inline PaletteHandle CreateStandard16Palette(LogPalette* record) { return CreateVgaPalette(record); }
inline PaletteHandle CreateStandard16CubePalette(LogPalette* record) { return CreateVgaPaletteMatched(record); }
inline std::unique_ptr<LogPalette> CopyPaletteToLogPalette(const Palette* palette, int count) {
    return CreateLogPaletteFromHandle(palette, count);
}
inline void GetLogPaletteEntries(const Palette* palette, LogPalette* record, int count) {
    CopyPaletteEntries(palette, record, count);
}

}  // namespace img
