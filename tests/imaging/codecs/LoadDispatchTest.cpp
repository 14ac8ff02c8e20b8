// The load dispatcher: the retry by signature, the GIF transparency hand-over, page chains, the
// small readers (JPEG 2000, WBMP, Photo CD), broken files for every code, loads on many threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "common/ByteWriter.h"
#include "imaging/DibImage.h"
#include "imaging/KernelFilters.h"
#include "imaging/LoadDispatch.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

using img::CDibImage;

// A reader table whose JPEG and GIF entries are fakes that say which code ran.
struct FakeReaders {
    img::ImageReaderTable table = img::DefaultImageReaders();
    std::vector<uint16_t> calls;
    FakeReaders() {
        for (auto& e : table.entries) {
            if (e.code == img::kTypeJpeg)
                e.read = [this](img::ImageLoadJob& job) {
                    calls.push_back(img::kTypeJpeg);
                    if (ReadFile(job.path).rfind("\xFF\xD8\xFF", 0) == 0) job.dib = MakeTestDib(24, 3, 2);
                };
            if (e.code == img::kTypeGif) e.read = [this](img::ImageLoadJob&) { calls.push_back(img::kTypeGif); };
        }
    }
};

TEST(LoadDispatchTest, RetriesOnceByTheFileSignature) {
    ScratchDir dir;
    FakeReaders readers;
    img::ImageLoadContext context;
    context.readers = &readers.table;
    // A JPEG named ".gif": the GIF reader gives nothing, the sniffer says JPEG, the retry loads.
    auto jpeg = dir / "photo.gif";
    WriteFile(jpeg, std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, 'x'));
    FakeImageDocument doc;
    CDibImage image;
    image.owner = &doc;
    ASSERT_TRUE(image.LoadFile(jpeg, img::kTypeGif, true, &context));
    EXPECT_EQ(readers.calls, (std::vector<uint16_t>{img::kTypeGif, img::kTypeJpeg}));
    EXPECT_EQ(doc.values.fileTypeCode, img::kTypeJpeg);
    EXPECT_EQ(image.GetWidth(), 3);
    // The same under the BMP code: the BMP reader refuses it, then the retry.
    readers.calls.clear();
    CDibImage second;
    ASSERT_TRUE(second.LoadFile(jpeg, img::kTypeBmp, true, &context));
    EXPECT_EQ(readers.calls, std::vector<uint16_t>{img::kTypeJpeg});
    // A PNG given the GIF code: the GIF reader gives nothing, the PNG reader reads it.
    auto png = dir / "picture.gif";
    ASSERT_TRUE(Magick({"-size", "4x4", "xc:red", "PNG24:" + png.string()}));
    uint16_t code = 0;
    ASSERT_TRUE(img::SniffImageSignature(png, code));
    EXPECT_EQ(code, img::kTypePng);
    readers.calls.clear();
    CDibImage third;
    third.owner = &doc;
    EXPECT_TRUE(third.LoadFile(png, img::kTypeGif, true, &context));
    EXPECT_EQ(readers.calls, std::vector<uint16_t>{img::kTypeGif});
    EXPECT_EQ(doc.values.fileTypeCode, img::kTypePng);
    // Two bytes are never recognised.
    WriteFile(dir / "two", "\xFF\xD8");
    EXPECT_FALSE(img::SniffImageSignature(dir / "two", code));
    WriteFile(dir / "gif", "GIF");
    EXPECT_FALSE(img::SniffImageSignature(dir / "gif", code));  // the GIF reader's own test: 6 bytes
    WriteFile(dir / "gif", "GIF89a");
    ASSERT_TRUE(img::SniffImageSignature(dir / "gif", code));
    EXPECT_EQ(code, img::kTypeGif);
}

