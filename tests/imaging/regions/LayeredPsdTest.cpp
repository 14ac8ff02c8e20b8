// The layered picture reader: files written by GIMP and ImageMagick flattened beside their own
// flatten and stored composite, the named cases, and damaged files that must give no picture.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imaging/Compositor.h"
#include "imaging/DibImage.h"
#include "imaging/formats/LayeredPsd.h"
#include "imaging/formats/PsdFile.h"
#include "tests/imaging/regions/RegionsTestSupport.h"

namespace {

using orv::test::PsdWriter;

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// RGB bytes of a picture, rows from the top.
std::vector<uint8_t> Rgb(img::CDibImage& image) {
    const std::string s = orv::test::ImageRgb(image);
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> DecodeFile(const std::filesystem::path& path) {
    const std::string s = orv::test::DecodeRgb(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Largest difference over the columns [x0, x1) of pictures `width` pixels wide.
int ColumnsDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int x0, int x1) {
    if (a.size() != b.size() || a.empty()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int x = int(i / 3 % size_t(width));
        if (x >= x0 && x < x1) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

std::unique_ptr<img::CDibImage> Load(const std::vector<uint8_t>& bytes, img::DecodeResult& result) {
    return img::LoadLayeredPsd(std::span<const uint8_t>(bytes), result);
}

class GimpLayeredFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_.emplace(orv::test::RegionsTempPath("gimp"));
        std::ifstream script(ORV_REGIONS_DIR "/make-layered.scm");
        const std::string text((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
        made_ = orv::test::Run({"/usr/bin/gimp-console", "-i", "-d", "-f", "-b",
                                "(begin " + text + " (orv-make-layered \"" + dir_->string() + "\"))", "-b",
                                "(gimp-quit 0)"})
                    .has_value() &&
                std::filesystem::exists(*dir_ / "modes.png");
    }
    static void TearDownTestSuite() { dir_.reset(); }
    static inline std::optional<orv::test::RegionsTemp> dir_;
    static inline bool made_ = false;
};

// Normal layers (offsets past the canvas, opacities, a hidden layer, a transparent hole, a layer
// mask, twenty layers) flatten within 1 of GIMP's flatten of the same file.
void CheckNormalLayers(const std::filesystem::path& dir_) {
    const auto bytes = ReadAll(dir_ / "normal.psd");
    std::unique_ptr<img::LayeredImage> layered;
    ASSERT_EQ(img::DecodeResult::Ok, img::ReadPsdLayers(bytes, layered));
    ASSERT_TRUE(layered);
    ASSERT_EQ(20u, layered->Layers().size());
    int hidden = 0, masked = 0, pastLeft = 0;
    for (const auto& l : layered->Layers()) {
        hidden += !l->visible;
        masked += l->mask != nullptr;
        pastLeft += l->x == -12 && l->y == 25 && l->opacity == 153;
    }
    EXPECT_EQ(1, hidden);
    EXPECT_EQ(1, masked);
    EXPECT_EQ(1, pastLeft);

    img::DecodeResult result = img::DecodeResult::Damaged;
    auto picture = Load(bytes, result);
    ASSERT_TRUE(picture) << int(result);
    EXPECT_LE(orv::test::MaxDifference(DecodeFile(dir_ / "normal.png"), Rgb(*picture)), 1);

    // The tool path: imgop psd-layers writes the same picture.
    const auto out = dir_ / "normal-imgop.png";
    ASSERT_TRUE(orv::test::Run({ORV_IMGOP, (dir_ / "normal.psd").string(), out.string(), "psd-layers", "FFFFFF"}));
    EXPECT_EQ(Rgb(*picture), DecodeFile(out));
}

// One column of 20 pixels per mode, in the order of the blend-key table: multiply, screen,
// overlay, difference, darken and lighten within 1 of GIMP's flatten of the file; hue,
// saturation, colour and value (whose keys GIMP reads into other colour models) within 4 of its
// flatten of the layers as made.
void CheckBlendModes(const std::filesystem::path& dir_) {
    const auto bytes = ReadAll(dir_ / "modes.psd");
    std::unique_ptr<img::LayeredImage> layered;
    ASSERT_EQ(img::DecodeResult::Ok, img::ReadPsdLayers(bytes, layered));
    ASSERT_TRUE(layered);
    const int expected[] = {img::kModeMultiply, img::kModeScreen,  img::kModeOverlay, img::kModeDifference,
                            img::kModeDarken,   img::kModeLighten, img::kModeHue,     img::kModeSaturation,
                            img::kModeColor,    img::kModeValue};
    const auto& layers = layered->Layers();  // top first: the last mode's pair leads
    ASSERT_EQ(21u, layers.size());
    for (int k = 0; k < 10; ++k) EXPECT_EQ(expected[9 - k], layers[size_t(2 * k)]->mode) << k;

    img::DecodeResult result = img::DecodeResult::Damaged;
    auto picture = Load(bytes, result);
    ASSERT_TRUE(picture);
    const auto mine = Rgb(*picture);
    const auto reread = DecodeFile(dir_ / "modes.png"), made = DecodeFile(dir_ / "modes-made.png");
    for (int k = 0; k < 10; ++k) {
        if (k < 6)
            EXPECT_LE(ColumnsDifference(reread, mine, 200, 20 * k, 20 * k + 20), 1) << "mode " << expected[k];
        else
            EXPECT_LE(ColumnsDifference(made, mine, 200, 20 * k, 20 * k + 20), 4) << "mode " << expected[k];
    }
}

// GIMP runs once for both files.
TEST_F(GimpLayeredFiles, FlattenMatchesGimp) {
    ASSERT_TRUE(made_) << "GIMP did not write the files";
    {
        SCOPED_TRACE("normal layers");
        CheckNormalLayers(*dir_);
    }
    {
        SCOPED_TRACE("blend modes");
        CheckBlendModes(*dir_);
    }
}

// ImageMagick's layers placed with -page, opaque and Normal: within 1 of the composite it stores,
// read by PsdReader.
TEST(LayeredPsd, ImageMagickPagesMatchTheStoredComposite) {
    const auto dir = orv::test::RegionsTempDir("magick");
    const auto psd = dir / "pages.psd";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert",
                                "-size",
                                "60x40",
                                "gradient:red-blue",
                                "-size",
                                "30x20",
                                "-page",
                                "+40+25",
                                "gradient:yellow-green",
                                "-size",
                                "25x25",
                                "-page",
                                "-10+5",
                                "radial-gradient:white-black",
                                "(",
                                "-clone",
                                "0--1",
                                "-background",
                                "white",
                                "-layers",
                                "flatten",
                                ")",
                                "-insert",
                                "0",
                                "-depth",
                                "8",
                                "-type",
                                "TrueColor",
                                "-compress",
                                "RLE",
                                psd.string()}));
    const auto bytes = ReadAll(psd);
    std::unique_ptr<img::LayeredImage> layered;
    ASSERT_EQ(img::DecodeResult::Ok, img::ReadPsdLayers(bytes, layered));
    ASSERT_TRUE(layered);
    ASSERT_EQ(3u, layered->Layers().size());
    EXPECT_EQ(-10, layered->Layers()[0]->x);
    img::DecodeResult result = img::DecodeResult::Damaged;
    auto picture = Load(bytes, result);
    ASSERT_TRUE(picture);
    img::PsdReader composite;
    img::PackedDib dib;
    ASSERT_EQ(img::DecodeResult::Ok, composite.Open(bytes));
    ASSERT_EQ(img::DecodeResult::Ok, composite.Decode(dib));
    img::CDibImage stored;
    ASSERT_TRUE(stored.Attach(std::move(dib)));
    EXPECT_LE(orv::test::MaxDifference(Rgb(stored), Rgb(*picture)), 1);
}

// A 4 x 4 RGB canvas with a red ground and the layer given on top.
PsdWriter Canvas(const PsdWriter::Layer& top) {
    PsdWriter w;
    w.layers = {PsdWriter::Solid(0, 0, 4, 4, 200, 0, 0), top};
    return w;
}

std::vector<uint8_t> Pixel(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b}; }

std::vector<uint8_t> At(const std::vector<uint8_t>& rgb, int x, int y, int width = 4) {
    const size_t i = (size_t(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

TEST(LayeredPsd, NamedCases) {
    img::DecodeResult result = img::DecodeResult::Damaged;
    {  // A negative layer count reads as many layers.
        PsdWriter w = Canvas(PsdWriter::Solid(1, 1, 2, 2, 0, 0, 250));
        w.countFromLayers = false;
        w.layerCount = -2;
        auto p = Load(w.Bytes(), result);
        ASSERT_TRUE(p) << int(result);
        EXPECT_EQ(Pixel(0, 0, 250), At(Rgb(*p), 1, 1));
        EXPECT_EQ(Pixel(200, 0, 0), At(Rgb(*p), 0, 0));
    }
    {  // Flag bit 1 hides a layer.
        PsdWriter::Layer top = PsdWriter::Solid(0, 0, 4, 4, 0, 255, 0);
        top.flags = 2;
        auto p = Load(Canvas(top).Bytes(), result);
        ASSERT_TRUE(p);
        EXPECT_EQ(Pixel(200, 0, 0), At(Rgb(*p), 2, 2));
    }
    {  // "hLit" merges as Overlay.
        PsdWriter::Layer top = PsdWriter::Solid(0, 0, 4, 4, 0, 255, 0);
        top.key = "hLit";
        std::unique_ptr<img::LayeredImage> layered;
        ASSERT_EQ(img::DecodeResult::Ok, img::ReadPsdLayers(Canvas(top).Bytes(), layered));
        EXPECT_EQ(img::kModeOverlay, layered->Layers()[0]->mode);
        EXPECT_EQ(img::kModeNormal, img::PsdBlendKeyMode("what"));
    }
    {  // A layer mask at the layer's top-left corner covers it from its first row and column;
       // beyond the mask's rectangle the layer shows.
        PsdWriter::Layer top = PsdWriter::Solid(0, 0, 4, 4, 0, 0, 255);
        top.mask = true;
        top.maskTop = 0, top.maskLeft = 0, top.maskBottom = 2, top.maskRight = 2;
        top.channels.push_back(PsdWriter::Raw(-2, {0, 0, 0, 0}));
        auto p = Load(Canvas(top).Bytes(), result);
        ASSERT_TRUE(p) << int(result);
        const auto rgb = Rgb(*p);
        EXPECT_EQ(Pixel(200, 0, 0), At(rgb, 0, 0));
        EXPECT_EQ(Pixel(200, 0, 0), At(rgb, 1, 1));
        EXPECT_EQ(Pixel(0, 0, 255), At(rgb, 2, 0));
        EXPECT_EQ(Pixel(0, 0, 255), At(rgb, 0, 2));
    }
    {  // Changed: the mask applies to a layer without a transparency channel too.
        PsdWriter::Layer top = PsdWriter::Solid(0, 0, 4, 4, 0, 0, 255);
        top.mask = true;
        top.maskTop = 1, top.maskLeft = 1, top.maskBottom = 3, top.maskRight = 3;
        top.channels.push_back(PsdWriter::Raw(-2, {0, 0, 0, 128}));
        auto p = Load(Canvas(top).Bytes(), result);
        ASSERT_TRUE(p);
        const auto rgb = Rgb(*p);
        EXPECT_EQ(Pixel(200, 0, 0), At(rgb, 1, 1));
        EXPECT_EQ(Pixel(0, 0, 255), At(rgb, 0, 0));
        EXPECT_NEAR(100, int(At(rgb, 2, 2)[0]), 1);
    }
    {  // Changed: a CMYK file without layers gives its colours (PsdReader's composite), not black.
        PsdWriter w;
        w.mode = img::kPsdCmyk;
        w.channels = 4;
        w.rows = w.columns = 2;
        // Inks inverted: full value is no ink. Cyan ink only: no red.
        w.composite = {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        auto p = Load(w.Bytes(), result);
        ASSERT_TRUE(p) << int(result);
        EXPECT_EQ(Pixel(0, 255, 255), At(Rgb(*p), 1, 1, 2));
    }
    {  // Indexed files with layers: their composite is the picture.
        PsdWriter w = Canvas(PsdWriter::Solid(0, 0, 4, 4, 0, 0, 255));
        w.mode = img::kPsdIndexed;
        w.channels = 1;
        w.colourData.assign(768, 0);
        w.colourData[3] = 10, w.colourData[256 + 3] = 20, w.colourData[512 + 3] = 30;  // entry 3
        w.composite.assign(16, 3);
        auto p = Load(w.Bytes(), result);
        ASSERT_TRUE(p) << int(result);
        EXPECT_EQ(Pixel(10, 20, 30), At(Rgb(*p), 3, 3));
    }
    {  // Zero-size layers (group markers) are passed over; all layers hidden show the background.
        PsdWriter w = Canvas(PsdWriter::Solid(1, 1, 0, 0, 0, 0, 0));
        w.layers[0].flags = 2;
        w.layers[1].channels = {PsdWriter::Raw(0, {}), PsdWriter::Raw(1, {}), PsdWriter::Raw(2, {})};
        auto p = Load(w.Bytes(), result);
        ASSERT_TRUE(p) << int(result);
        EXPECT_EQ(Pixel(255, 255, 255), At(Rgb(*p), 0, 0));
    }
    {  // PackBits channels, rows packed on their own.
        PsdWriter::Layer top = PsdWriter::Solid(0, 0, 4, 4, 0, 0, 0);
        std::vector<uint8_t> ramp(16);
        for (int i = 0; i < 16; ++i) ramp[size_t(i)] = uint8_t(i * 16);
        top.channels[1] = PsdWriter::Packed(1, ramp, 4, 4);
        auto p = Load(Canvas(top).Bytes(), result);
        ASSERT_TRUE(p) << int(result);
        EXPECT_EQ(Pixel(0, 176, 0), At(Rgb(*p), 3, 2));
    }
}

// Damaged, hostile and unsupported files: the reason, and never a picture.
TEST(LayeredPsd, BadFilesGiveTheirReason) {
    using R = img::DecodeResult;
    struct Row {
        const char* name;
        std::function<std::vector<uint8_t>()> make;
        R expected;
    };
    const auto canvas = [] { return Canvas(PsdWriter::Solid(1, 1, 2, 2, 0, 0, 250)); };
    const auto bytes = [&](auto&& change) {
        return [=] {
            PsdWriter w = canvas();
            change(w);
            return w.Bytes();
        };
    };
    const std::vector<Row> rows = {
        {"layer count -32768", bytes([](PsdWriter& w) { w.countFromLayers = false, w.layerCount = -32768; }),
         R::TooLarge},
        {"layer count 101", bytes([](PsdWriter& w) { w.countFromLayers = false, w.layerCount = 101; }), R::TooLarge},
        {"31 channels",
         bytes([](PsdWriter& w) { w.layers[1].channels.resize(31, PsdWriter::Raw(0, std::vector<uint8_t>(4, 0))); }),
         R::TooLarge},
        {"a rectangle 2^31 wide", bytes([](PsdWriter& w) { w.layers[1].left = INT32_MIN, w.layers[1].right = 1; }),
         R::TooLarge},
        {"right left of left", bytes([](PsdWriter& w) { w.layers[1].right = 0; }), R::Damaged},
        {"bottom above top", bytes([](PsdWriter& w) { w.layers[1].bottom = -5; }), R::Damaged},
        {"channel length past the file", bytes([](PsdWriter& w) { w.layers[1].channels[0].lengthOverride = 1 << 30; }),
         R::Truncated},
        {"a run past its row", bytes([](PsdWriter& w) {
             w.layers[1].channels[1] = PsdWriter::PackedRows(1, {{uint8_t(-3), 7}, {1, 5, 5}});
         }),
         R::Damaged},
        {"packed rows ending early", bytes([](PsdWriter& w) {
             w.layers[1].channels[1] = PsdWriter::PackedRows(1, {{1, 5, 5}, {1, 5, 5}});
             w.layers[1].channels[1].lengthOverride = int64_t(w.layers[1].channels[1].data.size()) - 2;
         }),
         R::Truncated},
        {"compression 2", bytes([](PsdWriter& w) { w.layers[1].channels[2].data[1] = 2; }), R::Unsupported},
        {"compression 3", bytes([](PsdWriter& w) { w.layers[1].channels[0].data[1] = 3; }), R::Unsupported},
        {"depth 16 with layers", bytes([](PsdWriter& w) { w.depth = 16; }), R::Unsupported},
        {"a colour channel missing", bytes([](PsdWriter& w) { w.layers[1].channels.pop_back(); }), R::Damaged},
        {"mask rectangle inside out", bytes([](PsdWriter& w) {
             w.layers[1].mask = true;
             w.layers[1].maskTop = 3, w.layers[1].maskBottom = 1;
         }),
         R::Damaged},
        {"layer section length past the end", bytes([](PsdWriter& w) { w.layerSectionOverride = 1 << 20; }),
         R::Truncated},
        {"record extra data past the section", bytes([](PsdWriter& w) { w.layers[1].extraOverride = 1 << 20; }),
         R::Truncated},
        {"wrong signature",
         [&] {
             auto b = canvas().Bytes();
             b[0] = 'X';
             return b;
         },
         R::Unsupported},
        {"version 2",
         [&] {
             auto b = canvas().Bytes();
             b[5] = 2;
             return b;
         },
         R::Unsupported},
    };
    for (const Row& row : rows) {
        R result = R::Ok;
        EXPECT_FALSE(Load(row.make(), result)) << row.name;
        EXPECT_EQ(int(row.expected), int(result)) << row.name;
    }
    // Cut inside every section before the composite (which a file with layers does not use): the
    // header, the section lengths, the layer records and the channel data. Always a reason, never
    // a picture or a crash.
    const auto whole = canvas().Bytes();
    const size_t composite = 2 + 4 * 4 * 3;
    for (size_t size = 0; size + composite < whole.size(); ++size) {
        R result = R::Ok;
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
        EXPECT_FALSE(Load(cut, result)) << size;
        EXPECT_NE(R::Ok, result) << size;
    }
    // A mask of 0 x 0 and one outside its layer change nothing.
    for (int top : {0, 10}) {
        PsdWriter w = canvas();
        w.layers[1].mask = true;
        w.layers[1].maskTop = top, w.layers[1].maskLeft = top, w.layers[1].maskBottom = top + (top ? 2 : 0),
        w.layers[1].maskRight = top + (top ? 2 : 0);
        if (top) w.layers[1].channels.push_back(PsdWriter::Raw(-2, {0, 0, 0, 0}));
        R result = R::Damaged;
        auto p = Load(w.Bytes(), result);
        ASSERT_TRUE(p) << top;
        EXPECT_EQ(Pixel(0, 0, 250), At(Rgb(*p), 1, 1)) << top;
    }
}

}  // namespace
