/*
 * Builds grey mask pictures for layers and hooks them up. A mask is made first, with its size
 * checked against the image's limits, then filled, and then handed to a layer, which owns it from
 * there on. Until that last step the caller owns it, and a refused mask is freed.
 */
#include "imaging/LayerMasks.h"

#include <algorithm>
#include <cstring>

#include "imaging/DibImage.h"
#include "imaging/PixelRegion.h"
#include "imaging/RegionOps.h"

namespace img {

namespace {

constexpr uint32_t kMaskShown = 1;  // the display flag of a new mask

// Writes one byte per pixel row by row through the row address, so row padding is left alone.
void FillMask(LayerMask& mask, uint8_t value) {
    CDibImage& pic = *mask.pixels;
    for (int y = 0; y < pic.height; ++y) std::memset(pic.GetPixelAddress(0, y), value, size_t(pic.width));
}

}  // namespace

std::unique_ptr<LayerMask> CreateLayerMask(const LayeredImage& image, int width, int height, std::string_view,
                                           int opacity, const uint8_t colour[3]) {
    // The size is checked before any pixels are allocated.
    if (!image.Limits().Allows(width, height, 1, 8)) return nullptr;
    auto mask = std::make_unique<LayerMask>();
    mask->width = width;
    mask->height = height;
    mask->opacity = std::clamp(opacity, 0, 255);
    std::copy(colour, colour + 3, mask->color);
    mask->flags = kMaskShown;
    mask->pixels = std::make_unique<CDibImage>(image.Settings());
    if (!mask->pixels->CreateGray(width, height)) return nullptr;
    FillMask(*mask, 0);
    return mask;
}

std::unique_ptr<LayerMask> CreateMaskForLayer(const ImageLayer& layer, int fill) {
    // The limits and settings for the new picture come from the owning image, so a layer without
    // one cannot get a mask.
    if (!layer.owner) return nullptr;
    const uint8_t black[3] = {0, 0, 0};
    auto mask = CreateLayerMask(*layer.owner, layer.width, layer.height, "", 255, black);
    if (!mask) return nullptr;
    mask->x = layer.x;
    mask->y = layer.y;
    // White is also the start for the alpha fill and remains when the layer's picture has no
    // alpha.
    FillMask(*mask, fill == kMaskFillBlack ? 0 : 255);
    if (fill == kMaskFillFromAlpha && layer.pixels && layer.pixels->HasMask()) {
        PixelRegion source, destination;
        InitPixelRegion(source, layer.pixels.get(), 0, 0, layer.width, layer.height, false);
        InitPixelRegion(destination, mask->pixels.get(), 0, 0, layer.width, layer.height, true);
        // A failed extraction drops the mask, so a half-filled one is never returned.
        if (!ExtractMaskRegion(source, nullptr, destination)) return nullptr;
    }
    return mask;
}

LayerMask* AttachLayerMask(ImageLayer& layer, std::unique_ptr<LayerMask> mask) {
    if (!mask || layer.mask) return nullptr;
    // A plain back pointer: the layer owns the mask, so ownership doesn't run in a circle.
    mask->layer = &layer;
    layer.mask = std::move(mask);
    layer.applyMask = 1;
    layer.editMask = true;
    layer.showMask = false;
    return layer.mask.get();
}

LayerMask* AddLayerMask(ImageLayer& layer, std::unique_ptr<LayerMask> mask) {
    if (!mask || layer.mask || !layer.pixels) return nullptr;
    if (layer.type == kLayerIndexedType || layer.type == kLayerIndexedAlphaType || !layer.hasAlpha ||
        !layer.pixels->HasMask())
        return nullptr;
    // The sizes must match exactly; position is not compared, so a mask may sit at another offset
    // than its layer.
    if (mask->width != layer.width || mask->height != layer.height) return nullptr;
    return AttachLayerMask(layer, std::move(mask));
}

}  // namespace img
