// JPEG markers into tags and back out, checked with exiftool and by walking the written segments.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "../ImagingTestSupport.h"
#include "FilesTestSupport.h"
#include "imaging/formats/JpegFile.h"
#include "imaging/formats/JpegMarkers.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::test;

// Builds JPEG files with known marker segments, reads them into a metadata document, writes that
// document back with an image and inspects the bytes that result. A small segment walker and its
// counterpart, which splices segments into a file, let the tests state marker content byte for
// byte, while exiftool gives an independent view of camera-style metadata. The fixture makes one
// plain JPEG with cjpeg before a test runs, and the inputs derive from it. Tag names such as APP2
// or jpeg_iptc_profile link reading to writing.
struct Segment {
    int marker;
    std::string payload;
};

// The segments of a JPEG before its first scan.
std::vector<Segment> Segments(const std::string& jpeg) {
    std::vector<Segment> out;
    // The walk starts behind the two SOI bytes, which carry no length field.
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && uint8_t(jpeg[pos]) == 0xFF) {
        int marker = uint8_t(jpeg[pos + 1]);
        size_t length = (uint8_t(jpeg[pos + 2]) << 8) | uint8_t(jpeg[pos + 3]);
        // The stored length counts its own two bytes but not the marker, so a length of 16 means
        // 14 payload bytes and a step of 18 to the next marker.
        out.push_back({marker, jpeg.substr(pos + 4, length - 2)});
        // Entropy-coded data without a length follows the scan header, so the walk cannot go past
        // it. The scan header itself is still in the result.
        if (marker == 0xDA) break;
        pos += 2 + length;
    }
    return out;
}

// A JPEG with the given extra segments inserted after SOI and a JFIF APP0 of the given density.
std::string WithSegments(const std::string& jpeg, const std::vector<Segment>& extra) {
    // The extra segments go straight behind SOI, ahead of whatever segments the source already
    // had.
    std::string out = jpeg.substr(0, 2);
    for (const auto& s : extra) {
        out += '\xFF';
        out += char(s.marker);
        // The big-endian field includes itself, so 65533 payload bytes give 65535, the most that
        // 16 bits hold.
        size_t length = s.payload.size() + 2;
        out += char(length >> 8);
        out += char(length & 255);
        out += s.payload;
    }
    return out + jpeg.substr(2);
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

class JpegMarkersTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/cjpeg", "/usr/bin/exiftool"})
            if (!HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
        WritePpm(dir / "src.ppm", 64, 48);
        ASSERT_TRUE(
            orv::test::Run({"/usr/bin/cjpeg", "-outfile", (dir / "plain.jpg").string(), (dir / "src.ppm").string()}));
        plain = ReadBytes(dir / "plain.jpg");
    }
    // exiftool's view of a file, one "[group] tag: value" a line, without the file system's.
    std::map<std::string, std::string> ExifToolView(const std::filesystem::path& path) {
        // Duplicate tags are listed too, groups are named by location such as IFD0, and values
        // stay numeric, so a resolution unit reads 1 and not a word.
        auto out = orv::test::Run({"/usr/bin/exiftool", "-a", "-G1", "-s", "-n", path.string()});
        std::map<std::string, std::string> view;
        if (!out) return view;
        std::istringstream in(*out);
        std::string line;
        while (std::getline(in, line)) {
            // The first colon followed by a space splits the line, so a date such as 2021:05:06
            // stays whole in the value.
            size_t colon = line.find(": ");
            if (colon == std::string::npos) continue;
            std::string key = line.substr(0, colon), value = line.substr(colon + 2);
            while (!key.empty() && key.back() == ' ') key.pop_back();
            // exiftool pads group and tag into columns; squeezing the gap gives "[IFD0] Make", the
            // form the tests look up.
            size_t bracket = key.find(']');
            if (bracket != std::string::npos) {
                size_t tag = key.find_first_not_of(' ', bracket + 1);
                if (tag != std::string::npos) key = key.substr(0, bracket + 1) + " " + key.substr(tag);
            }
            // These groups describe the file, the tool or values computed from other tags, and can
            // differ between two files with the same metadata.
            for (const char* skip : {"[System]", "[File]", "[ExifTool]", "[Composite]"})
                if (key.rfind(skip, 0) == 0) key.clear();
            // A tag that occurs twice in one group keeps its last value here.
            if (!key.empty()) view[key] = value;
        }
        return view;
    }
    ScratchDir dir;
    std::string plain;
};