TEST(LoadDispatchTest, GifTransparencyBecomesAMaskAndPagesAreTakenOver) {
    ScratchDir dir;
    WriteFile(dir / "a.gif", "GIF89a");
    img::ImageReaderTable table = img::DefaultImageReaders();
    CDibImage* page2 = nullptr;
    for (auto& e : table.entries) {
        if (e.code == img::kTypeGif)
            e.read = [](img::ImageLoadJob& job) {
                img::GifReadExtras x;
                x.comment = "hello";
                x.transparent = true;
                x.transparentIndex = 2;
                x.transparentColor = int32_t(img::MakeRgb(1, 2, 3));
                img::FinishGifLoad(job, MakeTestDib(8, 6, 5, 11), x);
            };
    }
    // A multi-page reader in the TIFF reader's place: the first page with a second one chained.
    std::erase_if(table.entries, [](const img::ImageReaderEntry& e) { return e.code == img::kTypeTiff; });
    table.entries.push_back({img::kTypeTiff, [&page2](img::ImageLoadJob& job) {
                                 job.image = std::make_unique<CDibImage>();
                                 job.image->Attach(MakeTestDib(24, 4, 4));
                                 auto second = std::make_unique<CDibImage>();
                                 second->Attach(MakeTestDib(24, 4, 4, 2));
                                 page2 = second.get();
                                 job.image->SetNextPages(std::move(second));
                             }});
    img::ImageLoadContext context;
    context.readers = &table;
    FakeImageDocument doc;
    CDibImage image;
    image.owner = &doc;
    ASSERT_TRUE(image.LoadFile(dir / "a.gif", img::kTypeGif, true, &context));
    ASSERT_TRUE(image.HasMask());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            uint32_t v = 0;
            image.GetPixel(x, y, v);
            EXPECT_EQ(image.GetMaskValue(x, y), v == 2 ? 0 : 255);
        }
    EXPECT_EQ(doc.values.transparent, 1);
    EXPECT_EQ(doc.values.transparentColor, int32_t(img::MakeRgb(1, 2, 3)));
    ASSERT_NE(doc.values.FindTag("comment"), nullptr);
    EXPECT_EQ(doc.values.FindTag("comment")->data.size(), 6u);

    CDibImage paged;
    ASSERT_TRUE(paged.LoadFile(dir / "a.gif", img::kTypeTiff, false, &context));
    ASSERT_NE(page2, nullptr);
    ASSERT_EQ(paged.NextPage(), page2);
    EXPECT_EQ(page2->PrevPage(), &paged);
}

