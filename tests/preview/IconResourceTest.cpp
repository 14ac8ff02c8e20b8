// Icons and cursors made by icotool and ImageMagick at test time decode to what `icotool -x`
// extracts; icons we write list in `icotool -l`; group icons of program files equal what
// `wrestool -x --type=14` takes out; damaged files fail cleanly.
#include <gtest/gtest.h>

#include <sstream>

#include "common/ByteReader.h"
#include "platform/pe/PeResources.h"
#include "preview/IconResource.h"
#include "tests/platform/PeFixtures.h"

using namespace orv::preview;
using orv::test::CaptureOut;
using orv::test::RunOk;

namespace {

std::vector<uint8_t> IconBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
// Built from a list of four chars, so zero bytes are kept; a C string would end at the first one.
std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// Gives 0 when fewer than four bytes are left at that position, so a file shorter than expected
// fails a comparison and is not read past its end.
uint32_t LoadU32(const std::vector<uint8_t>& b, size_t at) { return at + 4 <= b.size() ? orv::LoadU32LE(&b[at]) : 0; }

bool HaveIconTools() {
    return orv::test::HaveTool("/usr/bin/icotool") && orv::test::HaveTool("/usr/bin/convert") &&
           orv::test::HaveTool("/usr/bin/identify");
}

// A PNG's pixels as RGBA through ImageMagick.
RgbaImage RgbaOfPng(const std::filesystem::path& png) {
    RgbaImage out;
    // The raw RGBA stream fetched next carries no size of its own, so the size has to come from
    // identify.
    std::istringstream size(CaptureOut({"/usr/bin/identify", "-format", "%w %h", png.string()}));
    size >> out.width >> out.height;
    const std::string px = CaptureOut({"/usr/bin/convert", png.string(), "-depth", "8", "rgba:-"});
    out.pixels.assign(px.begin(), px.end());
    return out;
}

// Same size, same alpha everywhere, same colour wherever a pixel is not fully transparent.
::testing::AssertionResult SamePicture(const RgbaImage& a, const RgbaImage& b) {
    // The equal pixel counts checked here are what allow b to be indexed with a's positions below.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return ::testing::AssertionFailure() << a.width << "x" << a.height << " vs " << b.width << "x" << b.height;
    for (size_t i = 0; i < a.pixels.size(); i += 4) {
        const bool alphaDiffers = a.pixels[i + 3] != b.pixels[i + 3];
        // The range ends before the alpha byte, so it compares three colour bytes. Where alpha is
        // 0 the colour is invisible and decoders may differ: (255,0,0,0) equals (0,0,0,0).
        const bool colourDiffers = a.pixels[i + 3] != 0 && !std::equal(&a.pixels[i], &a.pixels[i + 3], &b.pixels[i]);
        if (alphaDiffers || colourDiffers) return ::testing::AssertionFailure() << "pixel " << i / 4 << " differs";
    }
    return ::testing::AssertionSuccess();
}

class IconFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveIconTools()) ORV_SKIP_MISSING() << "icoutils or ImageMagick missing";
    }
    // Runs in the scratch directory, so bare file names in the arguments land there. The list is
    // taken by value because the program's path is put in front of it.
    void Magick(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/convert");
        RunOk(args, dir_.Path());
    }
    // Every image of the file equals the PNG icotool extracts for it.
    void ExpectEqualsIcotool(const std::string& file, uint16_t type = 1) {
        // One folder for each checked file, so a test that checks several does not mix their
        // pictures.
        const std::filesystem::path out = dir_ / (file + ".x");
        std::filesystem::create_directory(out);
        RunOk({"/usr/bin/icotool", "-x", "-o", out.string(), (dir_ / file).string()});
        // type is the kind the file's directory must state: 1 for icons, 2 for cursors.
        std::optional<IconResource> icon = ReadIconFromIcoFile(dir_ / file, type);
        ASSERT_TRUE(icon) << file;
        std::vector<std::filesystem::path> pngs;
        for (const auto& e : std::filesystem::directory_iterator(out)) pngs.push_back(e.path());
        // Directory iteration has no fixed order, and the pictures are matched to images by
        // position. The sort is by text, which would put index 10 before 2; the files made here
        // hold at most five images.
        std::sort(pngs.begin(), pngs.end());  // name_<index>_<w>x<h>x<bits>.png
        ASSERT_EQ(pngs.size(), icon->images.size()) << file;
        for (size_t i = 0; i < pngs.size(); ++i) {
            std::optional<RgbaImage> ours = DecodeIconImage(icon->images[i]);
            ASSERT_TRUE(ours) << file << " image " << i;
            EXPECT_TRUE(SamePicture(*ours, RgbaOfPng(pngs[i]))) << file << " image " << i;
        }
    }
    orv::test::ScratchDir dir_;
};

