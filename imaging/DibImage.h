// CDibImage: the in-memory raster image of the program. It owns one packed DIB, the palette that
// draws it and an optional mask plane (width x height bytes, rows from the top, 255 opaque or
// selected), knows its owner document (undo) and links to further pages of the same file.
//
// Positions are (x, y) with y from the top; the DIB stores rows bottom-up. Pixel operations
// handle 1, 4, 8 and 24 bits per pixel (16 and 32 as raw values). One image is used by one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "imaging/ImageOwner.h"
#include "imaging/PackedDib.h"
#include "imaging/Palette.h"
#include "imaging/formats/ImageFileLimits.h"

namespace orv {
class ByteReader;
class ByteWriter;
class ProgressSink;
}  // namespace orv

namespace img {

class CChannel;  // the photo editor's channel object
class CKernelFilter;
struct ImageLoadContext;
struct SharedSaveOptions;

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

struct Size {
    int32_t width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct ImageUndoRecord {
    CDibImage* image = nullptr;           // not owned
    std::unique_ptr<CDibImage> snapshot;  // the state applying the record brings back
    Rect rect;                            // empty: the whole image
    int copyPixels = 1;
    ~ImageUndoRecord();
};

class CDibImage {
public:
    static constexpr const char* kClassName = "CDibImage";
    static constexpr int kSchema = 0;
    // Dynamic creation by class name for the archive reader: null for other names.
    static std::unique_ptr<CDibImage> CreateObject(std::string_view className, const ImagingSettings& settings = {});

    explicit CDibImage(const ImagingSettings& settings = {});
    CDibImage(const CDibImage& source, bool copyPixels);
    CDibImage(const CDibImage&) = delete;
    CDibImage& operator=(const CDibImage&) = delete;
    virtual ~CDibImage();

    void CopyFrom(const CDibImage& source);
    void Clear();
    void FreeMask();
    void FreeDib();
    void DeletePalette();

    bool Create(int width, int height, int bitCount, const Palette* palette = nullptr);
    bool CreateGray(int width, int height);
    bool FillColor(uint32_t value);
    void FillCheckerboard();
    bool ConvertToTrueColor();
    // Takes the block (validated first: a malformed block is refused and freed). With a palette,
    // takes it; else builds one for 8 bits or less.
    bool Attach(PackedDib dib, PaletteHandle palette = std::nullopt);
    PackedDib Detach();
    void RebuildPalette();
    static int ColorsForBitCount(int bitCount);
    int GetDibBitCount() const;

    // Accessors.
    const PackedDib& GetDibHandle() const { return dib; }
    // The pixel rows (behind the colour table and, for bit-field DIBs, the masks).
    uint8_t* GetBits() { return dib.IsNull() ? nullptr : LocateDibPixels(dib.Data()); }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetBitsPerPixel() const { return bitCount; }
    int GetBytesPerPixel() const { return bitCount / 8; }
    bool HasMask() const { return mask != nullptr; }
    bool IsIndexed() const { return !dib.IsNull() && bitCount <= 8; }
    const Palette* GetPalette() const { return palette ? &*palette : nullptr; }
    Rect GetRect() const { return Rect{0, 0, width, height}; }
    Rect GetBounds() const { return GetRect(); }
    Size GetSize() const { return Size{width, height}; }
    int GetStride() const { return stride; }
    void GetOffset(int& x, int& y) const {
        x = offsetX;
        y = offsetY;
    }
    const ImagingSettings& Settings() const { return settings_; }

