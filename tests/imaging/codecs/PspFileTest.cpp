// Block-structured paint program files, written by tools/pspfixtures/make-psp.py from a JSON
// description (no Debian tool writes them): layers of every depth and compression, blend
// modes, the creator, tube and JPEG composite blocks, and damaged block structures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/DibImage.h"
#include "imaging/ImageOwner.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/ImageTags.h"
#include "imaging/formats/PspFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/RasterTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

using img::DecodeResult;

// A JSON list of the bytes.
std::string List(const std::vector<int>& v) {
    // The comma goes before each item but the first, so an empty vector gives [] and {9, 19} gives
    // [9,19].
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
    return s + "]";
}
std::vector<int> Fill(size_t n, int value) { return std::vector<int>(n, value); }

// One entry for a layer's channel list. In bitmap 0, channels 1, 2 and 3 carry red, green and
// blue, and channel 0 carries grey samples or palette indices; bitmap 1 with channel 0 is the
// transparency plane and bitmap 2 a user mask. The entry has no trailing comma, so callers join
// entries themselves.
std::string Channel(int bitmap, int channel, const std::vector<int>& bytes) {
    return R"({"bitmap":)" + std::to_string(bitmap) + R"(,"channel":)" + std::to_string(channel) + R"(,"bytes":)" +
           List(bytes) + "}";
}

// GoogleTest builds a fresh fixture for each test, so the directory and the file counter start
// anew. A test describes its files in JSON, has MakeAll or Make write them, and usually reads them
// through Read, which also checks that picture and result agree.
class PspFilesTest : public ::testing::Test {
protected:
    ScratchDir dir;
    // Numbers the output files across calls, so a second MakeAll in one test does not overwrite
    // the files of the first. The list.json beside them is rewritten by each call.
    int counter_ = 0;
    void SetUp() override {
        if (!HaveTool("/usr/bin/python3")) ORV_SKIP_MISSING() << "needs python3";
    }
    // The files the generator writes for the descriptions (JSON objects), in one run.
    std::vector<std::filesystem::path> MakeAll(const std::vector<std::string>& descriptions) {
        // Kept in the order of the descriptions, so callers can pair files[i] with their row i.
        std::vector<std::filesystem::path> files;
        std::string list = "[";
        for (size_t i = 0; i < descriptions.size(); ++i) {
            files.push_back(dir / ("f" + std::to_string(counter_++) + ".psp"));
            const std::string& d = descriptions[i];
            // Drops the closing brace and adds the output path as the last field: {"width":2}
            // becomes {"width":2,"out":"<dir>/f0.psp"}. A description must therefore hold at least
            // one field and end in its brace with nothing after it, or the joined list is not
            // valid JSON.
            list += (i ? "," : "") + d.substr(0, d.size() - 1) + R"(,"out":")" + files.back().string() + R"("})";
        }
        const auto description = dir / "list.json";
        WriteFile(description, list + "]");
        const std::string gen = ((SourceDir().empty() ? std::filesystem::path(ORV_TEST_SOURCE_DIR) : SourceDir()) /
                                 "tools" / "pspfixtures" / "make-psp.py")
                                    .string();
        // The shell is needed for the redirection, as the generator takes the list on its standard
        // input. A failed run is recorded together with the list, but the function goes on and
        // returns the paths even if no file was written.
        EXPECT_TRUE(
            orv::test::Run({"/bin/sh", "-c", "/usr/bin/python3 '" + gen + "' --many < '" + description.string() + "'"}))
            << list;
        return files;
    }
    std::filesystem::path Make(const std::string& json) { return MakeAll({json}).front(); }
    std::unique_ptr<img::CDibImage> Read(const std::filesystem::path& file, DecodeResult* result = nullptr,
                                         img::ImageDocValues* doc = nullptr) {
        // A local result lets the check below run whether or not the caller asked for the result.
        DecodeResult r = DecodeResult::Ok;
        auto image = img::ReadPspFile(file, doc, {}, {}, &r);
        if (result) *result = r;
        // A picture must come back exactly when the result is Ok. This does not end the test, so
        // callers still assert the picture before they use it.
        EXPECT_EQ(image != nullptr, r == DecodeResult::Ok);
        return image;
    }
};

