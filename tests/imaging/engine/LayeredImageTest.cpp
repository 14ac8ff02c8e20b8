// The layered image: building layers, and flattening them onto the background through the
// compositor.
#include <gtest/gtest.h>

#include "imaging/DibImage.h"
#include "imaging/LayeredImage.h"

namespace orv::test {
namespace {

using namespace img;

// Fills a colour layer's picture with one blue-green-red colour (and its mask, when it has one).
void Fill(ImageLayer& layer, uint32_t bgr, uint8_t alpha = 255) {
    CDibImage& pic = *layer.pixels;
    for (int y = 0; y < pic.GetHeight(); ++y)
        for (int x = 0; x < pic.GetWidth(); ++x) {
            uint8_t* p = pic.GetPixelAddress(x, y);
            if (pic.GetBitsPerPixel() == 24)
                p[0] = uint8_t(bgr), p[1] = uint8_t(bgr >> 8), p[2] = uint8_t(bgr >> 16);
            else
                p[0] = uint8_t(bgr);
            if (pic.HasMask()) pic.SetMaskValue(x, y, alpha);
        }
}

uint32_t At(CDibImage& pic, int x, int y) {
    const uint8_t* p = pic.GetPixelAddress(x, y);
    return pic.GetBitsPerPixel() == 24 ? p[0] | p[1] << 8 | p[2] << 16 : p[0];
}

ImageLayer* Add(LayeredImage& image, int w, int h, int type, double opacity = 100, int dx = 0, int dy = 0) {
    ImageLayer* layer = image.AddLayer(CreateImageLayer(image, w, h, type, opacity, 0, "layer"));
    TranslateImageLayer(layer, dx, dy);
    return layer;
}

TEST(LayeredImageTest, FlatteningNamedCases) {
    // A single opaque layer covering the image hands its picture over; the background never shows.
    {
        auto image = CreateLayeredImage(8, 6, kBaseRgb);
        ImageLayer* layer = Add(*image, 8, 6, kLayerRgb);
        Fill(*layer, 0x102030);
        const CDibImage* picture = layer->pixels.get();
        ImageLayer* flat = FlattenVisibleLayers(*image);
        ASSERT_TRUE(flat);
        EXPECT_EQ(flat->pixels.get(), picture);
        EXPECT_EQ(At(*flat->pixels, 7, 5), 0x102030u);
        EXPECT_EQ(image->Layers().size(), 1u);
    }
    // A bottom layer without alpha, smaller and placed at an offset: the rest is the background.
    for (const uint32_t background : {0xFFFFFFu, 0x0000FFu}) {
        ImagingSettings settings;
        settings.editorBackgroundColor = background;  // 0x00BBGGRR
        auto image = CreateLayeredImage(8, 6, kBaseRgb, settings);
        ImageLayer* layer = Add(*image, 4, 3, kLayerRgb, 100, 2, 1);
        Fill(*layer, 0x112233);
        ImageLayer* flat = FlattenVisibleLayers(*image);
        ASSERT_TRUE(flat);
        EXPECT_EQ(flat->type, kLayerRgb);
        EXPECT_EQ(At(*flat->pixels, 3, 2), 0x112233u);
        const uint32_t bgr = (background & 0xFF) << 16 | (background & 0xFF00) | background >> 16;
        EXPECT_EQ(At(*flat->pixels, 0, 0), bgr);
        EXPECT_EQ(At(*flat->pixels, 6, 4), bgr);
    }
    // A bottom layer with alpha: a merged layer with alpha, transparent where nothing covers it.
    {
        auto image = CreateLayeredImage(8, 6, kBaseRgb);
        ImageLayer* layer = Add(*image, 4, 3, kLayerRgbAlpha, 100, 2, 1);
        Fill(*layer, 0x445566, 200);
        ImageLayer* flat = FlattenVisibleLayers(*image);
        ASSERT_TRUE(flat);
        EXPECT_EQ(flat->type, kLayerRgbAlpha);
        ASSERT_TRUE(flat->pixels->HasMask());
        EXPECT_EQ(flat->pixels->GetMaskValue(0, 0), 0);
        EXPECT_EQ(flat->pixels->GetMaskValue(3, 2), 200);
        EXPECT_EQ(At(*flat->pixels, 3, 2), 0x445566u);
    }
    // An opaque layer over another replaces it where it covers; a hidden one shows nowhere.
    {
        auto image = CreateLayeredImage(8, 6, kBaseGray);
        ImageLayer* bottom = Add(*image, 8, 6, kLayerGrayType);
        Fill(*bottom, 10);
        ImageLayer* top = Add(*image, 3, 3, kLayerGrayType, 100, 1, 1);
        Fill(*top, 99);
        ImageLayer* hidden = Add(*image, 8, 6, kLayerGrayType);
        Fill(*hidden, 200);
        hidden->visible = false;
        ImageLayer* flat = FlattenVisibleLayers(*image);
        ASSERT_TRUE(flat);
        EXPECT_EQ(At(*flat->pixels, 0, 0), 10u);
        EXPECT_EQ(At(*flat->pixels, 2, 2), 99u);
        EXPECT_EQ(image->Layers().size(), 1u);  // the hidden layer was freed with the others
    }
    // An RGB layer over a grey merged layer cannot be merged: nothing, and no layer left.
    {
        auto image = CreateLayeredImage(8, 6, kBaseGray);
        Add(*image, 4, 4, kLayerGrayType);
        Add(*image, 2, 2, kLayerRgb);
        EXPECT_FALSE(FlattenVisibleLayers(*image));
        EXPECT_TRUE(image->Layers().empty());
    }
}

TEST(LayeredImageTest, ArgumentsAndSettings) {
    auto image = CreateLayeredImage(8, 6, kBaseRgb);
    ASSERT_TRUE(image);
    auto half = CreateImageLayer(*image, 2, 2, kLayerRgb, 50, 0, "half");
    ASSERT_TRUE(half);
    EXPECT_EQ(half->opacity, 127);
    EXPECT_FALSE(CreateImageLayer(*image, 0, 2, kLayerRgb, 50, 0, ""));
    EXPECT_FALSE(CreateImageLayer(*image, 2, 2, 6, 50, 0, ""));
    EXPECT_FALSE(CreateImageLayer(*image, 2, 2, kLayerRgb, 101, 0, ""));
    EXPECT_FALSE(CreateImageLayer(*image, 2, 2, kLayerRgb, 50, 16, ""));
    DecodeLimits small;
    small.maxPixels = 100;
    auto limited = CreateLayeredImage(8, 6, kBaseRgb, {}, small);
    ASSERT_TRUE(limited);
    EXPECT_FALSE(CreateImageLayer(*limited, 20, 20, kLayerRgb, 100, 0, ""));  // beyond the limits: never made
    EXPECT_FALSE(CreateLayeredImage(20, 20, kBaseRgb, {}, small));

    SetLayeredImageResolution(*image, 0.001, 300);
    EXPECT_EQ(image->xResolution, 72.0);
    EXPECT_EQ(image->yResolution, 72.0);
    SetLayeredImageResolution(*image, 300, 150);
    EXPECT_EQ(image->xResolution, 300.0);

    ImageLayer* a = image->AddLayer(std::move(half));
    ASSERT_TRUE(a);
    ImageLayer* b = image->AddLayer(CreateImageLayer(*image, 2, 2, kLayerGrayType, 100, 0, ""));
    EXPECT_EQ(image->IndexOf(b), 0);  // the newest is on top
    EXPECT_EQ(image->IndexOf(a), 1);
    EXPECT_EQ(image->activeLayer, b);
    EXPECT_EQ(GetLayerTypeWithAlpha(*b), kLayerGrayAlphaType);
    auto taken = image->RemoveLayer(a);
    EXPECT_EQ(taken.get(), a);
    EXPECT_EQ(image->IndexOf(a), -1);

    const uint8_t palette[] = {0, 0, 0, 10, 10, 10, 10, 10, 10, 255, 255, 255};
    EXPECT_EQ(FindNearestPaletteIndex(palette, 4, 9, 9, 9), 1);  // the first of two equal entries
    EXPECT_EQ(FindNearestPaletteIndex(palette, 4, 250, 250, 250), 3);
    EXPECT_EQ(FindNearestPaletteIndex({}, 0, 1, 2, 3), 0);
}

}  // namespace
}  // namespace orv::test