    // Pixels (y from the top). `bits` is the image's pixel rows or null for "this image's".
    uint8_t* GetPixelAddress(int x, int y, uint8_t* bits = nullptr);
    uint8_t* GetPixelInRow(int x, uint8_t* row) const;
    uint8_t* GetRowPixelAddress(int x, uint8_t* row) const { return GetPixelInRow(x, row); }
    bool GetPixel(int x, int y, uint32_t& value, uint8_t* bits = nullptr, bool allowOutside = false);
    bool SetPixel(int x, int y, uint32_t value, uint8_t* bits = nullptr);
    bool SetPixelInRow(int x, uint32_t value, uint8_t* row);
    bool GetPixelColor(int x, int y, uint32_t& color, uint8_t* bits = nullptr);
    bool SetPixelColor(int x, int y, uint32_t color, uint8_t* bits = nullptr);
    bool GetPixelColor24(int x, int y, uint32_t& color, uint8_t* bits = nullptr) {
        return GetPixelColor(x, y, color, bits);
    }
    bool SetPixelColor24(int x, int y, uint32_t color, uint8_t* bits = nullptr) {
        return SetPixelColor(x, y, color, bits);
    }
    // Blue, green, red bytes of a 24-bit pixel; no range check.
    void GetPixelBgr(uint8_t out[3], int x, int y, uint8_t* bits = nullptr);
    // Bilinear sample at (x, y) + 0.5; neighbours outside count as the background.
    void SampleBilinear(double x, double y, const uint8_t background[3], uint8_t out[3]);
    uint8_t SampleMaskBilinear(double x, double y, uint8_t background) const;

    // Mask plane.
    uint8_t GetMaskValue(int x, int y) const;
    void SetMaskValue(int x, int y, uint8_t value);
    uint8_t* GetMaskPtr(int x, int y);
    void CreateMask(uint8_t fill);
    int SetMaskWhereIndex(uint8_t maskValue, uint32_t pixelValue);
    // Gives the mask up without freeing it (the caller took it over).
    std::unique_ptr<uint8_t[]> DetachMask();
    std::unique_ptr<uint8_t[]> ReleaseMask() { return DetachMask(); }
    void SetMask(std::unique_ptr<uint8_t[]> block, int32_t size);
    void TakeMaskFrom(CDibImage& other);
    // Bounding box of the non-zero mask bytes, right and bottom exclusive. False without a mask
    // (outputs untouched) or when every byte is 0 (outputs written all the same).
    bool GetMaskBounds(int* left, int* top, int* right, int* bottom) const;
    // Composites this 24-bit image over `tile` (24 bits, repeated from the origin) through the
    // mask, in the rectangle clipped to the image: see BlendOverTileRow (ImageMasking.h).
    void BlendOverTiledImage(int x, int y, int w, int h, CDibImage* tile);
    // Appends the colours half-transparent pixels take flattened over `background` (0x00BBGGRR),
    // each colour once, at most `maximum` entries and never past the palette's 256.
    void AddFlattenedMaskColors(uint32_t background, LogPalette& palette, int maximum);
    // Lets the owning document tell its tool windows the picture changed; nothing for a free image.
    void NotifyOwner();

    // Rectangles, undo, resizing.
    bool CopyRect(CDibImage& target, const Rect* rect = nullptr, bool flattenOnWhite = false);
    void PasteRect(CDibImage& source, const Rect* rect = nullptr);
    bool PushUndoSnapshot(unsigned textId, int copyPixels, const Rect& rect);
    bool UndoInOwner();
    static bool RestoreUndoSnapshot(IImageOwner& document, ImageUndoRecord& record);
    static void FreeUndoSnapshot(std::unique_ptr<ImageUndoRecord> record);
    bool Resample(int newWidth, int newHeight, uint32_t flags);
    std::unique_ptr<CDibImage> ResampledCopy(int newWidth, int newHeight, uint32_t flags);
    bool ResampleMask(int newWidth, int newHeight);

    // Flips and rotations.
    struct RotateResult {
        bool ok = false;
        std::unique_ptr<CDibImage> image;  // with the return-new flag
        explicit operator bool() const { return ok; }
    };
    bool FlipVertical(const Rect* rect = nullptr);
    bool FlipHorizontal(const Rect* rect = nullptr);
    RotateResult RotateRight(bool returnNew = false);
    RotateResult RotateLeft(bool returnNew = false);
    RotateResult Rotate180(bool returnNew = false);