// One 5 x 3 layer in every depth, compression and version: red, green, blue planes of a
// colour file, the grey plane of a grey file, the indices of an 8-bit file through its palette.
TEST_F(PspFilesTest, OneLayerInEveryDepthCompressionAndVersion) {
    std::vector<int> red, green, blue, grey, index;
    // Fifteen samples in row order, with a different pattern for each plane so that swapped planes
    // show. For i = 7: red 200, green 255 - 49 = 206, blue 259 & 0xFF = 3, grey 119, index 1.
    for (int i = 0; i < 15; ++i) {
        red.push_back(i < 8 ? 200 : i * 3);  // a run for the run-length packets, then literals
        green.push_back(255 - i * 7);
        blue.push_back((i * 37) & 0xFF);
        grey.push_back(i * 17);
        index.push_back(i % 3);
    }
    std::string rgb, greyRgb, indexedRgb;
    const int palette[3][3] = {{250, 0, 0}, {0, 240, 10}, {5, 6, 230}};
    for (int i = 0; i < 15; ++i) {
        rgb += Bytes({red[size_t(i)], green[size_t(i)], blue[size_t(i)]});
        greyRgb += Bytes({grey[size_t(i)], grey[size_t(i)], grey[size_t(i)]});
        // The index is looked up here as the reader has to do it: sample 4 has index 1 and becomes
        // 0, 240, 10.
        const int* p = palette[index[size_t(i)]];
        indexedRgb += Bytes({p[0], p[1], p[2]});
    }
    const std::string colourLayer = Channel(0, 1, red) + "," + Channel(0, 2, green) + "," + Channel(0, 3, blue);
    std::vector<std::string> descriptions;
    // Points at the three strings above, which are complete by now and must not move or change
    // while the pointers are in use. The address also tells the indexed rows from the others at
    // the end.
    std::vector<const std::string*> expected;
    // Three versions, three compressions and three kinds of file make 27 descriptions. Each push
    // to descriptions needs its push to expected, since the two lists are matched by position.
    for (int major : {3, 5, 7}) {
        for (int compression : {0, 1, 2}) {
            const std::string head = R"({"major":)" + std::to_string(major) + R"(,"compression":)" +
                                     std::to_string(compression) + R"(,"width":5,"height":3,)";
            const std::string layer = R"("layers":[{"rect":[0,0,5,3],"channels":[)";
            descriptions.push_back(head + R"("depth":24,)" + layer + colourLayer + "]}]}");
            expected.push_back(&rgb);
            descriptions.push_back(head + R"("depth":8,"grey":true,)" + layer + Channel(0, 0, grey) + "]}]}");
            expected.push_back(&greyRgb);
            descriptions.push_back(head + R"("depth":8,"palette":[[250,0,0],[0,240,10],[5,6,230]],)" + layer +
                                   Channel(0, 0, index) + "]}]}");
            expected.push_back(&indexedRgb);
        }
    }
    const auto files = MakeAll(descriptions);
    for (size_t i = 0; i < files.size(); ++i) {
        // Sixty characters reach past version, compression, size and depth to the first letter of
        // "grey" or "palette", just enough to tell the 27 files apart.
        SCOPED_TRACE(descriptions[i].substr(0, 60));
        auto image = Read(files[i]);
        ASSERT_TRUE(image);
        EXPECT_TRUE(SameRgb(ImageRgb(*image), *expected[i]));
        // An indexed file must stay 8-bit; the RGB comparison alone would also pass for a picture
        // expanded to full colour.
        if (expected[i] == &indexedRgb) EXPECT_EQ(image->bitCount, 8);
    }
}