TEST_F(JpegMarkersTest, CameraFileKeepsItsMetadataWhenResaved) {
    auto cam = dir / "cam.jpg";
    WriteBytes(cam, plain);
    std::vector<std::string> argv = {"/usr/bin/exiftool",
                                     "-q",
                                     "-overwrite_original",
                                     "-Make=Quillon",
                                     "-Model=QX 10",
                                     "-ExposureTime=0.004",
                                     "-FNumber=2.8",
                                     "-ISO=200",
                                     "-DateTimeOriginal=2021:05:06 07:08:09",
                                     "-IPTC:Keywords=harbour",
                                     "-IPTC:City=Port Town",
                                     "-Comment=Evening light",
                                     "-JFIF:ResolutionUnit=cm",
                                     "-JFIF:XResolution=28",
                                     "-JFIF:YResolution=28"};
    const std::filesystem::path icc = "/usr/share/color/icc/ghostscript/srgb.icc";
    const bool haveIcc = std::filesystem::exists(icc);
    // With "<=" exiftool takes the tag's value from the contents of the named file.
    if (haveIcc) argv.push_back("-ICC_Profile<=" + icc.string());
    argv.push_back(cam.string());
    ASSERT_TRUE(orv::test::Run(argv));

    img::ImageMetadata doc;
    img::JpegHeaderInfo info;
    ASSERT_TRUE(img::ReadJpegMetadata(cam, doc, &info));
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_EQ(doc.xDpi, 71);  // 28 dots per cm x 2.54, truncated
    EXPECT_EQ(doc.yDpi, 71);
    // Asked for in capitals here and in lower case on the next line, so tag lookup has to ignore
    // case.
    ASSERT_NE(doc.tags.FindTag("COMMENT"), nullptr);
    EXPECT_EQ(doc.tags.FindTag("comment")->Text(), "Evening light");
    ASSERT_NE(doc.tags.FindBlock("APP1"), nullptr);
    EXPECT_EQ(std::string(doc.tags.FindBlock("APP1")->bytes.begin(), doc.tags.FindBlock("APP1")->bytes.begin() + 4),
              "Exif");
    ASSERT_NE(doc.tags.FindBlock("jpeg_iptc_profile"), nullptr);
    EXPECT_EQ(doc.tags.FindBlock("jpeg_iptc_profile")->name, "IPTC");
    // Reading leaves a profile in the APP2 block and makes no jpeg_icc_profile tag of it, though
    // the writer accepts such a tag, as the next test shows.
    EXPECT_EQ(doc.tags.FindTag("jpeg_icc_profile"), nullptr);
    if (haveIcc) {
        ASSERT_NE(doc.tags.FindBlock("APP2"), nullptr);
    }

    img::PackedDib dib = img::ReadJpegFile(cam);
    ASSERT_FALSE(dib.IsNull());
    auto out = dir / "out.jpg";
    // The fourth argument asks for a progressive file; the last one lets the document's APP2 data
    // through.
    ASSERT_TRUE(img::WriteJpegWithMarkers(out, dib, 90, true, &doc, true));
    auto before = ExifToolView(cam), after = ExifToolView(out);
    for (const auto& [key, value] : before) {
        if (key.rfind("[JFIF]", 0) == 0) continue;  // rewritten by the encoder, checked below
        if (key.rfind("[Adobe]", 0) == 0) continue;
        // Indexing yields an empty string for a tag that got lost, which then shows as a mismatch.
        // Tags found only in the new file go unnoticed.
        EXPECT_EQ(after[key], value) << key;
    }
    // The source said 28 per centimetre; the document holds 71 dots per inch, so the unit becomes
    // 1, inches.
    EXPECT_EQ(after["[JFIF] ResolutionUnit"], "1");
    EXPECT_EQ(after["[JFIF] XResolution"], "71");

    // Without the APP2 flag the ICC profile is not written; everything else still is.
    ASSERT_TRUE(img::WriteJpegWithMarkers(out, dib, 90, false, &doc, false));
    after = ExifToolView(out);
    EXPECT_EQ(after["[IPTC] City"], "Port Town");
    EXPECT_EQ(after["[IFD0] Make"], "Quillon");
    if (haveIcc) {
        EXPECT_EQ(after.count("[ICC-header] ProfileVersion"), 0u);
    }

    // Without a document: no markers of the document, no density.
    ASSERT_TRUE(img::WriteJpegWithMarkers(out, dib, 90, true, nullptr, true));
    // Markers 0xE1 to 0xFE take in APP1 to APP15 and COM. Tables and frame headers, such as 0xDB
    // and 0xC2, lie below that range.
    for (const auto& s : Segments(ReadBytes(out))) EXPECT_TRUE(s.marker == 0xE0 || s.marker < 0xE1 || s.marker > 0xFE);
    img::JpegHeaderInfo again;
    ASSERT_TRUE(img::ReadJpegHeaderInfo(out, again));
    EXPECT_TRUE(again.progressive);
}

