// The EXIF reader and the photo information report, on files exiftool wrote and on hand-built
// EXIF blocks for the damaged and unusual cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../ImagingTestSupport.h"
#include "FilesTestSupport.h"
#include "common/FileTypeCodes.h"
#include "imaging/formats/ExifReader.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::test;

// A TIFF block of one directory, in either byte order, with values over 4 bytes placed behind it.
class TiffBuilder {
public:
    explicit TiffBuilder(bool motorola) : mm_(motorola) {}
    // Only the low 16 bits are written. Tag 274, 0x0112, becomes the bytes 01 12 in Motorola order
    // and 12 01 otherwise.
    std::string U16(uint32_t v) const {
        return mm_ ? std::string{char(v >> 8), char(v)} : std::string{char(v), char(v >> 8)};
    }
    std::string U32(uint32_t v) const {
        return mm_ ? std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}
                   : std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    }
    std::string Rational(uint32_t n, uint32_t d) const { return U32(n) + U32(d); }
    // The value must already be encoded in the builder's byte order, and count is a number of
    // values, not of bytes. Nothing checks that tag, format, count and value agree, which lets the
    // tests build contradictory entries.
    TiffBuilder& Add(uint16_t tag, uint16_t format, uint32_t count, const std::string& value) {
        entries_.push_back({tag, format, count, value});
        return *this;
    }
    // The APP1 payload: "Exif\0\0", the TIFF header (first-directory offset as given), IFD0.
    std::string Build(uint32_t firstOffset = 8, uint32_t nextLink = 0) const {
        // Offsets count from the TIFF header, not from the "Exif" prefix: 8 header bytes, 2 for
        // the entry count, 12 for each entry and 4 for the link. With one entry the values start
        // at 26. The directory is written at 8 whatever firstOffset says.
        const uint32_t dataStart = 8 + 2 + 12 * uint32_t(entries_.size()) + 4;
        std::string dir = U16(uint32_t(entries_.size())), data;
        for (const auto& e : entries_) {
            dir += U16(e.tag) + U16(e.format) + U32(e.count);
            // An entry has four bytes for its value. A longer value goes into the data area and
            // the entry holds its offset; a shorter one stands in the entry itself, at the front
            // of the field in both byte orders, with zeros behind it.
            if (e.value.size() > 4) {
                dir += U32(dataStart + uint32_t(data.size()));
                data += e.value;
            } else {
                dir += e.value + std::string(4 - e.value.size(), '\0');
            }
        }
        dir += U32(nextLink);
        // The explicit length of 6 keeps the two zero bytes in the string; without it the text
        // would end after "Exif".
        return std::string("Exif\0\0", 6) + (mm_ ? "MM" : "II") + U16(42) + U32(firstOffset) + dir + data;
    }

private:
    struct Entry {
        uint16_t tag, format;
        uint32_t count;
        std::string value;
    };
    bool mm_;
    std::vector<Entry> entries_;
};

std::string Segment(int marker, const std::string& payload) {
    // A JPEG segment length counts its own two bytes but not the marker, so a payload of 4 bytes
    // is stored with length 6. The largest payload that the 16-bit field can describe is 65533
    // bytes.
    size_t length = payload.size() + 2;
    return std::string{'\xFF', char(marker), char(length >> 8), char(length & 255)} + payload;
}

class ExifReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/cjpeg", "/usr/bin/exiftool"})
            if (!HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
        WritePpm(dir / "src.ppm", 48, 32);
        ASSERT_TRUE(
            orv::test::Run({"/usr/bin/cjpeg", "-outfile", (dir / "plain.jpg").string(), (dir / "src.ppm").string()}));
        plain = ReadBytes(dir / "plain.jpg");
        auto table = std::make_shared<orv::OpeningPatternTable>();
        // Gives the two patterns the type codes 203 and 202, the same codes that the tests pass to
        // FormatPhotoInfo.
        table->entries = {{"*.JPG", 203}, {"*.GIF", 202}};
        orv::PublishOpeningPatternTable(table);
    }
    // The published table is not owned by the fixture, so it is withdrawn after each test and does
    // not carry over into the next one.
    void TearDown() override { orv::PublishOpeningPatternTable(nullptr); }
    // A JPEG with the given segments right after its start-of-image marker.
    std::filesystem::path WithSegments(const std::string& segments, const char* name = "x.jpg") {
        // Calls that keep the default name overwrite the same file, so a path from an earlier call
        // then shows the latest content.
        auto path = dir / name;
        WriteBytes(path, plain.substr(0, 2) + segments + plain.substr(2));
        return path;
    }
    std::unique_ptr<img::ExifInfo> ReadBlock(const std::string& payload) {
        // Wraps the payload in an APP1 segment, the kind that carries EXIF. The result is null
        // when the reader refuses the block.
        return img::ReadExifInfo(WithSegments(Segment(0xE1, payload)));
    }
    ScratchDir dir;
    std::string plain;
};