// Layers stack with their offsets, opacity, alpha and modes; invisible layers and layers whose
// mode has no counterpart do not show.
TEST_F(PspFilesTest, LayersMergeWithTheirModesAlphaAndVisibility) {
    // Leaves the layers array open: a file is base, bottom, a comma, the row's own layer and the
    // closing "]}". The bottom layer covers all four pixels, so any pixel the upper layer leaves
    // alone reads 200, 100, 50.
    const std::string base = R"({"width":4,"height":1,"depth":24,"compression":1,"layers":[)";
    const std::string bottom = R"({"rect":[0,0,4,1],"channels":[)" + Channel(0, 1, Fill(4, 200)) + "," +
                               Channel(0, 2, Fill(4, 100)) + "," + Channel(0, 3, Fill(4, 50)) + "]}";
    // An upper layer of colour 128, 255, 0. The extra fields land between two others, so they must
    // be empty or end in a comma. With x0 = 2 and width = 2 the rectangle is [2,0,4,1] and each
    // plane has two samples.
    auto top = [](const std::string& extra, int x0, int width) {
        return R"({"rect":[)" + std::to_string(x0) + ",0," + std::to_string(x0 + width) + ",1]," + extra +
               R"("channels":[)" + Channel(0, 1, Fill(size_t(width), 128)) + "," +
               Channel(0, 2, Fill(size_t(width), 255)) + "," + Channel(0, 3, Fill(size_t(width), 0)) + "]}";
    };
    struct Row {
        const char* name;
        std::string layers;  // above the bottom layer
        std::string rgb;
    };
    const std::string plain = Bytes({200, 100, 50});
    // Multiply gives 200 * 128 / 255 = 100, 100 * 255 / 255 = 100 and 50 * 0 = 0. Opacity 128 of
    // 255 is about 0.502, so red is 200 - 72 * 0.502 = 164, green 100 + 155 * 0.502 = 177.8 and
    // blue 50 * 0.498 = 25. In the alpha row the samples 255 and 0 make the first pixel solid blue
    // and the second fully transparent; the other two lie outside that layer.
    const Row rows[] = {
        {"normal, moved right by 2", top("", 2, 2), plain + plain + Bytes({128, 255, 0, 128, 255, 0})},
        {"multiply", top(R"("mode":7,)", 0, 4), Bytes({100, 100, 0, 100, 100, 0, 100, 100, 0, 100, 100, 0})},
        {"half opacity", top(R"("opacity":128,)", 0, 1), Bytes({164, 177, 25}) + plain + plain + plain},
        {"invisible", top(R"("visible":0,)", 0, 4), plain + plain + plain + plain},
        {"mode 11 has no counterpart", top(R"("mode":11,)", 0, 4), plain + plain + plain + plain},
        {"alpha channel",
         R"({"rect":[0,0,2,1],"channels":[)" + Channel(0, 1, Fill(2, 0)) + "," + Channel(0, 2, Fill(2, 0)) + "," +
             Channel(0, 3, Fill(2, 255)) + "," + Channel(1, 0, {255, 0}) + "]}",
         Bytes({0, 0, 255}) + plain + plain + plain},
        {"an empty layer is a transparent pixel", R"({"rect":[1,0,1,1],"bitmaps":1,"channels":[]})",
         plain + plain + plain + plain},
    };
    std::vector<std::string> descriptions;
    for (const Row& row : rows) descriptions.push_back(base + bottom + "," + row.layers + "]}");
    const auto files = MakeAll(descriptions);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        auto image = Read(files[i]);
        ASSERT_TRUE(image);
        const std::string got = ImageRgb(*image);
        ASSERT_EQ(got.size(), row.rgb.size());
        // The margin of 1 allows for rounding in the blend, such as the 177.8 that the table holds
        // as 177. The cast to uint8_t comes first because a signed char would make samples above
        // 127 negative. This inner i counts bytes, not rows.
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(int(uint8_t(got[i])), int(uint8_t(row.rgb[i])), 1) << "sample " << i;
    }
}

