// A picture made of stacked layers, each with its own size, position, opacity and layer mode,
// and the merge that flattens them into one. Readers of layered files (TIFF with its single
// "Background" layer, later layered formats with many) fill the layers, flatten, and take the
// resulting layer's picture.
//
// The image owns its layers; a layer owns its picture and its layer mask. Layer pictures hold
// their pixels in DIB order (blue, green, red), alpha in the picture's mask plane (255 opaque),
// so the compositor works on them directly.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "imaging/ImageOwner.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

class CDibImage;
class LayeredImage;

// Base types of a layered image.
enum LayeredBaseType : int { kBaseRgb = 0, kBaseGray = 1, kBaseIndexed = 2 };

// Layer types: the pixel kind and whether it has alpha.
enum ImageLayerType : int {
    kLayerRgb = 0,
    kLayerRgbAlpha = 1,
    kLayerGrayType = 2,
    kLayerGrayAlphaType = 3,
    kLayerIndexedType = 4,
    kLayerIndexedAlphaType = 5,
};

struct ImageLayer;

// A layer's mask: a grey picture placed like its layer.
struct LayerMask {
    int width = 0, height = 0;
    int x = 0, y = 0;
    uint8_t color[3] = {0, 0, 0};
    int opacity = 255;
    uint32_t flags = 0;
    std::unique_ptr<CDibImage> pixels;  // 8-bit grey
    ImageLayer* layer = nullptr;
    ~LayerMask();
};

struct ImageLayer {
    bool visible = true;
    int width = 0, height = 0;
    int x = 0, y = 0;
    int bytesPerPixel = 0;  // colour bytes plus the alpha byte when the type has one
    LayeredImage* owner = nullptr;
    int type = kLayerRgb;
    bool hasAlpha = false;
    std::unique_ptr<CDibImage> pixels;
    std::unique_ptr<LayerMask> mask;
    int applyMask = 0;
    bool editMask = false, showMask = false;
    int opacity = 255;  // 0..255
    int mode = 0;       // 0..15
    ~ImageLayer();
};

class LayeredImage {
public:
    LayeredImage(int width, int height, int baseType, const ImagingSettings& settings, const DecodeLimits& limits);
    ~LayeredImage();
    LayeredImage(const LayeredImage&) = delete;
    LayeredImage& operator=(const LayeredImage&) = delete;

    int width = 0, height = 0;
    double xResolution = 72.0, yResolution = 72.0;
    int resolutionUnit = 1;
    int baseType = kBaseRgb;
    std::vector<uint8_t> palette;  // red, green, blue triples (at most 256)
    int colorCount = 0;
    ImageLayer* activeLayer = nullptr;

    const ImagingSettings& Settings() const { return settings_; }
    const DecodeLimits& Limits() const { return limits_; }
    // Top-most layer first.
    const std::vector<std::unique_ptr<ImageLayer>>& Layers() const { return layers_; }

    // Puts the layer at the top; null (and the layer freed) when it is null or already here.
    ImageLayer* AddLayer(std::unique_ptr<ImageLayer> layer);
    // Takes the layer out; the caller owns it from then on (null when it is not here).
    std::unique_ptr<ImageLayer> RemoveLayer(const ImageLayer* layer);
    // 0-based position from the top, -1 when absent.
    int IndexOf(const ImageLayer* layer) const;

private:
    std::vector<std::unique_ptr<ImageLayer>> layers_;
    ImagingSettings settings_;
    DecodeLimits limits_;
};

// A new image of the size and base type (0-2); null for sizes beyond the limits or a bad type.
std::unique_ptr<LayeredImage> CreateLayeredImage(int width, int height, int baseType,
                                                 const ImagingSettings& settings = {}, const DecodeLimits& limits = {});
// Sets both resolutions when either changes by 0.00001 or more and both lie within 0.005..65536.
void SetLayeredImageResolution(LayeredImage& image, double x, double y);
void SetLayeredImageUnit(LayeredImage& image, int unit);
// Takes up to 768 bytes of red-green-blue triples; a larger count changes nothing.
void SetLayeredImagePalette(LayeredImage& image, std::span<const uint8_t> rgb);

// A layer for the image (not yet in it): checks the arguments (sizes above 0 and within the
// image's limits, type 0..5, opacity 0..100 percent, mode 0..15); null otherwise.
std::unique_ptr<ImageLayer> CreateImageLayer(LayeredImage& image, int width, int height, int type,
                                             double opacityPercent, int mode, std::string_view name);
// The layer with its picture made as its type says; null for a zero side or no memory.
std::unique_ptr<ImageLayer> NewImageLayer(LayeredImage& image, int width, int height, int type, std::string_view name,
                                          int opacity, int mode);
void TranslateImageLayer(ImageLayer* layer, int dx, int dy);
int GetLayerTypeWithAlpha(const ImageLayer& layer);

// Merge rectangles: 0 union of the layers, 1 the union clipped to the image, 2 the bottom
// layer's, 3 the image.
enum MergeType : int { kMergeUnion = 0, kMergeClipped = 1, kMergeBottom = 2, kMergeFlatten = 3 };
// Composites the layers (top first) into a new layer that joins the image at the top; the
// merged layers leave the image and are freed (with type 3 every layer does). Null for an empty
// list or rectangle, or a pair of pixel kinds that cannot be merged.
ImageLayer* MergeImageLayers(LayeredImage& image, std::span<ImageLayer* const> layers, int mergeType);
// Merges the visible layers onto the background and frees every other layer; the result is the
// image's only layer (null when nothing was merged; then no layer is left). A single visible
// layer that covers the image opaquely in Normal mode hands over its picture as it is.
ImageLayer* FlattenVisibleLayers(LayeredImage& image);

// Background colour in the layer's pixel bytes (DIB order for colour layers); returns the
// count of bytes written (1 or 3).
int ConvertColorToLayer(const LayeredImage& image, const ImageLayer& layer, const uint8_t bgr[3], uint8_t out[3]);
int GetBackgroundInLayerFormat(const LayeredImage& image, const ImageLayer& layer, uint8_t out[3]);
// The first entry nearest the colour; 0 for an empty palette.
int FindNearestPaletteIndex(std::span<const uint8_t> rgbPalette, int colorCount, uint8_t red, uint8_t green,
                            uint8_t blue);

}  // namespace img