TEST_F(IconFiles, EveryDepthDecodesLikeIcotool) {
    // Pictures whose colours make icotool choose each depth, with hard transparent parts (AND mask).
    Magick({"-size", "32x32", "xc:none", "+antialias", "-fill", "black", "-draw", "circle 16,16 16,4", "d1.png"});
    // Red, blue and the transparent rest are too many for 1 bit and few enough for a 16-colour
    // palette.
    Magick({"-size", "32x32", "xc:none", "+antialias", "-fill", "red", "-draw", "circle 16,16 16,4", "-fill", "blue",
            "-draw", "rectangle 0,0 8,8", "d4.png"});
    // Cuts the top left 8x8 pixels out of a picture: a white mask with a black square becomes the
    // alpha channel. At 40 pixels wide the AND mask needs 5 bytes a row, which the format pads to
    // 8, so wrong row padding shows up.
    const char* corner[] = {"(",      "-size", "40x40",    "xc:white",          "+antialias",
                            "-fill",  "black", "-draw",    "rectangle 0,0 7,7", ")",
                            "-alpha", "off",   "-compose", "copy_opacity",      "-composite"};
    // 100 colours are more than a 4-bit palette holds and fit an 8-bit one.
    std::vector<std::string> d8 = {"-size", "40x40", "gradient:red-blue", "-colors", "100", "+dither"};
    d8.insert(d8.end(), std::begin(corner), std::end(corner));
    d8.push_back("d8.png");
    Magick(d8);
    // Turning the gradient blends its colours into more than a palette of 256 holds. The extent
    // brings the enlarged picture back to 40x40, the size of the mask.
    std::vector<std::string> d24 = {"-size",    "40x40",  "gradient:red-blue", "-rotate", "30",
                                    "-gravity", "center", "-extent",           "40x40"};
    d24.insert(d24.end(), std::begin(corner), std::end(corner));
    d24.push_back("d24.png");
    Magick(d24);
    // Alpha rises from 0 at the left edge to 47/48 at the right. Such partial transparency cannot
    // be stored in a one-bit mask and needs 32 bits.
    Magick(
        {"-size", "48x48", "gradient:red-blue", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel", "d32.png"});
    RunOk({"/usr/bin/icotool", "-c", "-o", "depths.ico", "d1.png", "d4.png", "d8.png", "d24.png", "d32.png"},
          dir_.Path());
    const std::string listing = CaptureOut({"/usr/bin/icotool", "-l", (dir_ / "depths.ico").string()});
    // Proves that icotool really chose the five depths; otherwise the comparison below might cover
    // fewer. The space after the number keeps "=1" from matching "=16".
    for (const char* depth : {"=1 ", "=4 ", "=8 ", "=24 ", "=32 "})
        ASSERT_NE(listing.find(std::string("--bit-depth") + depth), std::string::npos) << listing;
    ExpectEqualsIcotool("depths.ico");
}

TEST_F(IconFiles, MultiSizeIconWithPngEntriesDecodesAndRoundTrips) {
    Magick({"-size", "256x256", "gradient:red-blue", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel",
            "-define", "icon:auto-resize=256,48,32,16", "multi.ico"});
    ExpectEqualsIcotool("multi.ico");
    std::optional<IconResource> icon = ReadIconFromIcoFile(dir_ / "multi.ico");
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->images.size(), 4u);
    EXPECT_TRUE(icon->images[0].png) << "ImageMagick stores the 256-pixel image as PNG";
    // The directory has one byte for the width and stores 256 as 0, so the reader has to turn it
    // back.
    EXPECT_EQ(icon->images[0].width, 256);

    // What we write lists the same in icotool, starts its first image after the directory, keeps
    // the PNG's IHDR intact and zeroes only a DIB's biSizeImage.
    ASSERT_TRUE(WriteIconToIcoFile(*icon, dir_ / "copy.ico"));
    // icotool's listing covers sizes and depths, so equal listings mean the directory was written
    // back the same.
    EXPECT_EQ(CaptureOut({"/usr/bin/icotool", "-l", (dir_ / "copy.ico").string()}),
              CaptureOut({"/usr/bin/icotool", "-l", (dir_ / "multi.ico").string()}));
    const std::string written = orv::test::ReadFile(dir_ / "copy.ico");
    EXPECT_EQ(IconImageOffset(*icon, 0), 6u + 16u * 4u);
    const std::vector<uint8_t> b = IconBytes(written);
    // The directory has a 6-byte header and 16-byte entries with the image offset at byte 12.
    // Entry 0 therefore has it at 18, and four entries end at 6 + 64 = 70.
    const uint32_t firstOffset = LoadU32(b, 6 + 12);
    EXPECT_EQ(firstOffset, 6u + 16u * 4u);
    EXPECT_TRUE(std::equal(icon->images[0].bytes.begin(), icon->images[0].bytes.end(), b.begin() + firstOffset));
    // Entry 1 keeps its offset at 6 + 16 + 12 = 34. Its image is a DIB, whose biSizeImage is 20
    // bytes into the header.
    const uint32_t second = LoadU32(b, 6 + 16 + 12);
    EXPECT_EQ(LoadU32(b, second + 20), 0u);
    // Equal listings say nothing about pixels, so the copy is decoded and compared too.
    ExpectEqualsIcotool("copy.ico");
}

TEST_F(IconFiles, CursorsKeepTheirHotSpotAndAnySize) {
    Magick({"-size", "32x32", "xc:none", "+antialias", "-fill", "red", "-draw", "circle 16,16 16,4", "c32.png"});
    Magick(
        {"-size", "256x256", "xc:none", "+antialias", "-fill", "blue", "-draw", "circle 128,128 128,10", "c256.png"});
    // Different X and Y values, so that swapped coordinates are noticed.
    RunOk({"/usr/bin/icotool", "-c", "--cursor", "-X", "3", "-Y", "5", "-o", "small.cur", "c32.png"}, dir_.Path());
    RunOk({"/usr/bin/icotool", "-c", "--cursor", "-X", "200", "-Y", "7", "-o", "big.cur", "c256.png"}, dir_.Path());
    for (const auto& [file, hx, hy, size] : {std::tuple{"small.cur", 3, 5, 32}, std::tuple{"big.cur", 200, 7, 256}}) {
        std::optional<CursorPicture> cur = ReadCursorBytes(IconBytes(orv::test::ReadFile(dir_ / file)));
        ASSERT_TRUE(cur) << file;
        EXPECT_EQ(cur->hotX, hx);
        EXPECT_EQ(cur->hotY, hy);
        // A DIB in a cursor states twice its height, for colour rows and mask rows; the picture
        // must come out with the single height.
        EXPECT_EQ(cur->image.height, size) << "rows past 32 are kept";
        // Passes 2, since the reader refuses a file whose kind is not the one asked for.
        ExpectEqualsIcotool(file, 2);
    }
    // An icon is no cursor, and a cursor no icon.
    EXPECT_FALSE(ReadIconFromIcoFile(dir_ / "small.cur", 1));
}

// An animated cursor: RIFF "ACON" with a header, an optional step order and the frames.
std::string MakeAni(const std::vector<std::string>& frames, const std::vector<uint32_t>& seq, uint32_t headerFrames) {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // The id is followed by the body's length and the body. An odd body gets a padding byte that
    // the length does not count, so a reader must step over it to find the next chunk.
    auto chunk = [&](const char* id, const std::string& body) {
        std::string c = std::string(id, 4) + u32(uint32_t(body.size())) + body;
        if (body.size() & 1) c += '\0';
        return c;
    };
    // Nine 32-bit values, 36 bytes, which is also the first value. The step count is the length of
    // the order list, or the number of frames when there is no list.
    std::string anih = u32(36) + u32(headerFrames) + u32(uint32_t(seq.empty() ? frames.size() : seq.size())) + u32(0) +
                       u32(0) + u32(0) + u32(0) + u32(6) + u32(1);
    std::string body = "ACON" + chunk("anih", anih);
    if (!seq.empty()) {
        std::string s;
        for (uint32_t v : seq) s += u32(v);
        body += chunk("seq ", s);
    }
    // A LIST chunk's body starts with its own four-letter kind, followed by the frames as nested
    // chunks.
    std::string list = "fram";
    for (const std::string& f : frames) list += chunk("icon", f);
    body += chunk("LIST", list);
    // The outer length counts "ACON" and what follows it, but not the first 8 bytes.
    return "RIFF" + u32(uint32_t(body.size())) + body;
}

TEST_F(IconFiles, AnimatedCursorsStepThroughTheirFramesAndWrap) {
    std::vector<std::string> frames;
    // Plain colours tell the frames apart: only the red one has 255 in its red channel.
    for (const char* colour : {"red", "lime", "blue"}) {
        const std::string png = std::string(colour) + ".png", cur = std::string(colour) + ".cur";
        Magick({"-size", "32x32", std::string("xc:") + colour, png});
        RunOk({"/usr/bin/icotool", "-c", "--cursor", "-X", "1", "-Y", "1", "-o", cur, png}, dir_.Path());
        frames.push_back(orv::test::ReadFile(dir_ / cur));
    }
    std::optional<AnimatedCursor> ani = ReadAnimatedCursorBytes(IconBytes(MakeAni(frames, {2, 0, 1}, 3)));
    ASSERT_TRUE(ani);
    // Counts the stored frames, not the steps; the order is applied when a step is looked up.
    ASSERT_EQ(ani->frames.size(), 3u);
    // Steps 0..5 show frames 2, 0, 1, 2, 0, 1: the order of "seq ", wrapping after the last.
    const uint8_t expectedRed[] = {0, 255, 0, 0, 255, 0};  // red channel of frames blue, red, lime
    for (uint64_t step = 0; step < 6; ++step) {
        // Step 3 is past the three entries of the order and wraps to entry 0, which is frame 2,
        // the blue one.
        const RgbaImage& f = AnimatedCursorFrame(*ani, step);
        EXPECT_EQ(f.pixels[0], expectedRed[step]) << "step " << step;
    }
    // Without a "seq " chunk the cursor must still be read.
    ASSERT_TRUE(ReadAnimatedCursorBytes(IconBytes(MakeAni(frames, {}, 3))));

    // Step 7 names a frame when only 3 exist. The cut at 200 bytes falls inside the first frame,
    // whose colour and mask rows alone take at least 256 bytes, so its chunk length points past
    // the end.
    struct Bad {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"no frames", MakeAni({}, {}, 0)},
        {"a step past the frames", MakeAni(frames, {0, 7}, 3)},
        {"chunk size past the file", MakeAni(frames, {}, 3).substr(0, 200)},
        {"a frame that is no icon", MakeAni({"garbage!"}, {}, 1)},
        {"RIFF of another kind", "RIFF\x04\0\0\0WAVE"},
    };
    for (const Bad& b : bad) EXPECT_FALSE(ReadAnimatedCursorBytes(IconBytes(b.bytes))) << b.name;
}

