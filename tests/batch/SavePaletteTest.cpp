// Save palettes on pictures ImageMagick makes at test time, saved by every indexed writer and
// read back by ImageMagick, gifsicle and pngcheck; the matte colour; palette files.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "../imaging/ImagingTestSupport.h"
#include "batch/OptimizeSave.h"
#include "batch/SavePalette.h"
#include "imaging/DibImage.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace batch;
using orv::test::HaveTool;

constexpr uint16_t kBmpType = 201;

// The document a loaded picture belongs to: saves take its mask through it.
class FakeDocument : public img::IImageOwner {
public:
    // Handed out by address through DocValues, so every picture loaded with this owner works on
    // the same set of values.
    img::ImageDocValues values;
    img::ImageDocValues* DocValues() override { return &values; }
    // Undo is stubbed out: steps are dropped and Undo reports that there was nothing to take back.
    void AddUndoStep(img::UndoStep) override {}
    bool Undo() override { return false; }
    void UpdateAfterUndo() override {}
};
constexpr uint16_t kPngType = 209;

bool HaveTools() {
    for (const char* t : {"/usr/bin/convert", "/usr/bin/identify", "/usr/bin/gifsicle", "/usr/bin/pngcheck"})
        if (!HaveTool(t)) return false;
    return true;
}

// A failed run gives "?", which matches no expected value, so the check that uses it fails and
// prints it instead of passing on missing output.
std::string Identify(const std::filesystem::path& file, const char* format) {
    return orv::test::Run({"/usr/bin/identify", "-format", format, file.string()}).value_or("?");
}

// Each test gets its own scratch folder with the three source pictures freshly made in it. Tests
// load one of them, save or build a palette, and compare the outcome with what the outside tools
// say.
class BatchSavePalette : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTools()) ORV_SKIP_MISSING() << "ImageMagick, gifsicle or pngcheck missing";
        // A 24-bit plasma, 40 colours (one a row), and an RGBA picture with partial alpha.
        ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-seed", "7", "-size", "64x48", "plasma:fractal", "-type",
                                    "truecolor", "BMP3:" + (dir / "plasma.bmp").string()}));
        // One column of 40 pixels scaled by 800% becomes 8x320. Scaling by a whole factor only
        // repeats pixels, so no blended colours join the 40.
        ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "1x40", "gradient:#ff0000-#0000ff", "-scale", "800%",
                                    "-type", "truecolor", "BMP3:" + (dir / "forty.bmp").string()}));
        // With alpha off, copy_opacity takes the brightness of the second gradient as the opacity:
        // the white top row becomes opaque and the black bottom row, y = 31, fully transparent.
        ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "32x32", "gradient:#ff0000-#0000ff", "(", "-size",
                                    "32x32", "gradient:white-black", ")", "-alpha", "off", "-compose", "copy_opacity",
                                    "-composite", "PNG32:" + (dir / "rgba.png").string()}));
        // The exact-colour test below depends on this count, so a different gradient from the tool
        // is caught here and not blamed on the palette code.
        ASSERT_EQ(Identify(dir / "forty.bmp", "%k"), "40");
    }

    // The image keeps a plain pointer to the fixture's doc, which outlives the images because they
    // are locals of the test bodies. A failed load is reported but the image is still returned.
    std::unique_ptr<img::CDibImage> Load(const char* name, uint16_t type) {
        auto image = std::make_unique<img::CDibImage>();
        image->owner = &doc;
        EXPECT_TRUE(image->LoadFile(dir / name, type, true)) << name;
        return image;
    }

    orv::test::ScratchDir dir;
    FakeDocument doc;
};

// colorCount follows from the index as a power of two: 8 gives 256, 6 gives 64, 4 gives 16 and 1
// gives 2. The two rule calls come last so that they see the finished choices; fields a test sets
// on the result afterwards do not pass through them.
OptimizeSettings Indexed(int format, int paletteType, int colorCountIndex = 8) {
    OptimizeSettings s;
    s.formatIndex = format;
    s.indexMode = 1;
    s.paletteType = paletteType;
    s.colorCountIndex = colorCountIndex;
    s.colorCount = 1 << colorCountIndex;
    s.ApplyFormatRules();
    s.UpdateDerivedSettings();
    return s;
}