// The document's values: the creator's comment, the tube's parameters, the resolution.
TEST_F(PspFilesTest, CreatorTubeAndResolutionReachTheDocument) {
    // No planes are needed here: the tube's cell size comes from the picture's width and height,
    // and the other values do not depend on pixels.
    const std::string layer = R"("layers":[{"rect":[0,0,400,100],"channels":[]}])";
    struct Row {
        const char* name;
        std::string fields;
        std::string comment;  // empty: no comment tag
        std::string tube;     // empty: no tube tag
        int dpi;              // 0: left as it was (-1 here)
    };
    const Row rows[] = {
        {"title and copyright", R"("creator":{"title":"Sky","copyright":"Kim"},)", "Sky\nCopyright Kim\n", "", 72},
        {"every creator text", R"("creator":{"title":"T","artist":"A","copyright":"C","description":"D"},)",
         "T\nA\nCopyright C\nD\n", "", 72},
        {"tube 4 x 2 on 400 x 100", R"("tube":{"columns":4,"rows":2,"step":3,"placement":1,"selection":2},)", "",
         "ncells:8 cellwidth:100 cellheight:50 step:3 dim:1 cols:4 rows:2 placement:constant rank0:8 sel0:angular", 72},
        {"mended: a tube without columns has no parameters", R"("tube":{"columns":0,"rows":2,"cells":1},)", "", "", 72},
        {"28.35 per centimetre is 72 per inch", R"("resolution":28.35,"unit":2,)", "", "", 72},
        {"mended: a resolution out of range is left alone", R"("resolution":1e300,)", "", "", -1},
    };
    std::vector<std::string> descriptions;
    for (const Row& row : rows)
        descriptions.push_back(R"({"width":400,"height":100,"depth":24,)" + row.fields + layer + "}");
    const auto files = MakeAll(descriptions);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        img::ImageDocValues doc;
        // No row expects -1 from a file, so a -1 afterwards proves that the reader left the field
        // alone, as the 1e300 row requires.
        doc.xDpi = doc.yDpi = -1;
        auto image = Read(files[i], nullptr, &doc);
        ASSERT_TRUE(image);
        EXPECT_EQ(doc.xDpi, row.dpi);
        EXPECT_EQ(doc.yDpi, row.dpi);
        const img::ImageTag* comment = doc.tags.FindTag("comment");
        const img::ImageTag* tube = doc.tags.FindTag("brush-pipe-parameters");
        // A missing tag compares as an empty string, so rows with an empty column also check that
        // no text was added.
        EXPECT_EQ(comment ? std::string(comment->Text()) : "", row.comment);
        EXPECT_EQ(tube ? std::string(tube->Text()) : "", row.tube);
        // The size counts one byte beyond the text, which comparing Text() would not show.
        if (tube) EXPECT_EQ(tube->Size(), row.tube.size() + 1);
    }
}

// A JPEG composite is the picture when it comes before the layer bank; after it, the layers
// are.
TEST_F(PspFilesTest, JpegCompositeBeforeTheLayersIsThePicture) {
    if (!HaveTool("/usr/bin/cjpeg")) ORV_SKIP_MISSING() << "needs cjpeg";
    const auto ppm = dir / "c.ppm", jpeg = dir / "c.jpg";
    // A binary PPM with 8 * 8 * 3 = 192 samples of 30. The layers hold 220, so far away that a
    // single sample shows which source became the picture.
    WriteFile(ppm, "P6\n8 8\n255\n" + std::string(8 * 8 * 3, char(30)));
    ASSERT_TRUE(RunTo({"/usr/bin/cjpeg", "-quality", "100", ppm.string()}, jpeg));
    const std::string layers = R"("layers":[{"rect":[0,0,8,8],"channels":[)" + Channel(0, 1, Fill(64, 220)) + "," +
                               Channel(0, 2, Fill(64, 220)) + "," + Channel(0, 3, Fill(64, 220)) + "]}],";
    // Both files hold the same blocks; just the "order" field added below differs.
    const std::string head = R"({"width":8,"height":8,"depth":24,"jpeg":")" + jpeg.string() + R"(",)" + layers;
    const auto files =
        MakeAll({head + R"("order":["composite","layers"]})", head + R"("order":["layers","composite"]})"});
    auto first = Read(files[0]);
    ASSERT_TRUE(first);
    // JPEG is lossy even at quality 100, hence the margin of 2. The layer samples in the second
    // file are compared exactly.
    EXPECT_NEAR(int(uint8_t(ImageRgb(*first)[0])), 30, 2);
    auto last = Read(files[1]);
    ASSERT_TRUE(last);
    EXPECT_EQ(int(uint8_t(ImageRgb(*last)[0])), 220);
}

