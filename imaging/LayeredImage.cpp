// The layered image and its merge.
#include "imaging/LayeredImage.h"

#include <algorithm>
#include <cmath>

#include "imaging/Compositor.h"
#include "imaging/DibImage.h"
#include "imaging/PixelRegion.h"

namespace img {

namespace {

// What a layer type needs in storage. Alpha counts as a byte here but is kept in the picture's
// mask, so the bit depth is the same with and without it.
struct LayerTypeInfo {
    int bytes;  // colour bytes plus alpha
    bool alpha;
    int bits;  // of the layer's picture
};
// Indexed by layer type, so its order must follow the type values 0 to 5; callers check the range
// first.
constexpr LayerTypeInfo kLayerTypes[] = {
    {3, false, 24}, {4, true, 24}, {1, false, 8}, {2, true, 8}, {1, false, 8}, {2, true, 8},
};

// The type of a merged layer that needs no alpha.
int BaseLayerType(int baseType) {
    switch (baseType) {
    case kBaseRgb: return kLayerRgb;
    case kBaseGray: return kLayerGrayType;
    case kBaseIndexed: return kLayerIndexedType;
    default: return kLayerRgbAlpha;
    }
}

// Fills every pixel (and the mask, when there is one) of the layer's picture.
void FillLayer(ImageLayer& layer, const uint8_t* colour, int colourBytes, uint8_t alpha) {
    CDibImage& pic = *layer.pixels;
    for (int y = 0; y < pic.height; ++y) {
        uint8_t* row = pic.GetPixelAddress(0, y);
        // One byte is a grey value or palette index; otherwise three bytes are copied per pixel in
        // the picture's own channel order.
        if (colourBytes == 1) {
            std::fill(row, row + pic.width, colour[0]);
        } else {
            for (int x = 0; x < pic.width; ++x) std::copy(colour, colour + 3, row + 3 * x);
        }
    }
    if (pic.HasMask()) std::fill(pic.mask.get(), pic.mask.get() + pic.maskSize, alpha);
}

// True when the layer alone already is the flattened picture: an offset, another size, reduced
// opacity, a blend mode or a layer mask could each change pixels. Alpha is not tested, so
// transparent pixels stay as they are.
bool CoversImageOpaquely(const LayeredImage& image, const ImageLayer& layer) {
    return layer.x == 0 && layer.y == 0 && layer.width == image.width && layer.height == image.height &&
           layer.opacity == 255 && layer.mode == kModeNormal && !layer.mask && layer.pixels &&
           layer.pixels->width == image.width && layer.pixels->height == image.height;
}

}  // namespace

// The destructors stand here because unique_ptr needs the complete picture class to delete it.
LayerMask::~LayerMask() = default;
ImageLayer::~ImageLayer() = default;

LayeredImage::LayeredImage(int w, int h, int type, const ImagingSettings& settings, const DecodeLimits& limits)
    : width(w), height(h), baseType(type), settings_(settings), limits_(limits) {}

LayeredImage::~LayeredImage() = default;

ImageLayer* LayeredImage::AddLayer(std::unique_ptr<ImageLayer> layer) {
    if (!layer || IndexOf(layer.get()) >= 0) return nullptr;
    layer->owner = this;
    ImageLayer* raw = layer.get();
    // The front of the list is the top of the stack, so a new layer covers the others.
    layers_.insert(layers_.begin(), std::move(layer));
    activeLayer = raw;
    return raw;
}

// Hands ownership back, so a caller that ignores the result frees the layer. If it was the active
// one, the topmost remaining layer takes over, or none.
std::unique_ptr<ImageLayer> LayeredImage::RemoveLayer(const ImageLayer* layer) {
    const int i = IndexOf(layer);
    if (i < 0) return nullptr;
    std::unique_ptr<ImageLayer> taken = std::move(layers_[size_t(i)]);
    layers_.erase(layers_.begin() + i);
    if (activeLayer == layer) activeLayer = layers_.empty() ? nullptr : layers_.front().get();
    return taken;
}

int LayeredImage::IndexOf(const ImageLayer* layer) const {
    if (!layer) return -1;
    for (size_t i = 0; i < layers_.size(); ++i)
        if (layers_[i].get() == layer) return int(i);
    return -1;
}

std::unique_ptr<LayeredImage> CreateLayeredImage(int width, int height, int baseType, const ImagingSettings& settings,
                                                 const DecodeLimits& limits) {
    if (baseType < kBaseRgb || baseType > kBaseIndexed || !limits.Allows(width, height)) return nullptr;
    auto image = std::make_unique<LayeredImage>(width, height, baseType, settings, limits);
    if (baseType == kBaseIndexed) image->palette.assign(768, 0);
    return image;
}

// Sets both axes or neither: one value out of range refuses the pair, and NaN fails the range test
// too. Differences below 0.00001 on both axes count as no change.
void SetLayeredImageResolution(LayeredImage& image, double x, double y) {
    const bool changed = std::fabs(x - image.xResolution) >= 0.00001 || std::fabs(y - image.yResolution) >= 0.00001;
    const auto inRange = [](double v) { return v >= 0.005 && v <= 65536.0; };
    if (!changed || !inRange(x) || !inRange(y)) return;
    image.xResolution = x;
    image.yResolution = y;
}

void SetLayeredImageUnit(LayeredImage& image, int unit) { image.resolutionUnit = unit; }

// More than 768 bytes are refused and the old palette stays; an empty span clears it. Otherwise
// the table is padded with zeros to 256 entries, and colorCount tells how many are real: 48 bytes
// give 16 colours. The span must not view the image's own palette, which is cleared before the
// copy.
void SetLayeredImagePalette(LayeredImage& image, std::span<const uint8_t> rgb) {
    if (rgb.size() > 768) return;
    image.palette.clear();
    image.colorCount = 0;
    if (rgb.empty()) return;
    image.palette.assign(768, 0);
    std::copy(rgb.begin(), rgb.end(), image.palette.begin());
    image.colorCount = int(rgb.size() / 3);
}

std::unique_ptr<ImageLayer> CreateImageLayer(LayeredImage& image, int width, int height, int type,
                                             double opacityPercent, int mode, std::string_view name) {
    // The opacity test is negated so that NaN is refused as well.
    if (width <= 0 || height <= 0 || type < 0 || type > 5 || !(opacityPercent >= 0.0 && opacityPercent <= 100.0) ||
        mode < 0 || mode > 15)
        return nullptr;
    const LayerTypeInfo& info = kLayerTypes[type];
    // The layer's picture (and its mask) are checked against the limits before they exist.
    if (!image.Limits().Allows(width, height, uint32_t(info.bytes), 8)) return nullptr;
    // Percent becomes 0 to 255, truncated: 50 gives 127.5, stored as 127.
    return NewImageLayer(image, width, height, type, name, int(opacityPercent * 255.0 / 100.0), mode);
}

// Checks no limits, so callers test the size against them first. The layer knows its image on
// return but joins the stack only through AddLayer.
std::unique_ptr<ImageLayer> NewImageLayer(LayeredImage& image, int width, int height, int type, std::string_view,
                                          int opacity, int mode) {
    if (width <= 0 || height <= 0 || type < 0 || type > 5) return nullptr;
    const LayerTypeInfo& info = kLayerTypes[type];
    auto layer = std::make_unique<ImageLayer>();
    layer->width = width;
    layer->height = height;
    layer->type = type;
    layer->bytesPerPixel = info.bytes;
    layer->hasAlpha = info.alpha;
    layer->opacity = std::clamp(opacity, 0, 255);
    layer->mode = mode;
    layer->owner = &image;
    layer->pixels = std::make_unique<CDibImage>(image.Settings());
    const bool made = type == kLayerGrayType ? layer->pixels->CreateGray(width, height)
                                             : layer->pixels->Create(width, height, info.bits);
    if (!made) return nullptr;
    // Alpha starts fully opaque.
    if (info.alpha) layer->pixels->CreateMask(255);
    return layer;
}

void TranslateImageLayer(ImageLayer* layer, int dx, int dy) {
    if (!layer) return;
    layer->x += dx;
    layer->y += dy;
    // The mask has its own position in image coordinates and must move along to stay over the same
    // pixels.
    if (layer->mask) {
        layer->mask->x += dx;
        layer->mask->y += dy;
    }
}

int GetLayerTypeWithAlpha(const ImageLayer& layer) {
    if (layer.hasAlpha) return layer.type;
    return layer.type == kLayerGrayType      ? kLayerGrayAlphaType
           : layer.type == kLayerIndexedType ? kLayerIndexedAlphaType
                                             : kLayerRgbAlpha;
}

int FindNearestPaletteIndex(std::span<const uint8_t> rgb, int colorCount, uint8_t red, uint8_t green, uint8_t blue) {
    int best = 0;
    // One more than the largest possible distance, so the first entry replaces it. Ties keep the
    // lower index, and an empty palette gives 0.
    int bestDistance = 3 * 255 * 255 + 1;
    const int count = std::min<int>(colorCount, int(rgb.size() / 3));
    for (int i = 0; i < count; ++i) {
        const int dr = red - rgb[3 * size_t(i)], dg = green - rgb[3 * size_t(i) + 1],
                  db = blue - rgb[3 * size_t(i) + 2];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Takes the colour in blue, green, red order and returns how many bytes of out it wrote: 3 for
// RGB, 1 for a grey value or palette index.
int ConvertColorToLayer(const LayeredImage& image, const ImageLayer& layer, const uint8_t bgr[3], uint8_t out[3]) {
    const uint8_t blue = bgr[0], green = bgr[1], red = bgr[2];
    switch (layer.type) {
    case kLayerRgb:
    case kLayerRgbAlpha: std::copy(bgr, bgr + 3, out); return 3;
    case kLayerGrayType:
    // The 0.001 keeps a sum that rounding left just under a whole number from being truncated one
    // too low; pure red gives 76.501, stored as 76.
    case kLayerGrayAlphaType: out[0] = uint8_t(0.3 * red + 0.59 * green + 0.11 * blue + 0.001); return 1;
    default: out[0] = uint8_t(FindNearestPaletteIndex(image.palette, image.colorCount, red, green, blue)); return 1;
    }
}

int GetBackgroundInLayerFormat(const LayeredImage& image, const ImageLayer& layer, uint8_t out[3]) {
    const uint32_t c = image.Settings().editorBackgroundColor;
    // The setting holds red in its low byte: 0x00FF8000 becomes blue 255, green 128, red 0.
    const uint8_t bgr[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    return ConvertColorToLayer(image, layer, bgr, out);
}

// Merges the given layers, listed top first, into one new layer that replaces them. The result
// rectangle comes from mergeType, the start colour and type from the bottom layer; the layers are
// then combined from the bottom up. On failure null is returned and the stack is as before, since
// layers are removed only after the last combination succeeded.
ImageLayer* MergeImageLayers(LayeredImage& image, std::span<ImageLayer* const> layers, int mergeType) {
    if (layers.empty()) return nullptr;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool first = true;
    for (const ImageLayer* l : layers) {
        if (!l || image.IndexOf(l) < 0) return nullptr;
        if (first) {
            x1 = l->x, y1 = l->y, x2 = l->x + l->width, y2 = l->y + l->height;
            first = false;
        } else {
            x1 = std::min(x1, l->x), y1 = std::min(y1, l->y);
            x2 = std::max(x2, l->x + l->width), y2 = std::max(y2, l->y + l->height);
        }
    }
    const ImageLayer& bottom = *layers.back();
    switch (mergeType) {
    case kMergeUnion: break;
    case kMergeClipped:
        // In an image 100 wide, a span from -20 to 50 becomes 0 to 50; layers wholly outside
        // collapse to an empty span, refused below.
        x1 = std::clamp(x1, 0, image.width), x2 = std::clamp(x2, 0, image.width);
        y1 = std::clamp(y1, 0, image.height), y2 = std::clamp(y2, 0, image.height);
        break;
    case kMergeBottom: x1 = bottom.x, y1 = bottom.y, x2 = bottom.x + bottom.width, y2 = bottom.y + bottom.height; break;
    case kMergeFlatten: x1 = 0, y1 = 0, x2 = image.width, y2 = image.height; break;
    default: return nullptr;
    }
    if (x2 <= x1 || y2 <= y1) return nullptr;

    std::unique_ptr<ImageLayer> merged;
    // A bottom without alpha cannot leave holes, so the result starts as opaque background colour
    // in the image's base type.
    if (!bottom.hasAlpha) {
        const int type = BaseLayerType(image.baseType);
        if (!image.Limits().Allows(x2 - x1, y2 - y1, uint32_t(kLayerTypes[type].bytes), 8)) return nullptr;
        merged = NewImageLayer(image, x2 - x1, y2 - y1, type, "", 255, kModeNormal);
        if (!merged) return nullptr;
        uint8_t colour[3];
        const int n = GetBackgroundInLayerFormat(image, *merged, colour);
        FillLayer(*merged, colour, n, 255);
    } else {
        const int type = GetLayerTypeWithAlpha(bottom);
        if (!image.Limits().Allows(x2 - x1, y2 - y1, uint32_t(kLayerTypes[type].bytes), 8)) return nullptr;
        merged = NewImageLayer(image, x2 - x1, y2 - y1, type, "merged layer", 255, kModeNormal);
        if (!merged) return nullptr;
        const uint8_t zero[3] = {0, 0, 0};
        // The table's byte count includes alpha, so one less is the colour part. Alpha 0 lets
        // areas no layer covers stay transparent.
        FillLayer(*merged, zero, kLayerTypes[type].bytes - 1, 0);
    }
    merged->x = x1;
    merged->y = y1;

    // The bottom layer composites in Normal mode (Dissolve keeps its own) for the merge only.
    ImageLayer& b = *layers.back();
    // The mode is restored after the loop; failures inside therefore leave the loop instead of
    // returning, and the restore precedes the removal that frees the layer.
    const int bottomMode = b.mode;
    if (bottom.hasAlpha && b.mode != kModeDissolve) b.mode = kModeNormal;
    bool ok = true;
    for (auto it = layers.rbegin(); it != layers.rend() && ok; ++it) {
        ImageLayer& l = **it;
        const int code = ValidCombination(merged->type, l.bytesPerPixel);
        if (code == kCombineRefused) {
            ok = false;
            break;
        }
        // Cuts the layer to the result rectangle. A layer at -10, 50 wide, in a result from 0 to
        // 30 gives x3 = 0 and x4 = 30, so its source starts at its column 10.
        const int x3 = std::clamp(l.x, x1, x2), y3 = std::clamp(l.y, y1, y2);
        const int x4 = std::clamp(l.x + l.width, x1, x2), y4 = std::clamp(l.y + l.height, y1, y2);
        if (x4 <= x3 || y4 <= y3) continue;
        PixelRegion src, dst, maskRegion;
        InitPixelRegion(src, l.pixels.get(), x3 - l.x, y3 - l.y, x4 - x3, y4 - y3, false);
        InitPixelRegion(dst, merged->pixels.get(), x3 - x1, y3 - y1, x4 - x3, y4 - y3, true);
        const PixelRegion* maskPtr = nullptr;
        if (l.mask && l.mask->pixels) {
            InitPixelRegion(maskRegion, l.mask->pixels.get(), x3 - l.mask->x, y3 - l.mask->y, x4 - x3, y4 - y3, false);
            // A mask that doesn't cover the whole area is left out, and the layer combines without
            // it.
            if (PixelRegionFits(maskRegion)) maskPtr = &maskRegion;
        }
        // The result picture is passed as both backdrop and target, so each layer lands on what
        // those below it left.
        ok = CombineRegions(dst, src, dst, maskPtr, l.opacity, l.mode, kAllActive, code);
    }
    b.mode = bottomMode;
    if (!ok) return nullptr;
    // The returned owners are dropped, which frees the layers; the caller's pointers to them are
    // dead afterwards.
    for (ImageLayer* l : layers) image.RemoveLayer(l);
    if (mergeType == kMergeFlatten)
        while (!image.Layers().empty()) image.RemoveLayer(image.Layers().front().get());
    // The merged layer goes on top of the stack, whatever place its sources had.
    ImageLayer* result = image.AddLayer(std::move(merged));
    if (result) result->visible = true;
    return result;
}

// Leaves at most one layer in the image. With no visible layer the result is null and the stack
// ends up empty.
ImageLayer* FlattenVisibleLayers(LayeredImage& image) {
    if (image.Layers().empty()) return nullptr;
    std::vector<ImageLayer*> visible;
    // Collected front to back, the top-first order the merge expects.
    for (const auto& l : image.Layers())
        if (l->visible) visible.push_back(l.get());
    ImageLayer* result = nullptr;
    if (visible.size() == 1 && CoversImageOpaquely(image, *visible.front())) {
        // Nothing would change in the merge: the layer's picture is the flattened one.
        ImageLayer* only = visible.front();
        only->bytesPerPixel = kLayerTypes[only->type].bytes;
        result = only;
    } else if (!visible.empty()) {
        result = MergeImageLayers(image, visible, kMergeFlatten);
    }
    // Every other layer (hidden ones, and all of them when the merge failed) is freed.
    std::vector<const ImageLayer*> others;
    // Gathered in a list first, because RemoveLayer erases from the vector this loop walks.
    for (const auto& l : image.Layers())
        if (l.get() != result) others.push_back(l.get());
    for (const ImageLayer* l : others) image.RemoveLayer(l);
    return result;
}

}  // namespace img