TEST_F(IconFiles, DamagedIconsFailCleanly) {
    Magick({"-size", "16x16", "xc:red", "r.png"});
    Magick({"-size", "32x32", "xc:blue", "b.png"});
    RunOk({"/usr/bin/icotool", "-c", "-o", "dib.ico", "r.png"}, dir_.Path());
    // The -r option stores the PNG as it is, which gives the truncated-PNG row an entry to cut.
    RunOk({"/usr/bin/icotool", "-c", "-r", "b.png", "-o", "png.ico"}, dir_.Path());
    const std::string dib = orv::test::ReadFile(dir_ / "dib.ico"), png = orv::test::ReadFile(dir_ / "png.ico");
    // Overwrites as many bytes as it is given, so the file's length and the other offsets stay as
    // they were. The string is taken by value, so the good file is not changed.
    auto with = [](std::string s, size_t at, std::string bytes) { return s.replace(at, bytes.size(), bytes); };
    // 18 is 6 + 12, the offset field of the first entry.
    const size_t img = LoadU32(IconBytes(dib), 18);  // the DIB header's offset
    struct Row {
        const char* name;
        std::string bytes;
        // Tells where the damage is found. True means the directory is accepted and decoding the
        // image fails. The cut PNG has its entry's size lowered by the same 40 bytes for that
        // reason; the cut mask keeps its old size, so the directory itself is refused.
        bool directoryReads;
    } rows[] = {
        {"count 0", with(dib, 4, std::string("\0\0", 2)), false},
        {"count 65535", with(dib, 4, "\xff\xff"), false},
        {"reserved not 0", with(dib, 0, "\x01"), false},
        {"offset past the end", with(dib, 18, "\xff\xff\x00\x00"), false},
        {"header size 0", with(dib, img, std::string("\0\0\0\0", 4)), true},
        {"header size huge", with(dib, img, "\xff\xff\xff\x7f"), true},
        {"bit count 0", with(dib, img + 14, std::string("\0\0", 2)), true},
        {"bit count 3", with(dib, img + 14, std::string("\3\0", 2)), true},
        {"bit count 64", with(dib, img + 14, std::string("\x40\0", 2)), true},
        {"width huge", with(dib, img + 4, "\xff\xff\xff\x7f"), true},
        {"mask cut off", dib.substr(0, dib.size() - 20), false},
        {"truncated PNG entry", with(png.substr(0, png.size() - 40), 14, Le32(LoadU32(IconBytes(png), 14) - 40)), true},
    };
    for (const Row& r : rows) {
        std::optional<IconResource> icon = ReadIconFromIcoBytes(IconBytes(r.bytes));
        EXPECT_EQ(icon.has_value(), r.directoryReads) << r.name;
        if (icon) {
            EXPECT_FALSE(DecodeIconImage(icon->images[0])) << r.name;
        }
    }
    // Beside a good image, one whose header claims sides whose product passes 2^31 ranks as the
    // largest (and fails as it is damaged); the good one alone is the largest when the damaged
    // one claims a negative width.
    RunOk({"/usr/bin/icotool", "-c", "-o", "two.ico", "r.png", "b.png"}, dir_.Path());
    const std::string two = orv::test::ReadFile(dir_ / "two.ico");
    const size_t second = LoadU32(IconBytes(two), 6 + 16 + 12);
    // Heights are given doubled, as a DIB states them. 65,536 x 65,536 is 2^32, which is 0 in 32
    // bits, so an area kept in 32 bits would rank that image last. 0x80000000 is negative as a
    // signed width.
    struct Claim {
        const char* name;
        std::string width, height;
        bool shown;
    } claims[] = {
        {"65,536 x 65,536", Le32(65536), Le32(2 * 65536), false},
        {"2^31 - 1 x 16", Le32(0x7FFFFFFF), Le32(32), false},
        {"-2^31 x 32", Le32(0x80000000), Le32(64), true},
    };
    for (const Claim& c : claims) {
        std::optional<IconResource> icon =
            ReadIconFromIcoBytes(IconBytes(with(with(two, second + 4, c.width), second + 8, c.height)));
        ASSERT_TRUE(icon) << c.name;
        ASSERT_EQ(icon->images.size(), 2u) << c.name;
        // The image is chosen by its claimed size and only then decoded. When that fails there is
        // no fallback to the smaller good image, so the first two claims show nothing.
        std::optional<RgbaImage> shown = LargestIconPicture(*icon);
        EXPECT_EQ(shown.has_value(), c.shown) << c.name;
        // 16 is the side of the undamaged image.
        if (shown) EXPECT_EQ(shown->width, 16) << c.name;
    }
}