// Damaged and hostile structures: refused with a reason, or read with the damage contained.
// Rows marked "mended" were crashes, overruns or unbounded work in a plain reading.
TEST_F(PspFilesTest, DamagedFilesAreRefusedOrContained) {
    // An open 2 x 1 grey description that the rows complete; a full plane is two bytes.
    const std::string grey = R"({"width":2,"height":1,"depth":8,"grey":true,)";
    struct Row {
        const char* name;
        std::string json;
        DecodeResult result;
        std::string rgb;  // when it reads
    };
    // A rectangle is left, top, right, bottom, so [2,0,0,1] has width -2. The huge layer is
    // 2147483647 + 2147483648 = 4294967295 wide, which 32-bit arithmetic would wrap to -1. In the
    // run-length row the four zeros place nothing, then the packet 1, 7 places one 7 and the
    // second pixel stays 0. The surplus red plane and the mask hold 200, so a reader that let them
    // into the picture would not return 9 and 19.
    const Row rows[] = {
        {"compression 3", R"({"width":2,"height":1,"compression":3,"layers":[{"rect":[0,0,2,1]}]})",
         DecodeResult::Unsupported},
        {"bit depth 16", R"({"width":2,"height":1,"depth":16,"layers":[{"rect":[0,0,2,1]}]})",
         DecodeResult::Unsupported},
        {"no layers", R"({"width":2,"height":1})", DecodeResult::Damaged},
        {"mended: saved rectangle right of its left", R"({"width":2,"height":1,"layers":[{"rect":[2,0,0,1]}]})",
         DecodeResult::Damaged},
        {"mended: a layer of 2^31 x 1", R"({"width":2,"height":1,"layers":[{"rect":[-2147483648,0,2147483647,1]}]})",
         DecodeResult::TooLarge},
        {"mended: a red channel in a grey layer is read past",
         grey + R"("layers":[{"rect":[0,0,2,1],"channels":[)" + Channel(0, 0, {9, 19}) + "," +
             Channel(0, 1, {200, 200}) + "]}]}",
         DecodeResult::Ok, Bytes({9, 9, 9, 19, 19, 19})},
        {"mended: a user mask is read past",
         grey + R"("layers":[{"rect":[0,0,2,1],"bitmaps":1,"channels":[)" + Channel(0, 0, {9, 19}) + "," +
             Channel(2, 0, {200, 200}) + "]}]}",
         DecodeResult::Ok, Bytes({9, 9, 9, 19, 19, 19})},
        {"mended: run-length packets of count 0 place nothing",
         grey +
             R"("compression":1,"layers":[{"rect":[0,0,2,1],"channels":[{"bitmap":0,"channel":0,"raw":[0,0,0,0,1,7]}]}]})",
         DecodeResult::Ok, Bytes({7, 7, 7, 0, 0, 0})},
        {"LZ77 data that is not zlib",
         grey +
             R"("compression":2,"layers":[{"rect":[0,0,2,1],"channels":[{"bitmap":0,"channel":0,"raw":[1,2,3,4]}]}]})",
         DecodeResult::Damaged},
        {"mended: LZ77 inflating past the plane",
         grey +
             R"("compression":2,"layers":[{"rect":[0,0,2,1],"channels":[{"bitmap":0,"channel":0,"raw":[120,156,99,96,128,3,0,0,16,0,1]}]}]})",
         DecodeResult::Damaged},
        {"a channel type out of range",
         grey + R"("layers":[{"rect":[0,0,2,1],"channels":[)" + Channel(0, 4, {1, 2}) + "]}]}", DecodeResult::Damaged},
    };
    std::vector<std::string> descriptions;
    for (const Row& row : rows) descriptions.push_back(row.json);
    const auto files = MakeAll(descriptions);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        DecodeResult r;
        auto image = Read(files[i], &r);
        EXPECT_EQ(r, row.result);
        // Refused rows leave rgb empty and have no picture, so for them the result code is the
        // whole check.
        if (image && !row.rgb.empty()) EXPECT_TRUE(SameRgb(ImageRgb(*image), row.rgb));
    }
}