// Thirty saves, five palette kinds times six formats. Each file must be 8 bits deep and use only
// colours from the palette that the save handed back.
TEST_F(BatchSavePalette, EveryKindThroughEveryIndexedWriter) {
    CustomPalette custom;
    img::LogPalette web;
    {
        // kPaletteLoaded needs a loaded palette, so a 256-entry one is written to a file and read
        // into custom, the same way a palette file would arrive.
        auto p = img::CreateLogPaletteByCount(256);
        ASSERT_TRUE(p);
        ASSERT_EQ(WritePalFile(dir / "web.pal", *p), FileResult::Ok);
        ASSERT_EQ(LoadPalFileIntoCustom(dir / "web.pal", custom), FileResult::Ok);
    }
    // Indexed by the kFormat constants, so the order must follow their values; slot 0 is a
    // placeholder.
    const char* ext[] = {"", ".png", ".gif", ".bmp", ".tif", ".pcx", ".tga"};
    for (int kind : {kPaletteWindows, kPaletteWebSafe, kPaletteAdaptive, kPalettePerceptual, kPaletteLoaded}) {
        for (int format : {kFormatGif, kFormatPng, kFormatBmp, kFormatTiff, kFormatPcx, kFormatTga}) {
            // Loaded anew for each save, so a pass starts from the file's pixels whatever the
            // previous save did to its image.
            auto image = Load("plasma.bmp", kBmpType);
            OptimizeSettings s = Indexed(format, kind);
            std::filesystem::path out = dir / ("k" + std::to_string(kind) + ext[format]);
            img::LogPalette pal;
            ASSERT_EQ(SaveWithOptimizeSettings(*image, out, s, custom, pal), "") << out;
            const std::string facts = Identify(out, "%[type] %z %k");
            std::istringstream in(facts);
            std::string type;
            // Zero is what remains if the tool's answer cannot be parsed. An answer of "?" fills
            // only type, and the depth check then fails with the text shown.
            int depth = 0, colours = 0;
            in >> type >> depth >> colours;
            EXPECT_EQ(depth, 8) << out << ": " << facts;
            EXPECT_LE(colours, int(pal.palNumEntries)) << out << ": " << facts;
            // Guards against a save that collapses the plasma to a few colours, which would still
            // pass the palette check below.
            EXPECT_GT(colours, 8) << out << ": " << facts;
            // Every colour of the file is one of the save palette's.
            std::set<uint32_t> allowed;
            for (int i = 0; i < pal.palNumEntries; ++i) {
                const auto& e = pal.palPalEntry[size_t(i)];
                allowed.insert(uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue);
            }
            const std::string rgb = orv::test::DecodeRgb(out);
            // 64 x 48 pixels of 3 bytes are 9216 bytes. The exact size also keeps the i + 2 read
            // in the loop inside the string.
            ASSERT_EQ(rgb.size(), size_t(64 * 48 * 3)) << out;
            for (size_t i = 0; i < rgb.size(); i += 3) {
                // The cast to uint8_t must come before the widening: where char is signed, a byte
                // of 0xFF would otherwise become 0xFFFFFFFF and spill into the other channels.
                uint32_t c = uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[i + 1])) << 8 | uint8_t(rgb[i + 2]);
                ASSERT_TRUE(allowed.count(c)) << out << " has a colour outside the palette at byte " << i;
            }
        }
    }
}

// The picture has fewer colours than the 256 asked for, so nothing needs approximating: the
// palette stops at 40 entries and the decoded pixels must equal the source byte for byte.
TEST_F(BatchSavePalette, FortyColoursStayExactly) {
    auto image = Load("forty.bmp", kBmpType);
    img::LogPalette pal;
    ASSERT_EQ(BuildSavePalette(Indexed(kFormatGif, kPaletteAdaptive), *image, {}, pal), PaletteFailure::None);
    EXPECT_EQ(pal.palNumEntries, 40);
    const std::string original = orv::test::DecodeRgb(dir / "forty.bmp");
    for (int format : {kFormatGif, kFormatPng}) {
        for (int kind : {kPaletteAdaptive, kPalettePerceptual}) {
            // Both kinds write to the same name, so each file is checked before the next pass
            // replaces it.
            std::filesystem::path out = dir / (format == kFormatGif ? "forty.gif" : "forty.png");
            ASSERT_EQ(SaveWithOptimizeSettings(*image, out, Indexed(format, kind), {}, pal), "");
            EXPECT_EQ(orv::test::DecodeRgb(out), original) << out << " kind " << kind;
            EXPECT_EQ(Identify(out, "%k"), "40") << out;
        }
    }
}