TEST_F(IconFiles, GroupIconsOfProgramFilesEqualWrestool) {
    if (!orv::test::HavePeTools() || !orv::test::HaveTool("/usr/bin/wrestool"))
        ORV_SKIP_MISSING() << "mingw-w64 or wrestool";
    Magick({"-size", "48x48", "gradient:red-blue", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel",
            "-define", "icon:auto-resize=48,32,16", "app.ico"});
    // 32-bit and 64-bit program files have headers of different sizes, so finding the resources is
    // checked for both.
    for (bool is64 : {false, true}) {
        const std::filesystem::path dll =
            orv::test::MakePe(dir_.Path(), is64 ? "p64" : "p32", "5 ICON \"app.ico\"\n", is64);
        const std::string file = orv::test::ReadFile(dll);
        const std::vector<uint8_t> b = IconBytes(file);
        std::optional<plat::pe::PeResources> pe = plat::pe::PeResources::Parse(b);
        ASSERT_TRUE(pe);
        std::optional<IconResource> icon = ReadIconGroup(*pe, plat::pe::ResId::Number(5));
        ASSERT_TRUE(icon);
        // Type 14 is the group icon; wrestool joins the group and its images into an .ico, as our
        // writer does for ours.ico.
        const std::string theirs = CaptureOut({"/usr/bin/wrestool", "-x", "--type=14", dll.string()});
        ASSERT_FALSE(theirs.empty());
        orv::test::WriteFile(dir_ / "theirs.ico", theirs);
        ASSERT_TRUE(WriteIconToIcoFile(*icon, dir_ / "ours.ico"));
        EXPECT_EQ(CaptureOut({"/usr/bin/icotool", "-l", (dir_ / "ours.ico").string()}),
                  CaptureOut({"/usr/bin/icotool", "-l", (dir_ / "theirs.ico").string()}));
        // Both files go through our own reader, so a difference in the pictures comes from what
        // was taken out of the program file.
        std::optional<IconResource> a = ReadIconFromIcoFile(dir_ / "ours.ico"),
                                    t = ReadIconFromIcoFile(dir_ / "theirs.ico");
        ASSERT_TRUE(a && t);
        for (size_t i = 0; i < a->images.size(); ++i)
            EXPECT_TRUE(SamePicture(*DecodeIconImage(a->images[i]), *DecodeIconImage(t->images[i])));
        // The resource script defines only number 5, so asking for 6 must find nothing.
        EXPECT_FALSE(ReadIconGroup(*pe, plat::pe::ResId::Number(6)));
    }
}