// Byte-level damage to a good file: lengths past the end, zero lengths, 65,535
// channels, a layer bank inside a layer, a second block 0, a foreign signature: a reason every time.
TEST_F(PspFilesTest, DamagedBlockHeadersGiveAReason) {
    // The generator runs once; the damaged variants are made from these bytes in memory, which
    // allows patches at exact offsets.
    const std::string good =
        ReadFile(Make(R"({"width":2,"height":1,"depth":8,"grey":true,"layers":[{"rect":[0,0,2,1],"channels":[)" +
                      Channel(0, 0, {5, 6}) + "]}]}"));
    // Offsets: signature 32, version 4, block 0 at 36 (header 10, chunk 46), the layer bank at 92.
    ASSERT_EQ(good.compare(36, 4, std::string("~BK\0", 4)), 0);
    ASSERT_EQ(good.compare(92, 4, std::string("~BK\0", 4)), 0);
    // Overwrites bytes in a copy without changing its length, so good stays intact and the other
    // offsets still hold.
    auto patched = [&](size_t at, std::string bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Row {
        const char* name;
        std::string bytes;
        DecodeResult result;
    };
    // A block header is a 4-byte marker, a 2-byte type and a 4-byte length. For the bank at 92 the
    // type is thus at 96 and the length at 98; for block 0 at 36 the length is at 42. Numbers are
    // little-endian, so FF FF FF 7F is 2147483647. That length still reads Ok because the layer
    // data itself is whole. The cut at 120 leaves 120 - 102 = 18 bytes after the bank's header.
    const Row rows[] = {
        {"good", good, DecodeResult::Ok},
        {"layer bank length past the end", patched(98, Bytes({0xFF, 0xFF, 0xFF, 0x7F})), DecodeResult::Ok},
        {"layer bank length 0", patched(98, Bytes({0, 0, 0, 0})), DecodeResult::Damaged},
        {"block 0 length 0", patched(42, Bytes({0, 0, 0, 0})), DecodeResult::Truncated},
        {"a second block 0", patched(96, Bytes({0, 0})), DecodeResult::Damaged},
        {"a foreign block marker", patched(92, "~BX"), DecodeResult::Damaged},
        {"version 2", patched(32, Bytes({2, 0})), DecodeResult::Unsupported},
        {"cut in the layer bank", good.substr(0, 120), DecodeResult::Truncated},
        {"cut in the header", good.substr(0, 20), DecodeResult::Truncated},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DecodeResult r;
        auto image = img::ReadPspMemory(std::span(reinterpret_cast<const uint8_t*>(row.bytes.data()), row.bytes.size()),
                                        nullptr, {}, {}, &r);
        EXPECT_EQ(r, row.result);
    }
    // Inside the layer: 65,535 channels claimed with one there; a layer bank where the channel is.
    const size_t channel = good.find(std::string("~BK\0\x05\0", 6));
    ASSERT_NE(channel, std::string::npos);
    // The two bytes before the channel block are the layer's channel count, so the reader looks
    // for 65,535 blocks and runs out of data. Four bytes into the block is the low byte of its
    // type, where 3 turns the channel into a layer bank.
    for (const auto& [bytes, result] : {std::pair{patched(channel - 2, Bytes({0xFF, 0xFF})), DecodeResult::Truncated},
                                        std::pair{patched(channel + 4, Bytes({3})), DecodeResult::Damaged}}) {
        DecodeResult r;
        EXPECT_FALSE(img::ReadPspMemory(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                        nullptr, {}, {}, &r));
        EXPECT_EQ(r, result);
    }
}

// The size of block 0, for good, foreign and truncated files; and the dispatcher's entry.
TEST_F(PspFilesTest, SizeProbeAndDispatch) {
    const auto file =
        Make(R"({"major":3,"width":7,"height":5,"depth":24,"layers":[{"rect":[0,0,7,5],"channels":[]}]})");
    int w = 0, h = 0;
    EXPECT_TRUE(img::GetPspImageSize(file, &w, &h));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
    const std::string bytes = ReadFile(file);
    struct Row {
        const char* name;
        std::string bytes;
    };
    // Signature and version take 32 + 4 = 36 bytes, so the last row holds nothing of block 0. The
    // zeros bring the PNG row to 88 bytes, more than the truncated row has.
    const Row rows[] = {
        {"truncated", bytes.substr(0, 60)},
        {"a PNG", Bytes({0x89, 'P', 'N', 'G', 13, 10, 26, 10}) + std::string(80, '\0')},
        {"signature only", bytes.substr(0, 36)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(dir / "probe.psp", row.bytes);
        // Set to -1 before each probe, so the zeros expected below must have been written by the
        // failing call.
        w = h = -1;
        EXPECT_FALSE(img::GetPspImageSize(dir / "probe.psp", &w, &h));
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
    EXPECT_FALSE(img::GetPspImageSize(dir / "missing.psp", &w, &h));

    img::CDibImage image;
    EXPECT_TRUE(image.LoadFile(file, img::kTypePsp, false));
    EXPECT_EQ(image.width, 7);
    // The probe file still holds the last row of the loop, signature and version alone, so the
    // loader must refuse it although the type code names the right format.
    EXPECT_FALSE(image.LoadFile(dir / "probe.psp", img::kTypePsp, false));
}

}  // namespace
}  // namespace orv::test