TEST_F(BatchSavePalette, TheMatteIsTheTransparentColour) {
    auto image = Load("rgba.png", kPngType);
    ASSERT_TRUE(image->HasMask());
    for (int format : {kFormatGif, kFormatPng}) {
        OptimizeSettings s = Indexed(format, kPaletteAdaptive, 6);  // 64 colours
        s.transparency = 1;
        // The picture runs from red to blue and holds no pure green, so an entry of exactly (0,
        // 255, 0) can only come from the matte.
        s.matteColor = 0x00FF00;  // green
        img::LogPalette pal;
        std::filesystem::path out = dir / (format == kFormatGif ? "matte.gif" : "matte.png");
        ASSERT_EQ(SaveWithOptimizeSettings(*image, out, s, {}, pal), "");
        // The matte counts towards the 64 and does not come on top of them.
        ASSERT_LE(pal.palNumEntries, 64);
        int matteAt = -1;
        for (int i = 0; i < pal.palNumEntries; ++i)
            if (pal.palPalEntry[size_t(i)] == img::PaletteEntry{0, 255, 0, 0}) matteAt = i;
        ASSERT_GE(matteAt, 0) << "the matte is inside the counted palette";
        if (format == kFormatGif) {
            std::string info =
                orv::test::Run({"/usr/bin/gifsicle", "--info", "--color-info", out.string()}).value_or("");
            // The newline ends the number; without it an index of 6 would also match "transparent
            // 63".
            const std::string key = "transparent " + std::to_string(matteAt) + "\n";
            EXPECT_NE(info.find(key), std::string::npos) << info;
            EXPECT_NE(info.find(std::to_string(matteAt) + ": #00FF00"), std::string::npos) << info;
        } else {
            std::string info = orv::test::Run({"/usr/bin/pngcheck", "-v", out.string()}).value_or("");
            EXPECT_NE(info.find("PLTE"), std::string::npos) << info;
            EXPECT_NE(info.find("tRNS"), std::string::npos) << info;
            // A tRNS chunk lists alpha values from entry 0 upwards, so reaching the matte takes
            // matteAt + 1 of them. With the matte at 63 that is 64 entries.
            EXPECT_NE(info.find(std::to_string(matteAt + 1) + " transparency entries"), std::string::npos) << info;
            // The transparent entry is the matte's.
            EXPECT_EQ(Identify(out, "%[fx:p{0,31}.a==0 ? 1 : 0]"), "1") << info;
            // The text listing shows the stored colour even under zero alpha: 00FF00 for the
            // green, then 00 for the alpha.
            std::string txt = orv::test::Run({"/usr/bin/convert", out.string(), "-depth", "8", "txt:-"}).value_or("");
            EXPECT_NE(txt.find("#00FF0000"), std::string::npos) << "transparent pixels carry the matte";
        }
    }
}

// Both palettes are turned into sets of "#RRGGBB" strings, so entry order and repeated entries do
// not matter, only which colours occur.
TEST_F(BatchSavePalette, WebSafeIsTheNetscapeCube) {
    auto image = Load("plasma.bmp", kBmpType);
    img::LogPalette pal;
    ASSERT_EQ(BuildSavePalette(Indexed(kFormatPng, kPaletteWebSafe), *image, {}, pal), PaletteFailure::None);
    std::set<std::string> ours;
    // Exactly enough for '#', six hex digits and the terminating null.
    char hex[8];
    for (int i = 0; i < pal.palNumEntries; ++i) {
        const auto& e = pal.palPalEntry[size_t(i)];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", e.peRed, e.peGreen, e.peBlue);
        ours.insert(hex);
    }
    std::string txt =
        orv::test::Run({"/usr/bin/convert", "netscape:", "-unique-colors", "-depth", "8", "txt:-"}).value_or("");
    std::set<std::string> theirs;
    std::istringstream lines(txt);
    for (std::string line; std::getline(lines, line);) {
        // Skipping the two spaces leaves '#' and six digits, seven characters. The listing's
        // header starts with '#' without spaces before it, so it is passed over.
        size_t at = line.find("  #");  // "x,y: (r,g,b)  #RRGGBB  name"
        if (at != std::string::npos) theirs.insert(line.substr(at + 2, 7));
    }
    // Six levels in each of three channels make 216. Checking the size first shows that the tool
    // really answered, since two empty sets would compare equal.
    EXPECT_EQ(theirs.size(), 216u);
    EXPECT_EQ(ours, theirs);
}

