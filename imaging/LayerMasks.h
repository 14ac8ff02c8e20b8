// Layer masks of a layered image: a grey picture placed like its layer that scales the layer's
// coverage when the layers merge. Readers of layered files make them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "imaging/LayeredImage.h"

namespace img {

// How CreateMaskForLayer fills a new mask.
enum LayerMaskFill : int { kMaskFillWhite = 0, kMaskFillBlack = 1, kMaskFillFromAlpha = 2 };

// A mask of the size whose pixels are an 8-bit grey picture (all 0), with the colour and
// opacity given and the display flags set; null for a size beyond the image's limits.
std::unique_ptr<LayerMask> CreateLayerMask(const LayeredImage& image, int width, int height, std::string_view name,
                                           int opacity, const uint8_t colour[3]);
// A mask of the layer's size and place, black, opacity 255: all 255 (white), all 0 (black), or
// the layer's alpha where its picture has one (white otherwise).
std::unique_ptr<LayerMask> CreateMaskForLayer(const ImageLayer& layer, int fill);
// Links the mask and the layer both ways and makes the mask apply (and edited, not shown); null
// (the mask freed) when the layer has a mask already.
LayerMask* AttachLayerMask(ImageLayer& layer, std::unique_ptr<LayerMask> mask);
// AttachLayerMask for layers that can carry a mask: null (the mask freed) when the layer has one
// already, is indexed, has no alpha, or differs in size from the mask.
LayerMask* AddLayerMask(ImageLayer& layer, std::unique_ptr<LayerMask> mask);

}  // namespace img