// A DIB icon image `side` pixels square at 32 bits, all transparent black.
std::string DibIcon(uint32_t side) {
    std::string out = Le32(40) + Le32(side) + Le32(side * 2) + std::string{1, 0, 32, 0};
    // The header, four bytes a pixel, then mask rows padded to 4 bytes. For side 32 that is 40 +
    // 4096 + 128 = 4264 bytes; for side 48 a mask row takes 8. The resize also fills the rest of
    // the header with zeros.
    out.resize(40 + size_t(side) * side * 4 + size_t((side + 31) / 32 * 4) * side, '\0');
    return out;
}

// The same with a bit count no decoder knows.
std::string SevenBitIcon() {
    std::string out = DibIcon(32);
    // Byte 14 of the header is the low byte of the bit count; sizes and offsets stay those of a
    // 32-bit image.
    out[14] = 7;
    return out;
}

TEST(ProgramIcons, GroupsNamingMoreBytesThanTheFileHoldsReadAsDamaged) {
    using orv::test::IconGroupDirectory;
    using orv::test::PeResourceSpec;
    const std::vector<uint16_t> allOne(65535, 1);
    // 6 bytes of header and 65535 entries of 14 bytes each.
    const std::string everyEntryOne = IconGroupDirectory(allOne);  // 917,496 bytes
    // The bytes a group names, repeats included, are held against the file's size. Three times the
    // 4264-byte image is 12,792 bytes: it fits beside 65,536 bytes of other data and not without
    // them. At side 400 an image takes 660,840 bytes, so two are already more than the file.
    struct Row {
        const char* name;
        std::vector<PeResourceSpec> resources;
        int images;  // read from group 1; -1 damaged
        // 0 means nothing can be printed. The 7-bit image reads as one image and still has 0 here,
        // because it fails only when decoded.
        int printedSide;
    };
    const Row rows[] = {
        {"two images, the larger prints",
         {{3, 1, DibIcon(16)}, {3, 2, DibIcon(48)}, {14, 1, IconGroupDirectory({1, 2})}},
         2,
         48},
        // The images together still fit the file (it holds other data too).
        {"three entries naming one image",
         {{10, 1, std::string(65536, 'x')}, {3, 1, DibIcon(32)}, {14, 1, IconGroupDirectory({1, 1, 1})}},
         3,
         32},
        {"three entries naming one image, more than the file holds",
         {{3, 1, DibIcon(32)}, {14, 1, IconGroupDirectory({1, 1, 1})}},
         -1,
         0},
        {"65535 entries naming one 4 KB image", {{3, 1, DibIcon(32)}, {14, 1, everyEntryOne}}, -1, 0},
        {"two entries naming an image of more than half the file",
         {{3, 1, DibIcon(400)}, {14, 1, IconGroupDirectory({1, 1})}},
         -1,
         0},
        // 65535 times the 917 KB the image is: 60 GB asked for.
        {"65535 entries naming an image as large as the file", {{3, 1, everyEntryOne}, {14, 1, everyEntryOne}}, -1, 0},
        {"an entry naming no image", {{3, 1, DibIcon(32)}, {14, 1, IconGroupDirectory({1, 9})}}, -1, 0},
        {"an image of 7 bits a pixel", {{3, 1, SevenBitIcon()}, {14, 1, IconGroupDirectory({1})}}, 1, 0},
    };
    orv::test::ScratchDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = orv::test::BuildResourcePe(row.resources);
        const std::vector<uint8_t> b = IconBytes(file);
        std::optional<plat::pe::PeResources> pe = plat::pe::PeResources::Parse(b);
        ASSERT_TRUE(pe);
        std::optional<IconResource> icon = ReadIconGroup(*pe, plat::pe::ResId::Number(1));
        // A group with one bad entry is refused as a whole and does not return the images that
        // could be read.
        ASSERT_EQ(icon.has_value(), row.images >= 0);
        if (icon) EXPECT_EQ(int(icon->images.size()), row.images);
        // What File > Print Files prints of the program file; an icon that cannot be read is
        // damaged (and said so there).
        orv::test::WriteFile(dir / "p.dll", file);
        // Starts false, so a true seen below was set by the call.
        bool damaged = false;
        std::optional<RgbaImage> printed = ProgramIconPictureOfFile(dir / "p.dll", &damaged);
        ASSERT_EQ(printed.has_value(), row.printedSide > 0);
        if (printed) EXPECT_EQ(printed->width, row.printedSide);
        // Holds because each row's file has an icon group: no picture then means a damaged one.
        EXPECT_EQ(damaged, !printed);
    }
    // A program without an icon, and a file that is no program, are not damaged icons.
    orv::test::WriteFile(dir / "plain.dll", orv::test::BuildResourcePe({{10, 1, "data"}}));
    orv::test::WriteFile(dir / "text.dll", "no program\n");
    for (const char* name : {"plain.dll", "text.dll"}) {
        // Starts true this time, so the call has to clear the flag itself when there is no icon to
        // be damaged.
        bool damaged = true;
        EXPECT_FALSE(ProgramIconPictureOfFile(dir / name, &damaged)) << name;
        EXPECT_FALSE(damaged) << name;
    }
}