    // Loading (LoadDispatch.cpp): the reader of the file-type code, then a second try by the
    // file's signature; context (or null) gives the Photo CD size chooser.
    // After a failed load, lastLoadResult says why (LoadFailureText makes the message of it).
    // After a load that gave only part of the picture (the rows before damage or the file's
    // end), it says why the rest is missing (PartialLoadText); Ok for a whole picture.
    bool LoadFile(const std::filesystem::path& path, uint16_t fileTypeCode, bool firstPageOnly,
                  const ImageLoadContext* context = nullptr);
    // Saving (SaveRequest.cpp): each builds a save request and runs the save preparation.
    bool SaveAs(const std::filesystem::path& path, int formatCode, const SharedSaveOptions* shared = nullptr);
    bool SaveForDocument(const std::filesystem::path& path, int formatCode, const SharedSaveOptions* shared = nullptr);
    // With returnDib the converted picture comes back (null on failure) in *converted.
    bool SaveWithOptions(const std::filesystem::path& path, int formatCode, int dither, int paletteMethod,
                         int writeFile, int reserveKind, const SharedSaveOptions& shared,
                         PackedDib* converted = nullptr);
    // The native file's image record (NativeImageFile.cpp). Loading answers false for records it
    // refuses (the image then keeps what it had, fields read so far aside).
    virtual bool Serialize(orv::ByteReader& archive);
    virtual void Serialize(orv::ByteWriter& archive) const;
    // Neighbourhood filters (KernelFilters.cpp).
    bool ApplyFilter(CKernelFilter& filter);
    bool Blur();

    // Compositing and colour statistics.
    bool IsStandardFormat() const;
    bool IsRleCompressed() const;
    void CopyPixelsTo(CDibImage& target, int tx, int ty, int w, int h, int sx, int sy);
    int CountColors();
    int CollectExactPalette(LogPalette& palette, int maximum);

    // Fields (the integers are 32 bits, as stored by the native file).
    IImageOwner* owner = nullptr;
    uint32_t sourceCompression = 0;
    uint32_t sourceBitCount = 0;
    int32_t state = 1;
    int32_t pageIndex = 0;
    PackedDib dib;
    PaletteHandle palette;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t bitCount = 0;
    int32_t undoLevel = 32;
    uint32_t flags = 0;
    int32_t saveBitCount = 24;
    std::unique_ptr<uint8_t[]> mask;
    int32_t maskSize = 0;
    int32_t allSelected = 0;
    int32_t extra2 = -1;
    int32_t extra3 = 0;
    int32_t extra4 = 0;
    int32_t maskLimitsEffects = 0;
    CChannel* channel = nullptr;
    int32_t channelKind = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    DecodeResult lastLoadResult = DecodeResult::Ok;

    // The pages of a multi-page picture: each page owns the pages after it, and every page
    // knows the one before. Copies of an image (CopyFrom) leave its chain alone.
    CDibImage* NextPage() const { return nextPage_.get(); }
    CDibImage* PrevPage() const { return prevPage_; }
    // Puts the pages behind this one (any pages it had go first).
    void SetNextPages(std::unique_ptr<CDibImage> pages);
    // Takes the pages behind this one out of the chain.
    std::unique_ptr<CDibImage> TakeNextPages();
    void FreeNextPages() { TakeNextPages(); }

private:
    std::unique_ptr<CDibImage> nextPage_;
    CDibImage* prevPage_ = nullptr;

    // Address of pixel (x, y) for depths of 8 bits and more; no checks.
    uint8_t* GetPixelAddressRaw(int x, int y) {
        return GetBits() + size_t(height - 1 - y) * size_t(stride) + size_t(x) * size_t(bitCount / 8);
    }
    // Exchanges two pixels and their mask bytes (each pixel written only when its read succeeded).
    void SwapPoints(int x1, int y1, int x2, int y2, uint8_t* bits);
    RotateResult RotateInto(int kind, bool returnNew);
    void CopySettingsFrom(const CDibImage& source);
    ImagingSettings settings_;
};

// How strongly a pixel matches a reference colour (the colour selection): 0 to 255.
uint8_t ColorMatchStrength(const uint8_t* pixel, const uint8_t* reference, uint8_t referenceAlpha, bool soft,
                           int threshold, int channels, bool useAlpha);

}  // namespace img