TEST(LoadDispatchTest, Jpeg2000WbmpAndPhotoCdReaders) {
    if (!HaveTool("/usr/bin/convert") || !HaveTool("/usr/bin/opj_compress"))
        ORV_SKIP_MISSING() << "needs ImageMagick and OpenJPEG tools";
    ScratchDir dir;
    auto ppm = dir / "src.ppm";
    WriteTestPpm(ppm, 37, 23);
    std::string expected = DecodeRgb(ppm);
    // Lossless JPEG 2000 in both containers, and a grey one.
    for (const char* name : {"a.jp2", "a.j2k"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(
            orv::test::Run({"/usr/bin/opj_compress", "-i", ppm.string(), "-o", (dir / name).string(), "-n", "3"}));
        CDibImage image;
        ASSERT_TRUE(image.LoadFile(dir / name, img::kTypeJpeg2000, true));
        EXPECT_TRUE(PictureRgb(image) == expected);
    }
    auto pgm = dir / "grey.pgm";
    ASSERT_TRUE(Magick({ppm.string(), "-colorspace", "gray", "pgm:" + pgm.string()}));
    ASSERT_TRUE(
        orv::test::Run({"/usr/bin/opj_compress", "-i", pgm.string(), "-o", (dir / "g.jp2").string(), "-n", "3"}));
    CDibImage grey;
    ASSERT_TRUE(grey.LoadFile(dir / "g.jp2", img::kTypeJpeg2000, true));
    EXPECT_TRUE(PictureRgb(grey) == DecodeRgb(pgm));
    // WBMP.
    ASSERT_TRUE(Magick({ppm.string(), "WBMP:" + (dir / "a.wbmp").string()}));
    CDibImage wbmp;
    ASSERT_TRUE(wbmp.LoadFile(dir / "a.wbmp", img::kTypeWbmp, true));
    EXPECT_EQ(wbmp.GetBitsPerPixel(), 1);
    EXPECT_TRUE(PictureRgb(wbmp) == DecodeRgb(dir / "a.wbmp"));
    // Photo CD: the Base picture. ImageMagick writes its own YCC transfer curve rather than the
    // PhotoYCC scaling our reader applies, so the colours are compared by how closely each
    // channel follows ImageMagick's decoding (which shows the rows, pairs and chroma placed
    // right), not for equality.
    auto photo = dir / "photo.ppm";
    ASSERT_TRUE(Magick({"-seed", "3", "-size", "768x512", "plasma:", "-blur", "0x3", "ppm:" + photo.string()}));
    ASSERT_TRUE(Magick({photo.string(), "PCD:" + (dir / "a.pcd").string()}));
    int asked = 0;
    img::ImageLoadContext context;
    context.choosePhotoCdSize = [&] {
        ++asked;
        return 3;
    };
    CDibImage pcd;
    ASSERT_TRUE(pcd.LoadFile(dir / "a.pcd", img::kTypePhotoCd, true, &context));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(pcd.GetWidth(), 768);
    EXPECT_EQ(pcd.GetHeight(), 512);
    std::string ours = PictureRgb(pcd), theirs = DecodeRgb(dir / "a.pcd");
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t ch = 0; ch < 3; ++ch) {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
        for (size_t i = ch; i < ours.size(); i += 3) {
            double a = uint8_t(ours[i]), b = uint8_t(theirs[i]);
            sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b, n += 1;
        }
        double r = (n * sab - sa * sb) / std::sqrt((n * saa - sa * sa) * (n * sbb - sb * sb));
        EXPECT_GT(r, 0.95) << "channel " << ch;
    }
    // Each offered size reads the resolution nearest below it: 64 x 96 and 128 x 192 the
    // smallest stored one, 256 x 384 the middle one, 512 x 768 and up (not stored) Base.
    const int widths[] = {192, 192, 384, 768, 768, 768, 768};
    for (int index = 0; index < 7; ++index) {
        context.choosePhotoCdSize = [index] { return index; };
        ASSERT_TRUE(pcd.LoadFile(dir / "a.pcd", img::kTypePhotoCd, true, &context)) << index;
        EXPECT_EQ(pcd.GetWidth(), widths[index]) << "size index " << index;
        EXPECT_EQ(pcd.GetHeight(), widths[index] * 2 / 3) << "size index " << index;
    }
    // Cancelling the size chooser: nothing loaded, the document's code unchanged.
    FakeImageDocument doc;
    doc.values.fileTypeCode = 77;
    CDibImage cancelled;
    cancelled.owner = &doc;
    context.choosePhotoCdSize = [] { return -1; };
    EXPECT_FALSE(cancelled.LoadFile(dir / "a.pcd", img::kTypePhotoCd, true, &context));
    EXPECT_EQ(doc.values.fileTypeCode, 77);
}

// How many rows of `part` (top to bottom) equal the same rows of `whole`.
int RowsAlike(img::CDibImage& part, img::CDibImage& whole) {
    const std::string a = PictureRgb(part), b = PictureRgb(whole);
    const size_t row = size_t(whole.GetWidth()) * 3;
    if (a.size() != b.size() || row == 0) return -1;
    int same = 0;
    for (size_t at = 0; at < a.size(); at += row) same += a.compare(at, row, b, at, row) == 0;
    return same;
}