// The calls build on one another: the first appends, the second finds its colour present, and the
// third meets a full palette.
TEST(BatchMatteColour, GoesAtTheCountOrIntoTheLastEntry) {
    img::LogPalette pal;
    pal.palNumEntries = 40;
    for (int i = 0; i < 40; ++i) pal.palPalEntry[size_t(i)] = {uint8_t(i), 0, 0, 0};
    // The count of 40 is below the limit of 256, so the matte goes to index 40 right after the
    // used entries, not to the end of the table at 255.
    AddMatteColorToPalette(nullptr, 0x00FF00, 256, pal);
    EXPECT_EQ(pal.palNumEntries, 41);
    EXPECT_EQ(pal.palPalEntry[40], (img::PaletteEntry{0, 255, 0, 0}));
    EXPECT_EQ(pal.palPalEntry[255], img::PaletteEntry{});
    AddMatteColorToPalette(nullptr, 0x00FF00, 256, pal);  // already there
    EXPECT_EQ(pal.palNumEntries, 41);
    // The limit now equals the count of 41, so there is no free slot and the green at index 40 is
    // overwritten.
    AddMatteColorToPalette(nullptr, kNoMatte, 41, pal);  // full: white replaces the last entry
    EXPECT_EQ(pal.palNumEntries, 41);
    EXPECT_EQ(pal.palPalEntry[40], (img::PaletteEntry{255, 255, 255, 0}));
}

TEST(BatchMatteColour, AOneColourMaskedPictureAskedForTwo) {
    img::CDibImage image;
    ASSERT_TRUE(image.Create(4, 4, 24));
    ASSERT_TRUE(image.FillColor(0x0000FF));
    uint32_t only = 0;
    // Read back from the picture so that the expected value is in the form the image itself
    // reports.
    ASSERT_TRUE(image.GetPixelColor(1, 1, only));
    image.CreateMask(255);
    // One pixel out of sixteen is masked out, which is enough to make the picture need a
    // transparent entry beside its single colour.
    image.SetMaskValue(0, 0, 0);
    // Index 1 means 1 << 1 = 2 colours: one for the picture and one left for the matte.
    OptimizeSettings s = Indexed(kFormatGif, kPaletteAdaptive, 1);
    s.matteColor = 0xFFFFFF;
    img::LogPalette pal;
    ASSERT_EQ(BuildSavePalette(s, image, {}, pal), PaletteFailure::None);
    ASSERT_EQ(pal.palNumEntries, 2);
    // A set, because the test does not care which of the two entries comes first.
    std::set<uint32_t> got;
    for (int i = 0; i < 2; ++i)
        got.insert(img::MakeRgb(pal.palPalEntry[size_t(i)].peRed, pal.palPalEntry[size_t(i)].peGreen,
                                pal.palPalEntry[size_t(i)].peBlue));
    EXPECT_EQ(got, (std::set<uint32_t>{only, 0xFFFFFF}));
}