TEST_F(JpegMarkersTest, SegmentRulesOnReadAndWrite) {
    // Six APP2 segments, the fifth 50 bytes: one joined APP2 tag and a "Wave" tag of the fifth's
    // bytes behind 41 and the sixth's behind 13. Two Photoshop APP13s: two tags, the first wins.
    std::vector<Segment> extra;
    std::string joined;
    for (int i = 0; i < 6; ++i) {
        std::string p = Repeat(char('a' + i), i == 4 ? 50 : 20);
        extra.push_back({0xE2, p});
        // This grows to 4 x 20 + 50 + 20 = 150 bytes, the expected content of the single APP2 tag.
        joined += p;
    }
    // The explicit length of 14 keeps the NUL that ends the signature; a plain literal would lose
    // it.
    extra.push_back({0xED, std::string("Photoshop 3.0\0", 14) + "first"});
    extra.push_back({0xED, std::string("Photoshop 3.0\0", 14) + "second"});
    extra.push_back({0xED, "Other signature"});
    extra.push_back({0xED, "Phot"});  // short APP13s: no tag
    extra.push_back({0xED, std::string("Photoshop 3.0\0", 14)});
    extra.push_back({0xE5, "five"});
    extra.push_back({0xFE, std::string("text\0hidden", 11)});
    extra.push_back({0xFE, std::string(65533, 'n')});  // the longest COM: a second comment tag
    WriteBytes(dir / "many.jpg", WithSegments(plain, extra));
    img::ImageMetadata doc;
    // A starting value lets the check below tell an untouched resolution from one taken out of the
    // file.
    doc.xDpi = 5;
    ASSERT_TRUE(img::ReadJpegMetadata(dir / "many.jpg", doc));
    ASSERT_NE(doc.tags.FindBlock("APP2"), nullptr);
    EXPECT_EQ(std::string(doc.tags.FindBlock("APP2")->bytes.begin(), doc.tags.FindBlock("APP2")->bytes.end()), joined);
    ASSERT_NE(doc.tags.FindBlock("Wave"), nullptr);
    // 50 - 41 = 9 bytes come from the fifth segment and 20 - 13 = 7 from the sixth.
    EXPECT_EQ(std::string(doc.tags.FindBlock("Wave")->bytes.begin(), doc.tags.FindBlock("Wave")->bytes.end()),
              Repeat('e', 9) + Repeat('f', 7));
    int iptcTags = 0;
    for (const auto& t : doc.tags.Tags()) iptcTags += t->name == "jpeg_iptc_profile";
    EXPECT_EQ(iptcTags, 2);
    EXPECT_EQ(doc.tags.FindTag("comment")->Text(), "text");
    // Four characters and the terminating NUL; what stood behind the NUL in the segment is
    // dropped.
    EXPECT_EQ(doc.tags.FindTag("comment")->Size(), 5u);
    // The long comment was the last segment added and is the last tag: 65,533 bytes plus a NUL.
    EXPECT_EQ(doc.tags.Tags()[doc.tags.Count() - 1]->Size(), 65534u);
    ASSERT_NE(doc.tags.FindBlock("APP5"), nullptr);
    EXPECT_EQ(doc.xDpi, 5);  // cjpeg writes density unit 0: the resolution stays

    // Writing: ICC of 65,519 bytes in one chunk, 65,520 in two; an odd IPTC piece gets a pad byte.
    img::PackedDib dib = MakeTestDib(8, 16, 16);
    // A segment length of at most 65,535, less 2 for the field itself and 14 for the ICC header,
    // leaves 65,519 profile bytes. One byte more forces a second chunk.
    for (size_t iccSize : {size_t(65519), size_t(65520)}) {
        img::ImageMetadata out;
        out.tags.AddTag(img::CreateImageTag("jpeg_icc_profile", 1,
                                            img::ImageTagBlock{"ICC_PROFILE", std::vector<uint8_t>(iccSize, 7)}));
        out.tags.AddTag(
            img::CreateImageTag("jpeg_iptc_profile", 1, img::ImageTagBlock{"IPTC", std::vector<uint8_t>(101, 1)}));
        // The APP2 flag is off in the call below, so this block must stay out of the file;
        // written, it would upset the count of 0xE2 segments.
        out.tags.AddTag(img::CreateImageTag("APP2", 1, img::ImageTagBlock{"APP2", {1, 2, 3}}));
        ASSERT_TRUE(img::WriteJpegWithMarkers(dir / "w.jpg", dib, 80, false, &out, false));
        std::vector<Segment> icc, iptc;
        for (auto& s : Segments(ReadBytes(dir / "w.jpg"))) {
            if (s.marker == 0xE2) icc.push_back(s);
            if (s.marker == 0xED) iptc.push_back(s);
        }
        const size_t chunks = iccSize == 65519 ? 1 : 2;
        ASSERT_EQ(icc.size(), chunks);
        for (size_t i = 0; i < chunks; ++i) {
            EXPECT_EQ(icc[i].payload.substr(0, 12), std::string("ICC_PROFILE\0", 12));
            // Chunk numbers start at 1, and the byte behind them repeats the total in every chunk.
            EXPECT_EQ(uint8_t(icc[i].payload[12]), i + 1);
            EXPECT_EQ(uint8_t(icc[i].payload[13]), chunks);
            // Reading a chunk back strips the 14 header bytes, so the sizes are those of the
            // profile data alone.
            EXPECT_EQ(img::ReadIccProfileMarker(
                          std::span(reinterpret_cast<const uint8_t*>(icc[i].payload.data()), icc[i].payload.size()))
                          ->block->bytes.size(),
                      i == 0 ? 65519u : 1u);
        }
        ASSERT_EQ(iptc.size(), 1u);
        // Signature, data and pad byte make 116, an even size.
        EXPECT_EQ(iptc[0].payload.size(), 14u + 101u + 1u);
    }
    EXPECT_EQ(img::ReadIccProfileMarker(std::span<const uint8_t>()), nullptr);

    // Damaged: no file, not a JPEG, truncated before the frame.
    img::ImageMetadata none;
    EXPECT_FALSE(img::ReadJpegMetadata(dir / "missing.jpg", none));
    WriteBytes(dir / "bad.jpg", "not a jpeg at all");
    EXPECT_FALSE(img::ReadJpegMetadata(dir / "bad.jpg", none));
    WriteBytes(dir / "bad.jpg", plain.substr(0, 30));
    EXPECT_FALSE(img::ReadJpegMetadata(dir / "bad.jpg", none));
}

}  // namespace