// A picture whose data ends early is shown as far as it was read, and the load says it is only
// part of it (the viewer's notice); the whole file loads without a reason.
TEST(LoadDispatchTest, CutPicturesShowTheRowsReadWithTheReason) {
    if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "needs ImageMagick";
    ScratchDir dir;
    const auto ppm = dir / "src.ppm";
    WriteTestPpm(ppm, 97, 61);  // a DCX page begins behind a table of 4,100 bytes
    struct Row {
        const char* name;
        std::vector<std::string> args;  // ImageMagick's output options
        uint16_t code;
    };
    const Row rows[] = {
        {"rle.tga", {"-compress", "RLE", "TGA:"}, img::kTypeTga},
        {"raw.tga", {"-compress", "None", "TGA:"}, img::kTypeTga},
        {"mapped.tga", {"-colors", "30", "-type", "palette", "TGA:"}, img::kTypeTga},
        {"true.pcx", {"PCX:"}, img::kTypePcx},
        {"mono.pcx", {"-monochrome", "PCX:"}, img::kTypePcx},
        {"one.dcx", {"DCX:"}, img::kTypeDcx},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto file = dir / row.name;
        std::vector<std::string> args = {ppm.string()};
        args.insert(args.end(), row.args.begin(), row.args.end() - 1);
        args.push_back(row.args.back() + file.string());
        ASSERT_TRUE(Magick(args));
        CDibImage whole;
        ASSERT_TRUE(whole.LoadFile(file, row.code, false));
        EXPECT_EQ(whole.lastLoadResult, img::DecodeResult::Ok);
        const std::string bytes = ReadFile(file);
        WriteFile(dir / "cut", bytes.substr(0, bytes.size() * 2 / 3));
        CDibImage cut;
        ASSERT_TRUE(cut.LoadFile(dir / "cut", row.code, false));
        EXPECT_EQ(cut.lastLoadResult, img::DecodeResult::Truncated);
        const int alike = RowsAlike(cut, whole);
        EXPECT_GT(alike, 0) << "no row read";
        EXPECT_LT(alike, whole.GetHeight()) << "shown whole";
    }
    // Two pages, the file cut in the second: the first page whole, the second as far as it goes.
    const auto pages = dir / "two.dcx";
    ASSERT_TRUE(Magick({ppm.string(), "(", ppm.string(), "-flip", ")", "DCX:" + pages.string()}));
    CDibImage whole;
    ASSERT_TRUE(whole.LoadFile(pages, img::kTypeDcx, false));
    ASSERT_NE(whole.NextPage(), nullptr);
    const std::string bytes = ReadFile(pages);
    WriteFile(dir / "cut.dcx", bytes.substr(0, bytes.size() - 200));
    CDibImage cut;
    ASSERT_TRUE(cut.LoadFile(dir / "cut.dcx", img::kTypeDcx, false));
    EXPECT_EQ(cut.lastLoadResult, img::DecodeResult::Truncated);
    EXPECT_EQ(RowsAlike(cut, whole), whole.GetHeight());
    ASSERT_NE(cut.NextPage(), nullptr);
    const int alike = RowsAlike(*cut.NextPage(), *whole.NextPage());
    EXPECT_GT(alike, 0);
    EXPECT_LT(alike, whole.GetHeight());
}

// The bytes as a JPEG 2000 file loaded: shown or not, and the reason.
void ExpectJpeg2000Load(const ScratchDir& dir, const std::string& bytes, bool shown, img::DecodeResult result) {
    WriteFile(dir / "t.j2k", bytes);
    CDibImage image;
    EXPECT_EQ(image.LoadFile(dir / "t.j2k", img::kTypeJpeg2000, true), shown);
    EXPECT_EQ(image.lastLoadResult, result);
}