std::string Tool(const std::filesystem::path& file, const char* tag) {
    // The options make exiftool print the bare value, as a number where it has one. If the tool
    // fails the result is an empty string, on which std::stoi and std::stof throw and so fail the
    // test.
    auto out = orv::test::Run({"/usr/bin/exiftool", "-n", "-s3", std::string("-") + tag, file.string()});
    std::string s = out ? *out : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

TEST_F(ExifReaderTest, SameValuesAsExiftoolInBothByteOrders) {
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "8x6", "xc:gray", (dir / "thumb.jpg").string()}));
    for (const char* order : {"II", "MM"}) {
        SCOPED_TRACE(order);
        auto path = dir / (std::string(order) + ".jpg");
        // Each byte order starts again from the untouched JPEG, so that exiftool creates the EXIF
        // block in the order asked for and does not extend an existing one.
        WriteBytes(path, plain);
        // A # behind a tag name makes exiftool take the raw number instead of the printed text,
        // and <= takes the value from a file. The text values Make, Model and Comment are checked
        // again in the report below.
        ASSERT_TRUE(orv::test::Run({"/usr/bin/exiftool",
                                    "-q",
                                    "-overwrite_original",
                                    std::string("-ExifByteOrder=") + order,
                                    "-Make=Quillon",
                                    "-Model=QX 10 Pro",
                                    "-DateTimeOriginal=2021:05:06 07:08:09",
                                    "-ExposureTime=0.004",
                                    "-FNumber=2.8",
                                    "-ISO=200",
                                    "-FocalLength=7.2",
                                    "-ExifIFD:Flash#=1",
                                    "-Orientation#=6",
                                    "-XResolution=300",
                                    "-YResolution=300",
                                    "-ResolutionUnit#=2",
                                    "-MeteringMode#=5",
                                    "-ExposureProgram#=2",
                                    "-SubjectDistance=2.5",
                                    "-ExposureCompensation=-0.7",
                                    "-LightSource#=1",
                                    "-FocalPlaneXResolution=1000",
                                    "-FocalPlaneResolutionUnit#=2",
                                    "-ExifImageWidth=7200",
                                    "-ThumbnailImage<=" + (dir / "thumb.jpg").string(),
                                    "-Comment=Line one",
                                    path.string()}));
        auto info = img::ReadExifInfo(path);
        ASSERT_TRUE(info);
        EXPECT_STREQ(info->cameraMake, Tool(path, "Make").c_str());
        EXPECT_STREQ(info->cameraModel, Tool(path, "Model").c_str());
        EXPECT_STREQ(info->dateTime, Tool(path, "DateTimeOriginal").c_str());
        EXPECT_STREQ(info->version, Tool(path, "ExifVersion").c_str());
        EXPECT_FLOAT_EQ(info->xResolution, 300);  // the thumbnail directory's 72 does not count
        EXPECT_FLOAT_EQ(info->exposureTime, std::stof(Tool(path, "ExposureTime")));
        EXPECT_FLOAT_EQ(info->aperture, std::stof(Tool(path, "FNumber")));
        EXPECT_EQ(info->isoEquivalent, std::stoi(Tool(path, "ISO")));
        EXPECT_FLOAT_EQ(info->focalLength, std::stof(Tool(path, "FocalLength")));
        EXPECT_EQ(info->orientation, std::stoi(Tool(path, "Orientation")));
        EXPECT_EQ(info->flashUsed, 1);
        EXPECT_FLOAT_EQ(info->distance, std::stof(Tool(path, "SubjectDistance")));
        // The bias is stored as a fraction and read into a float, so it is compared within a small
        // tolerance.
        EXPECT_NEAR(info->exposureBias, std::stof(Tool(path, "ExposureCompensation")), 1e-4);
        EXPECT_EQ(info->meteringMode, 5);
        EXPECT_EQ(info->width, std::stoi(Tool(path, "ImageWidth")));
        EXPECT_EQ(info->height, std::stoi(Tool(path, "ImageHeight")));
        EXPECT_STREQ(info->comments, "Line one");
        // The thumbnail is found where exiftool finds it.
        const std::string thumb = ReadBytes(dir / "thumb.jpg");
        ASSERT_EQ(info->thumbnailSize, thumb.size());
        // The thumbnail offset counts from the start of the file, not from the EXIF block, so it
        // can be applied directly to the file's bytes.
        EXPECT_EQ(ReadBytes(path).substr(info->thumbnailOffset, info->thumbnailSize), thumb);

        // The CCD width follows from the EXIF width and not from the 48 real columns: 7200 pixels
        // at 1000 an inch are 7.2 x 25.4 = 182.88 mm. Against 36 mm film the focal length becomes
        // 7.2 / 182.88 x 36, about 1.4, shown as 1. The exposure fraction is 1 / 0.004 = 250.
        const std::string text = img::GetPhotoInfoText(path);
        for (const char* line : {"Camera make  : Quillon\n",
                                 "Camera model : QX 10 Pro\n",
                                 "Date/Time    : 2021:05:06 07:08:09\n",
                                 "Width x Height   : 48 x 32\n",
                                 "X resolution (dpi) : 300.0\n",
                                 "Orientation  : rotate 90\n",
                                 "Flash used   : Yes\n",
                                 "Focal length :  7.2mm  (35mm equivalent: 1mm)\n",
                                 "CCD width    : 182.88mm\n",
                                 "Exposure time: 0.004 s  (1/250)\n",
                                 "Aperture     : f/2.8\n",
                                 "Focus dist.  : 2.50m\n",
                                 "ISO equiv.   : 200\n",
                                 "Exposure bias:-0.70\n",
                                 "Whitebalance : sunny\n",
                                 "Metering Mode: matrix\n",
                                 "Exposure     : program (auto)\n",
                                 "Encoding      : Baseline\n",
                                 "Comment      : Line one",
                                 "File Type: JPEG\n\n"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(img::GetPhotoInfoText(dir / "plain.jpg"), "No photo shooting information available");
    // Files without EXIF go to the identifier of the raw decoder when one is given.
    img::PhotoIdentifier identify = [](const std::filesystem::path&, img::ExifInfo& info) {
        std::strcpy(info.cameraMake, "Rawcam");
        info.width = 10;
        return true;
    };
    EXPECT_NE(img::GetPhotoInfoText(dir / "plain.jpg", identify).find("Camera make  : Rawcam\n"), std::string::npos);
    // The identifier would accept this file as well, yet the report stays empty, so its answer
    // alone does not decide. A missing file gives the same sentence instead of an error.
    EXPECT_EQ(img::GetPhotoInfoText(dir / "src.ppm", identify), "No photo shooting information available");
    EXPECT_EQ(img::GetPhotoInfoText(dir / "missing.jpg"), "No photo shooting information available");
}

TEST_F(ExifReaderTest, ValueRulesOfTheReport) {
    for (bool mm : {false, true}) {
        SCOPED_TRACE(mm ? "MM" : "II");
        TiffBuilder b(mm);
        // Shutter speed is a power of two: 2 to the -8 is 1/256, or 0.0039, shown as 0.004. The
        // CCD width is 720 x 25.4 / 2540 = 7.2 mm, and a focal length of 7.2 mm then equals 7.2 /
        // 7.2 x 36 = 36 mm on film.
        b.Add(274, 3, 1, b.U16(9))                        // orientation 9: none
            .Add(34855, 3, 1, b.U16(2))                   // ISO 2 -> 400
            .Add(37377, 10, 1, b.Rational(8, 1))          // shutter speed 8 -> 1/256 s
            .Add(37382, 5, 1, b.Rational(0xFFFFFFFF, 1))  // subject distance -1 -> infinite
            .Add(37386, 5, 1, b.Rational(72, 10))         // focal length 7.2
            .Add(40962, 4, 1, b.U32(720))                 // largest dimension 720
            .Add(41486, 5, 1, b.Rational(2540, 1))        // 2540 pixels an inch -> 7.2 mm CCD
            .Add(41488, 3, 1, b.U16(2));
        // Build leaves the directory at 8 although the header now says 12, and the values are
        // expected to come back all the same.
        auto info = ReadBlock(b.Build(12));  // an offset of 12 is accepted
        ASSERT_TRUE(info);
        EXPECT_EQ(info->orientation, 0);
        EXPECT_EQ(info->isoEquivalent, 400);
        std::string text = img::FormatPhotoInfo(*info, 203);
        for (const char* line :
             {"ISO equiv.   : 400\n", "Exposure time: 0.004 s  (1/256)\n", "Focus dist.  : Infinite\n",
              "Focal length :  7.2mm  (35mm equivalent: 36mm)\n", "CCD width    : 7.20mm\n"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        // Orientations run from 1 to 8. The stored 9 is read as 0, and the report then leaves the
        // line out instead of showing an unknown rotation.
        EXPECT_EQ(text.find("Orientation"), std::string::npos);
    }
    TiffBuilder b(false);
    // A user comment starts with an 8-byte character code, here "ASCII" and three zeros. The text
    // takes 10 bytes; the literal's own closing zero and a space bring the value to the stated
    // count of 20.
    b.Add(33434, 5, 1, b.Rational(2, 1)).Add(37510, 7, 20, std::string("ASCII\0\0\0Two\nlines\n", 19) + " ");
    auto info = ReadBlock(b.Build());
    ASSERT_TRUE(info);
    std::string text = img::FormatPhotoInfo(*info, 202);
    // An exposure of 2 seconds is shown without the 1/n fraction that the short exposures get. The
    // comment that is checked next has two lines, and each gets its own label.
    EXPECT_NE(text.find("Exposure time: 2.000 s \n"), std::string::npos) << text;
    EXPECT_NE(text.find("Comment      : Two\nComment      : lines\nFile Type: GIF\n"), std::string::npos) << text;
    // Code 999 is not in the table published by the fixture, and a record without any values can
    // still be formatted.
    EXPECT_NE(img::FormatPhotoInfo(img::ExifInfo{}, 999).find("File Type: Unknown\n"), std::string::npos);
}

TEST_F(ExifReaderTest, DamagedBlocksAreRefusedWithoutReadingOutside) {
    TiffBuilder b(true);
    b.Add(271, 2, 6, std::string("Maker\0", 6));
    const std::string good = b.Build();
    // The undamaged block must parse first; otherwise the refusals below would prove nothing about
    // the damage.
    ASSERT_TRUE(ReadBlock(good));
    struct Case {
        const char* name;
        std::string payload;
        bool parsed;
    };
    // Overwrites bytes in place, so the block keeps its length. Offsets count from the "Exif"
    // prefix: the byte order is at 6, the number 42 at 8, and the entry count at 6 + 8 = 14.
    auto with = [](std::string s, size_t at, const std::string& bytes) { return s.replace(at, bytes.size(), bytes); };
    TiffBuilder selfLink(false);
    // The directory lies at offset 8 and its link to the next one is set to 8 as well. The reader
    // must not follow this for ever, and it still returns the values it has read.
    selfLink.Add(271, 2, 4, std::string("Cam\0", 4));
    TiffBuilder outside(false);
    // Tag 34665 points to the EXIF sub-directory. Offset 100000 is far behind the end of this
    // small block.
    outside.Add(34665, 4, 1, outside.U32(100000));
    TiffBuilder farValue(false);
    // The full payload is 6 + 26 + 40 = 72 bytes. Cutting it to 40 leaves the directory whole,
    // which ends at byte 32, but only 8 of the 40 value bytes.
    farValue.Add(271, 2, 40, std::string(40, 'x'));
    TiffBuilder overflow(false);
    // A rational takes 8 bytes, and 0x40000000 x 8 is 2 to the 33. In 32 bits that product is 0,
    // so a size check made on it would take the value for an empty one.
    overflow.Add(33434, 5, 0x40000000, overflow.Rational(1, 1));
    TiffBuilder badFormat(false);
    // EXIF numbers its value formats from 1 to 12, so 13 has no element size from which a length
    // could be worked out.
    badFormat.Add(271, 13, 1, "a");
    const std::vector<Case> cases = {
        {"first offset 20", b.Build(20), false},
        {"bad header", with(good, 0, "Exig"), false},
        {"bad alignment", with(good, 6, "MI"), false},
        {"not 42", with(good, 8, std::string("\0\x2B", 2)), false},
        {"directory beyond block", with(good, 14, "\xFF\xFF"), false},
        {"directory linking to itself", selfLink.Build(8, 8), true},
        {"sub-directory outside", outside.Build(), false},
        {"value outside", farValue.Build().substr(0, 40), false},
        {"count times size overflows", overflow.Build(), false},
        {"format 13", badFormat.Build(), false},
        {"short block", good.substr(0, 12), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadBlock(c.payload) != nullptr, c.parsed);
    }
}

TEST_F(ExifReaderTest, SectionScanLimits) {
    TiffBuilder b(false);
    b.Add(271, 2, 4, std::string("Cam\0", 4));
    const std::string exif = Segment(0xE1, b.Build());
    std::string many;
    // Twenty-five one-byte APP3 segments, more than the scan keeps. Whether the EXIF block is
    // found then depends only on its place before or behind them.
    for (int i = 0; i < 25; ++i) many += Segment(0xE3, "x");
    // 25 kept sections before the EXIF block: the scan stops at twenty without it.
    EXPECT_FALSE(img::ReadExifInfo(WithSegments(many + exif)));
    // The EXIF block among the first twenty: its values still come back.
    auto info = img::ReadExifInfo(WithSegments(exif + many));
    ASSERT_TRUE(info);
    EXPECT_STREQ(info->cameraMake, "Cam");
    // APP0 and non-EXIF APP1 sections do not count.
    std::string dropped;
    for (int i = 0; i < 25; ++i) dropped += Segment(0xE0, "JFIF") + Segment(0xE1, "http://ns");
    EXPECT_TRUE(img::ReadExifInfo(WithSegments(dropped + exif)));
    // Marker lengths 0 and 1, a 65,534-byte comment, a truncated section.
    EXPECT_FALSE(img::ReadExifInfo(WithSegments(std::string("\xFF\xE3\x00\x01", 4) + exif)));
    // A segment length includes its own two bytes, so 2 is the smallest valid one. The scan gives
    // up on 0 and 1 and does not reach the intact EXIF block that follows.
    EXPECT_FALSE(img::ReadExifInfo(WithSegments(std::string("\xFF\xE3\x00\x00", 4) + exif)));
    // With 65533 payload bytes the length field is 65535, the largest it can hold.
    info = img::ReadExifInfo(WithSegments(exif + Segment(0xFE, std::string(65533, 'c'))));
    ASSERT_TRUE(info);
    EXPECT_EQ(std::strlen(info->comments), 998u);  // bytes 2 to 999 of the section
    auto path = dir / "cut.jpg";
    // The file ends 5 bytes before the end that the EXIF segment announces, so the section cannot
    // be read in full.
    WriteBytes(path, plain.substr(0, 2) + exif.substr(0, exif.size() - 5));
    EXPECT_FALSE(img::ReadExifInfo(path));
    // Comment bytes: CR LF becomes LF, control bytes become '?'.
    info = img::ReadExifInfo(WithSegments(exif + Segment(0xFE, std::string("a\r\nb\x01\tc", 7))));
    ASSERT_TRUE(info);
    // Seven bytes become six characters: the pair of line-end bytes shrinks to one, and the tab is
    // kept although its code also lies below that of a space.
    EXPECT_STREQ(info->comments, "a\nb?\tc");
}

// Numbers of damaged blocks: infinities, NaN and values far outside the fields' ranges are
// treated as absent, and the report shows no figure made from them.
TEST_F(ExifReaderTest, DamagedNumbersAreDroppedNotConverted) {
    TiffBuilder b(false);
    // Writes the bit pattern of a double with the low half first, which is right for this
    // little-endian builder only; in Motorola order the high half would have to come first.
    auto dbl = [&](double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return b.U32(uint32_t(bits)) + b.U32(uint32_t(bits >> 32));
    };
    auto flt = [&](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return b.U32(bits);
    };
    const double inf = INFINITY;
    // Formats 11 and 12 are float and double. A damaged entry can name them even for tags that
    // normally hold whole numbers, which is how infinities and NaN reach integer fields.
    b.Add(274, 12, 1, dbl(inf))               // orientation
        .Add(282, 12, 1, dbl(1e300))          // x resolution beyond float
        .Add(283, 11, 1, flt(NAN))            // y resolution
        .Add(296, 12, 1, dbl(-1e300))         // resolution unit
        .Add(513, 12, 1, dbl(-5))             // thumbnail offset below 0
        .Add(514, 12, 1, dbl(1e20))           // thumbnail length beyond 32 bits
        .Add(34855, 9, 1, b.U32(0x80000001))  // ISO -2147483647: times 200 would overflow
        .Add(34850, 12, 1, dbl(NAN))          // exposure program
        .Add(37377, 12, 1, dbl(-1e6))         // shutter speed: 2^1e6 s
        .Add(37378, 12, 1, dbl(1e6))          // aperture value: 2^5e5
        .Add(37382, 12, 1, dbl(-inf))         // distance
        .Add(37386, 11, 1, flt(3e38f))        // focal length
        .Add(40962, 12, 1, dbl(1e200))        // largest dimension
        .Add(41486, 11, 1, flt(1e-38f))       // focal plane x resolution: tiny, CCD width huge
        .Add(41488, 3, 1, b.U16(2));
    auto info = ReadBlock(b.Build());
    // The layout of the block is sound, so it is accepted. Bad numbers cost only their own fields,
    // unlike a bad offset or size, for which the whole block is refused.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->orientation, 0);
    EXPECT_EQ(info->xResolution, 0);
    EXPECT_EQ(info->yResolution, 0);
    EXPECT_EQ(info->isoEquivalent, 0);
    EXPECT_EQ(info->exposureProgram, 0);
    // The time would be 2 to the power of 1000000, far beyond float. The field stays 0, which
    // stands for no value.
    EXPECT_EQ(info->exposureTime, 0);
    EXPECT_EQ(info->aperture, 0);
    EXPECT_EQ(info->distance, 0);
    EXPECT_EQ(info->thumbnailOffset, 0u);
    EXPECT_EQ(info->thumbnailSize, 0u);
    // A resolution near 1e-38 is a divisor that can push the width out of range, so here it
    // matters that the result is finite, not what it is.
    EXPECT_TRUE(std::isfinite(info->ccdWidth));
    EXPECT_EQ(img::FormatPhotoInfo(*info, 203).find("ISO"), std::string::npos);

    // ISO values of 1 to 49 are 200ths; 50 and above stand as they are.
    for (auto [stored, shown] : {std::pair{1u, 200}, {49u, 9800}, {50u, 50}, {0x7FFFFFFFu, 0x7FFFFFFF}}) {
        TiffBuilder iso(true);
        iso.Add(34855, 4, 1, iso.U32(stored));
        auto r = ReadBlock(iso.Build());
        ASSERT_TRUE(r);
        // 49 gives 49 x 200 = 9800, while 50 is kept. The last value is the largest int; it passes
        // through unchanged, since multiplying it would overflow.
        EXPECT_EQ(r->isoEquivalent, shown) << stored;
    }

    // Figures of the report that would not fit an int are left out, not printed as garbage.
    img::ExifInfo extreme;
    // Dividing 3e38 by 1e-30 exceeds the range of float, and 1 / 1e-30 = 1e30 exceeds that of int.
    // The exposure time keeps its line and loses only the fraction.
    extreme.focalLength = 3e38f;
    extreme.ccdWidth = 1e-30f;
    extreme.exposureTime = 1e-30f;
    const std::string text = img::FormatPhotoInfo(extreme, 203);
    EXPECT_EQ(text.find("35mm equivalent"), std::string::npos) << text;
    EXPECT_EQ(text.find("(1/"), std::string::npos) << text;
    EXPECT_NE(text.find("Exposure time"), std::string::npos) << text;
}

// The scan over bytes reads what the scan over the file reads.
TEST_F(ExifReaderTest, ByteScanMatchesFileScan) {
    TiffBuilder b(true);
    b.Add(271, 2, 6, std::string("Maker\0", 6)).Add(37386, 5, 1, b.Rational(50, 1));
    const auto path = WithSegments(Segment(0xE1, b.Build()) + Segment(0xFE, "note"));
    const std::string bytes = ReadBytes(path);
    img::ExifInfo fromFile, fromBytes;
    // Each reader fills the record it is given, so the two scans need separate records for their
    // results to be compared.
    img::ExifReader fileReader(&fromFile), byteReader(&fromBytes);
    {
        // The handle closes the file at the end of the block, before the byte scan starts. If
        // opening fails, the null pointer is not passed to fclose and the assertion ends the test.
        auto f = std::unique_ptr<std::FILE, int (*)(std::FILE*)>(std::fopen(path.c_str(), "rb"), &std::fclose);
        ASSERT_TRUE(f);
        EXPECT_TRUE(fileReader.ScanJpegSections(f.get()));
    }
    EXPECT_TRUE(byteReader.ScanJpegSections(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
    // Comparing the reports covers the values that they print. The checks of make and comment that
    // follow rule out two scans that agree only because both found nothing.
    EXPECT_EQ(img::FormatPhotoInfo(fromFile, 203), img::FormatPhotoInfo(fromBytes, 203));
    EXPECT_STREQ(fromBytes.cameraMake, "Maker");
    EXPECT_STREQ(fromBytes.comments, "note");
    // The counts must match before the loop indexes both lists. Equal file positions show that the
    // byte scan counts from the start of the data as the file scan does from the start of the
    // file.
    ASSERT_EQ(fileReader.Sections().size(), byteReader.Sections().size());
    for (size_t i = 0; i < fileReader.Sections().size(); ++i)
        EXPECT_EQ(fileReader.Sections()[i].filePosition, byteReader.Sections()[i].filePosition);
    // A cut copy stops cleanly.
    EXPECT_FALSE(
        img::ExifReader().ScanJpegSections(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(40))));
}

}  // namespace