TEST(IconLayout, ImagesSitSideBySideAndWrapBelowTheTallest) {
    // 16, 32 and 48 pixels in a wide window: x = 0, 21, 58 on one row.
    std::vector<PlacedImage> row = LayoutIconImages({{16, 16}, {32, 32}, {48, 48}}, 800);
    ASSERT_EQ(row.size(), 3u);
    // The second image starts after the first and a gap of 5: 16 + 5 = 21. The third follows at 21
    // + 32 + 5 = 58.
    EXPECT_EQ(row[1].x, 21);
    EXPECT_EQ(row[2].x, 58);
    EXPECT_EQ(row[2].y, 0);
    // In a 300-pixel window a 256-pixel image wraps: x back to 0, below the row's tallest.
    std::vector<PlacedImage> wrapped = LayoutIconImages({{48, 48}, {256, 256}, {32, 32}, {16, 16}}, 300);
    // After the 48-pixel image the next free x is 53, and 53 + 256 = 309 is past 300.
    EXPECT_EQ(wrapped[1].x, 0);
    EXPECT_EQ(wrapped[1].y, 128) << "at least 128 pixels down";
    // 256 + 5 = 261, and 261 + 32 = 293 still fits in 300.
    EXPECT_EQ(wrapped[2].x, 261) << "the next image fits beside it";
    EXPECT_EQ(wrapped[2].y, 128);
    // The next free x is 293 + 5 = 298, and 298 + 16 = 314 does not fit, so a third row starts.
    EXPECT_EQ(wrapped[3].x, 0);
    EXPECT_EQ(wrapped[3].y, 128 + 261) << "below the 256-pixel image, 5 pixels apart";
}

}  // namespace