// A JPEG 2000 codestream whose tile-part ends before its data does (the rest of the file lost:
// zeros in its place, or nothing) is not shown as a whole picture: what was decoded comes with
// the reason, and a tile-part with no coded byte left is no picture.
TEST(LoadDispatchTest, Jpeg2000CodestreamCutAfterItsTileHeaderIsNoWholePicture) {
    if (!HaveTool("/usr/bin/opj_compress")) ORV_SKIP_MISSING() << "needs OpenJPEG tools";
    ScratchDir dir;
    const auto ppm = dir / "src.ppm";
    WriteTestPpm(ppm, 37, 23);
    ASSERT_TRUE(
        orv::test::Run({"/usr/bin/opj_compress", "-i", ppm.string(), "-o", (dir / "a.j2k").string(), "-n", "3"}));
    const std::string whole = ReadFile(dir / "a.j2k");
    // Behind the first tile-part's header (SOT, 12 bytes, and SOD, 2).
    const size_t sot = whole.find("\xFF\x90\x00\x0A");
    ASSERT_NE(sot, std::string::npos);
    const size_t data = sot + 14;
    ASSERT_EQ(whole.substr(data - 2, 2), "\xFF\x93");
    struct Row {
        const char* name;
        std::string file;
        img::DecodeResult result;
        bool shown;
    };
    const Row rows[] = {
        {"whole", whole, img::DecodeResult::Ok, true},
        {"zeros after the tile header", whole.substr(0, data) + std::string(whole.size() - data, '\0'),
         img::DecodeResult::Truncated, true},
        {"zeros after half the data",
         whole.substr(0, whole.size() / 2) + std::string(whole.size() - whole.size() / 2, '\0'),
         img::DecodeResult::Truncated, true},
        {"the end marker lost", whole.substr(0, whole.size() - 2), img::DecodeResult::Truncated, true},
        {"half the data lost", whole.substr(0, data + (whole.size() - data) / 2), img::DecodeResult::Truncated, true},
        {"nothing after the tile header", whole.substr(0, data), img::DecodeResult::Truncated, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectJpeg2000Load(dir, row.file, row.shown, row.result);
    }
}

// A tiled JPEG 2000 codestream whose tile-parts reach the end marker but leave tiles out (the
// file cut at a tile-part's end and ended, or tile-parts lost) shows the tiles it has, as part
// of the picture; one whose tile-parts name no tile of the picture is no picture. Cut with no
// end marker, inside a tile or behind one, it shows the tiles before the cut.
TEST(LoadDispatchTest, Jpeg2000TilesLeftOutAreNoWholePicture) {
    if (!HaveTool("/usr/bin/opj_compress")) ORV_SKIP_MISSING() << "needs OpenJPEG tools";
    ScratchDir dir;
    const auto ppm = dir / "src.ppm";
    WriteTestPpm(ppm, 37, 23);  // tiles of 16: three across, two down
    ASSERT_TRUE(orv::test::Run(
        {"/usr/bin/opj_compress", "-i", ppm.string(), "-o", (dir / "a.j2k").string(), "-t", "16,16", "-n", "2"}));
    const std::string whole = ReadFile(dir / "a.j2k");
    CDibImage full;
    ASSERT_TRUE(full.LoadFile(dir / "a.j2k", img::kTypeJpeg2000, true));
    ASSERT_EQ(full.lastLoadResult, img::DecodeResult::Ok);
    // Each tile-part (SOT marker, Lsot 10, Isot, Psot) in order.
    struct Part {
        size_t at, length;
    };
    std::vector<Part> parts;
    for (size_t at = whole.find("\xFF\x90\x00\x0A"); at != std::string::npos && at + 10 <= whole.size();) {
        const auto* b = reinterpret_cast<const uint8_t*>(whole.data()) + at;
        const size_t length = orv::LoadU32BE(b + 6);
        parts.push_back({at, length});
        at += length;
        if (whole.compare(at, 2, "\xFF\x90") != 0) break;
    }
    ASSERT_EQ(parts.size(), 6u);
    const std::string header = whole.substr(0, parts[0].at), end = "\xFF\xD9";
    const auto part = [&](size_t i) { return whole.substr(parts[i].at, parts[i].length); };
    std::string outside = whole;
    for (const Part& p : parts) outside[p.at + 5] = char(100 + uint8_t(outside[p.at + 5]));  // Isot 100 and up
    struct Row {
        const char* name;
        std::string file;
        img::DecodeResult result;
        bool shown;
        int rowsAlike;  // at least
    };
    const Row rows[] = {
        {"whole", whole, img::DecodeResult::Ok, true, 23},
        {"cut behind the first tile row, then ended", header + part(0) + part(1) + part(2) + end,
         img::DecodeResult::Damaged, true, 16},
        {"cut behind the first tile, then ended", header + part(0) + end, img::DecodeResult::Damaged, true, 0},
        {"the last tile alone", header + part(5) + end, img::DecodeResult::Damaged, true, 0},
        {"every tile-part naming a tile outside the picture", outside, img::DecodeResult::Damaged, false, 0},
        {"cut behind the first tile row", header + part(0) + part(1) + part(2), img::DecodeResult::Truncated, true, 16},
        {"cut inside the fifth tile", header + part(0) + part(1) + part(2) + part(3) + part(4).substr(0, 30),
         img::DecodeResult::Truncated, true, 16},
        {"cut inside the first tile", header + part(0).substr(0, parts[0].length / 2), img::DecodeResult::Truncated,
         true, 0},
        {"cut behind the first tile-part's header", header + part(0).substr(0, 14), img::DecodeResult::Truncated, false,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(dir / "t.j2k", row.file);
        CDibImage image;
        const bool shown = image.LoadFile(dir / "t.j2k", img::kTypeJpeg2000, true);
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(image.lastLoadResult, row.result);
        if (!row.shown || !shown) continue;
        const int alike = RowsAlike(image, full);
        EXPECT_GE(alike, row.rowsAlike);
        if (row.result != img::DecodeResult::Ok) EXPECT_LT(alike, 23);
    }
}

// Tiles written in three tile-parts each (one a resolution level): a tile that lacks a later
// tile-part, though the codestream is ended, is only part of the picture.
TEST(LoadDispatchTest, Jpeg2000TilePartsLeftOutAreNoWholePicture) {
    if (!HaveTool("/usr/bin/opj_compress")) ORV_SKIP_MISSING() << "needs OpenJPEG tools";
    ScratchDir dir;
    const auto ppm = dir / "src.ppm";
    WriteTestPpm(ppm, 37, 23);
    ASSERT_TRUE(orv::test::Run({"/usr/bin/opj_compress", "-i", ppm.string(), "-o", (dir / "a.j2k").string(), "-t",
                                "16,16", "-n", "3", "-TP", "R"}));
    const std::string whole = ReadFile(dir / "a.j2k");
    CDibImage full;
    ASSERT_TRUE(full.LoadFile(dir / "a.j2k", img::kTypeJpeg2000, true));
    ASSERT_EQ(full.lastLoadResult, img::DecodeResult::Ok);
    // The tile-parts (SOT marker, Lsot 10, Isot, Psot, TPsot, TNsot) in order.
    std::vector<std::pair<size_t, size_t>> parts;  // where, how long
    for (size_t at = whole.find("\xFF\x90\x00\x0A"); at != std::string::npos && at + 12 <= whole.size();) {
        const auto* b = reinterpret_cast<const uint8_t*>(whole.data()) + at;
        ASSERT_EQ(b[11], 3) << "three tile-parts a tile";
        parts.emplace_back(at, orv::LoadU32BE(b + 6));
        at += parts.back().second;
        if (whole.compare(at, 2, "\xFF\x90") != 0) break;
    }
    ASSERT_EQ(parts.size(), 18u);
    const auto without = [&](std::initializer_list<size_t> lost) {
        std::string out = whole;
        for (auto i = std::rbegin(lost); i != std::rend(lost); ++i) out.erase(parts[*i].first, parts[*i].second);
        return out;
    };
    struct Row {
        const char* name;
        std::string file;
    };
    const Row rows[] = {
        {"the last tile's last tile-part", without({17})},
        {"the first tile's later tile-parts", without({1, 2})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectJpeg2000Load(dir, row.file, true, img::DecodeResult::Damaged);
    }
}

// A codestream each of whose shown components is sampled more coarsely than the picture is wide
// and high holds one sample for all of it: OpenJPEG decodes it without a complaint, and it is no
// picture. Beside an opacity component of the picture's size it is a flat colour whose opacity
// the samples give; the same codestream sampled at 1 x 1 is a flat picture.
TEST(LoadDispatchTest, Jpeg2000WithOneSampleForThePictureIsDamaged) {
    const auto codestream = [](uint8_t dx, uint8_t dy, bool opacity) {
        const int components = opacity ? 2 : 1;
        orv::ByteWriter w;
        w.U16BE(0xFF4F);                                                           // SOC
        w.U16BE(0xFF51), w.U16BE(uint16_t(38 + 3 * components)), w.U16BE(0);       // SIZ, Lsiz, Rsiz
        for (uint32_t v : {32u, 32u, 0u, 0u, 32u, 32u, 0u, 0u}) w.U32BE(v);        // picture and one tile
        w.U16BE(uint16_t(components));                                             // the components:
        w.U8(7), w.U8(dx), w.U8(dy);                                               //   8 bits unsigned at dx x dy
        if (opacity) w.U8(0x80 | 24), w.U8(1), w.U8(1);                            //   25 bits signed at 1 x 1
        w.U16BE(0xFF52), w.U16BE(12);                                              // COD
        for (int b : {0, 0, 0, 1, 0, 0, 4, 4, 0, 1}) w.U8(uint8_t(b));             // one layer, no levels, 5-3
        w.U16BE(0xFF5C), w.U16BE(4), w.U8(0x40), w.U8(8 << 3);                     // QCD: no quantization
        w.U16BE(0xFF90), w.U16BE(10), w.U16BE(0), w.U32BE(124), w.U8(0), w.U8(1);  // SOT: tile 0
        w.U16BE(0xFF93);                                                           // SOD
        for (int i = 0; i < 124 - 14; ++i) w.U8(0);                                // the tile's packets
        w.U16BE(0xFFD9);                                                           // EOC
        const std::vector<uint8_t> bytes = w.Take();
        return std::string(bytes.begin(), bytes.end());
    };
    ScratchDir dir;
    struct Row {
        const char* name;
        std::string file;
        bool shown;
        img::DecodeResult result;
    };
    const Row rows[] = {
        {"sampled 129 x 184", codestream(129, 184, false), false, img::DecodeResult::Damaged},
        {"sampled 129 x 184 beside an opacity", codestream(129, 184, true), true, img::DecodeResult::Ok},
        {"sampled 1 x 1", codestream(1, 1, true), true, img::DecodeResult::Ok},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectJpeg2000Load(dir, row.file, row.shown, row.result);
    }
}

TEST(LoadDispatchTest, EmptyTruncatedAndMismatchedFilesFailForEveryCode) {
    if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "needs ImageMagick";
    ScratchDir dir;
    auto ppm = dir / "src.ppm";
    WriteTestPpm(ppm, 37, 23);
    std::vector<std::pair<std::filesystem::path, size_t>> files;
    for (const char* fmt : {"BMP3", "PNG24", "WBMP", "JP2"}) {
        auto f = dir / (std::string("full.") + fmt);
        ASSERT_TRUE(Magick({ppm.string(), std::string(fmt) + ":" + f.string()}));
        std::string bytes = ReadFile(f);
        for (size_t cut : {size_t(0), size_t(1), size_t(8), size_t(20), bytes.size() / 2, bytes.size() - 1}) {
            auto t = dir / (std::string(fmt) + "." + std::to_string(cut));
            WriteFile(t, bytes.substr(0, cut));
            files.emplace_back(t, cut);
        }
    }
    const std::vector<uint16_t> ownReaders = {200, 201, 202, 203, 204, 209, 211, 214};
    for (const auto& [f, cut] : files) {
        for (uint16_t code : {uint16_t(0), uint16_t(100), uint16_t(200), uint16_t(201), uint16_t(202), uint16_t(203),
                              uint16_t(204), uint16_t(205), uint16_t(208), uint16_t(209), uint16_t(211), uint16_t(214),
                              uint16_t(216), uint16_t(219)}) {
            SCOPED_TRACE(testing::Message() << f.filename() << " as " << code);
            FakeImageDocument doc;
            CDibImage image;
            image.owner = &doc;
            bool own = std::find(ownReaders.begin(), ownReaders.end(), code) != ownReaders.end();
            bool loaded = image.LoadFile(f, code, true);
            if (own || cut < 32) {
                // Our readers load only what they read whole, but for a JPEG 2000 codestream cut
                // behind its main header and a PNG cut inside or behind its picture data, whose
                // decoded part comes with the reason; no loader makes a picture of a few bytes.
                // (The desktop's generic loaders show a truncated BMP's rows.)
                const std::string name = f.filename().string();
                if (loaded && (name.rfind("JP2.", 0) == 0 || name.rfind("PNG24.", 0) == 0) && cut >= 32)
                    EXPECT_EQ(image.lastLoadResult, img::DecodeResult::Truncated);
                else
                    EXPECT_FALSE(loaded) << "a broken file loaded";
            } else if (loaded) {
                EXPECT_TRUE(img::ValidateDib(image.GetDibHandle().Data(), image.GetDibHandle().Size()));
            }
        }
    }
    // The right file under the wrong code: the retry by its signature reads it.
    CDibImage image;
    EXPECT_TRUE(image.LoadFile(dir / "full.PNG24", img::kTypeBmp, true));
    // Codes without a reader of their own go to the generic loaders.
    ASSERT_TRUE(image.LoadFile(dir / "full.PNG24", 0, true));
    EXPECT_TRUE(PictureRgb(image) == DecodeRgb(ppm));
    FakeImageDocument doc;
    doc.values.fileTypeCode = 5;
    image.owner = &doc;
    ASSERT_TRUE(image.LoadFile(ppm, img::kTypePnm, true));
    EXPECT_EQ(doc.values.fileTypeCode, img::kTypePnm);
    EXPECT_TRUE(PictureRgb(image) == DecodeRgb(ppm));
    // Nothing read by them: FALSE at once, the document's code unchanged.
    EXPECT_FALSE(image.LoadFile(dir / "BMP3.0", img::kTypePnm, true));
    EXPECT_EQ(doc.values.fileTypeCode, img::kTypePnm);
    doc.values.fileTypeCode = 5;
    EXPECT_FALSE(image.LoadFile(dir / "BMP3.0", img::kTypePict, true));
    EXPECT_EQ(doc.values.fileTypeCode, 5);
    EXPECT_FALSE(image.LoadFile(dir / "no such file", img::kTypePng, true));
    // A file with no signature (WBMP's two zero bytes are none) under another code stays refused.
    EXPECT_FALSE(image.LoadFile(dir / "full.WBMP", img::kTypePng, true));
}

// A picture under another type's name opens by its content: the retry tries every reader
// whose signature the file carries, whatever the name said.
TEST(LoadDispatchTest, EveryReaderWithASignatureIsTriedByContent) {
    if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "needs ImageMagick";
    ScratchDir dir;
    const auto ppm = dir / "src.ppm";
    WriteTestPpm(ppm, 37, 23);
    struct Row {
        const char* name;
        const char* format;  // ImageMagick's writer
        const char* file;    // the misleading name
        uint16_t code;       // the code the name gives
        uint16_t read;       // the code that reads it
    };
    const Row rows[] = {
        {"PNG named .pbm", "PNG24", "a.pbm", img::kTypePnm, img::kTypePng},
        {"PNG named .tga", "PNG24", "a.tga", img::kTypeTga, img::kTypePng},
        {"BMP named .pcx", "BMP3", "a.pcx", img::kTypePcx, img::kTypeBmp},
        {"TIFF named .png", "TIFF", "a.png", img::kTypePng, img::kTypeTiff},
        {"PCX named .bmp", "PCX", "a.bmp", img::kTypeBmp, img::kTypePcx},
        {"PPM named .jpg", "PPM", "a.jpg", img::kTypeJpeg, img::kTypePnm},
        {"PSD named .gif", "PSD", "a.gif", img::kTypeGif, img::kTypePsd},
        {"GIF named .tif", "GIF", "a.tif", img::kTypeTiff, img::kTypeGif},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto file = dir / row.file;
        ASSERT_TRUE(Magick({ppm.string(), std::string(row.format) + ":" + file.string()}));
        FakeImageDocument doc;
        CDibImage image;
        image.owner = &doc;
        ASSERT_TRUE(image.LoadFile(file, row.code, true));
        EXPECT_EQ(doc.values.fileTypeCode, row.read);
        EXPECT_EQ(image.lastLoadResult, img::DecodeResult::Ok);
        EXPECT_EQ(image.GetWidth(), 37);
        EXPECT_EQ(image.GetHeight(), 23);
    }
}

TEST(LoadDispatchTest, ManyThreadsLoadAtOnce) {
    if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "needs ImageMagick";
    ScratchDir dir;
    auto ppm = dir / "src.ppm";
    WriteTestPpm(ppm, 64, 40);
    ASSERT_TRUE(Magick({ppm.string(), "-colors", "100", "-compress", "RLE", "BMP3:" + (dir / "a.bmp").string()}));
    ASSERT_TRUE(Magick({ppm.string(), "-interlace", "PNG", "PNG24:" + (dir / "a.png").string()}));
    CDibImage refBmp, refPng;
    ASSERT_TRUE(refBmp.LoadFile(dir / "a.bmp", img::kTypeBmp, true));
    ASSERT_TRUE(refPng.LoadFile(dir / "a.png", img::kTypePng, true));
    std::string bmp = PictureRgb(refBmp), png = PictureRgb(refPng);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                CDibImage image;
                bool isPng = (t + i) % 2 == 0;
                if (!image.LoadFile(dir / (isPng ? "a.png" : "a.bmp"), isPng ? img::kTypePng : img::kTypeBmp, true) ||
                    PictureRgb(image) != (isPng ? png : bmp))
                    ++bad;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace orv::test