TEST(BatchPalFile, CountsCompleteColoursAndClearsTheRest) {
    orv::test::ScratchDir dir;
    // A colour takes three bytes and an incomplete one at the end is dropped: 7 bytes give 2
    // colours with 1 byte over. 800 bytes hold 266 whole colours, but the count stops at 256. An
    // empty file loads as zero colours.
    struct Row {
        size_t bytes;
        int colours;
    } rows[] = {{0, 0}, {7, 2}, {10, 3}, {48, 16}, {800, 256}};
    for (const Row& r : rows) {
        std::string data;
        // Steps of 7 modulo 256 do not repeat within 256 bytes, so a read shifted by a byte or a
        // swapped channel shows up.
        for (size_t i = 0; i < r.bytes; ++i) data += char(i * 7 + 1);
        orv::test::WriteFile(dir / "p.pal", data);
        CustomPalette custom;
        img::LogPalette stale;
        // All 256 entries start out as 9s, so whatever the load fails to clear above the new count
        // is visible.
        stale.palNumEntries = 256;
        for (auto& e : stale.palPalEntry) e = {9, 9, 9, 9};
        custom.FromLogPalette(stale);
        ASSERT_EQ(LoadPalFileIntoCustom(dir / "p.pal", custom), FileResult::Ok) << r.bytes;
        img::LogPalette pal;
        ASSERT_TRUE(custom.ToLogPalette(pal));
        EXPECT_EQ(pal.palNumEntries, r.colours) << r.bytes;
        for (int i = 0; i < 256; ++i) {
            const auto& e = pal.palPalEntry[size_t(i)];
            if (i < r.colours)
                ASSERT_EQ(
                    e, (img::PaletteEntry{uint8_t(data[3 * i]), uint8_t(data[3 * i + 1]), uint8_t(data[3 * i + 2]), 0}))
                    << r.bytes << " entry " << i;
            else
                ASSERT_EQ(e, img::PaletteEntry{}) << r.bytes << " entry " << i;
        }
        EXPECT_EQ(custom.loadedPath, dir / "p.pal");
        // Written back, the file is the complete colours it held.
        ASSERT_EQ(WritePalFile(dir / "back.pal", pal), FileResult::Ok);
        // The 10-byte row comes back as 9 bytes and the 800-byte row as 768.
        EXPECT_EQ(orv::test::ReadFile(dir / "back.pal"), data.substr(0, size_t(std::min(r.colours, 256)) * 3));
    }
    // A 16-colour file saved as 256 colours gives its 16.
    OptimizeSettings s = Indexed(kFormatGif, kPaletteLoaded);
    CustomPalette custom;
    // The sixteen colours are all the same, so the count of 16 below also shows that equal entries
    // are not merged.
    orv::test::WriteFile(dir / "p.pal", std::string(48, '\x40'));
    ASSERT_EQ(LoadPalFileIntoCustom(dir / "p.pal", custom), FileResult::Ok);
    img::CDibImage image;
    ASSERT_TRUE(image.Create(2, 2, 24));
    img::LogPalette pal;
    ASSERT_EQ(BuildSavePalette(s, image, custom, pal), PaletteFailure::None);
    EXPECT_EQ(pal.palNumEntries, 16);
    ASSERT_EQ(BuildEditPalette(s, &image, custom, pal), PaletteFailure::None);
    EXPECT_EQ(pal.palNumEntries, 16);

    // Failures change nothing.
    const auto before = custom.block;
    EXPECT_EQ(LoadPalFileIntoCustom(dir / "missing.pal", custom), FileResult::CannotOpen);
    // A folder gets past the opening step and fails at the first read, hence a different result
    // from the missing file.
    EXPECT_EQ(LoadPalFileIntoCustom(dir.Path(), custom), FileResult::ReadError);
    EXPECT_EQ(custom.block, before);
    EXPECT_EQ(custom.loadedPath, dir / "p.pal");
    EXPECT_EQ(FileResultText(FileResult::ReadError), "Error during reading");
}

// Without a picture, kinds that are computed from one, and the load-file kind, answer with a beep.
// The fixed kinds need no picture and are cut to the colour count asked for, 16 for index 4.
TEST(BatchEditPalette, KindsThatCannotBeShownBeep) {
    CustomPalette none;
    img::LogPalette pal;
    for (int kind : {kPaletteAdaptive, kPalettePerceptual, kPaletteLoadFile})
        EXPECT_EQ(BuildEditPalette(Indexed(kFormatGif, kind), nullptr, none, pal), PaletteFailure::Beep) << kind;
    // The kind itself can be shown, but none holds no loaded palette, so the failure is a
    // different one.
    EXPECT_EQ(BuildEditPalette(Indexed(kFormatGif, kPaletteLoaded), nullptr, none, pal), PaletteFailure::CannotCreate);
    ASSERT_EQ(BuildEditPalette(Indexed(kFormatGif, kPaletteWebSafe, 4), nullptr, none, pal), PaletteFailure::None);
    EXPECT_EQ(pal.palNumEntries, 16);
    ASSERT_EQ(BuildEditPalette(Indexed(kFormatGif, kPaletteWindows, 8), nullptr, none, pal), PaletteFailure::None);
    EXPECT_EQ(pal.palNumEntries, 256);
}

}  // namespace
