// Lossless JPEG transforms against the reference transcoder: the same bytes where the same
// choices are made, and the same decoded pixels always.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "../imaging/ImagingTestSupport.h"
#include "../imaging/files/FilesTestSupport.h"
#include "photo/JpegLossless.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::test;
using photo::JpegMarkerCopy;
using photo::JpegTransform;
using photo::LosslessJpegOptions;

// Fixture giving a test its source picture and a scratch directory. A test encodes the picture
// with cjpeg through Make and runs TransformJpegLossless on the result. The comparing tests also
// hand the same options, spelled by ReferenceArgs, to jpegtran and then compare the two outputs as
// bytes, as pixels decoded by djpeg, or both.
class JpegLosslessTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/cjpeg", "/usr/bin/djpeg", "/usr/bin/jpegtran"})
            if (!HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
        // 203 x 117 is a multiple of neither 8 nor 16 (203 = 12 * 16 + 11, 117 = 7 * 16 + 5), so
        // the right and bottom MCUs are partly filled. These edges are where trim makes a
        // difference; with whole MCUs both trim settings would give the same picture.
        WritePpm(dir / "src.ppm", 203, 117);
    }
    std::filesystem::path Make(const std::string& name, std::vector<std::string> options) {
        auto out = dir / name;
        std::vector<std::string> argv = {"/usr/bin/cjpeg"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"-outfile", out.string(), (dir / "src.ppm").string()});
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
        // After a failed cjpeg run the path is still returned, and the caller goes on with it.
        EXPECT_TRUE(orv::test::Run(argv));
        return out;
    }
    ScratchDir dir;
};

// Builds one marker segment. The big-endian length counts its own two bytes but not the marker: "a
// note" has 6 bytes, so n is 8 and the segment starts FF FE 00 08. The payload may hold at most
// 65533 bytes, or n no longer fits the two length bytes.
std::string Segment(int marker, const std::string& payload) {
    size_t n = payload.size() + 2;
    return std::string{'\xFF', char(marker), char(n >> 8), char(n)} + payload;
}

// Indexed by int(o.transform), so the rows must stay in the order of the JpegTransform
// enumerators. A null entry means that no argument is added.
const char* const kTransformArgs[8][2] = {{nullptr, nullptr},      {"-flip", "horizontal"},  {"-flip", "vertical"},
                                          {"-transpose", nullptr}, {"-transverse", nullptr}, {"-rotate", "90"},
                                          {"-rotate", "180"},      {"-rotate", "270"}};

// Spells the options as a jpegtran command; the caller appends -outfile and the source.
// AllExceptIcc falls through to "none", so a test using that mode cannot be compared with this
// command. keepFileTime and ignoreWarnings add no argument.
std::vector<std::string> ReferenceArgs(const LosslessJpegOptions& o) {
    std::vector<std::string> argv = {"/usr/bin/jpegtran", "-copy",
                                     o.markers == JpegMarkerCopy::All        ? "all"
                                     : o.markers == JpegMarkerCopy::Comments ? "comments"
                                                                             : "none"};
    const auto& t = kTransformArgs[int(o.transform)];
    if (t[0]) argv.push_back(t[0]);
    if (t[1]) argv.push_back(t[1]);
    if (o.trim) argv.push_back("-trim");
    if (o.grey) argv.push_back("-grayscale");
    if (o.progressive) argv.push_back("-progressive");
    if (o.entropy == 1) argv.push_back("-optimize");
    if (o.entropy == 2) argv.push_back("-arithmetic");
    if (o.crop) {
        auto size = [](int v) { return v ? std::to_string(v) : std::string(); };  // 0: to the edge
        argv.push_back("-crop");
        // The form is WxH+X+Y: 70 by 40 at 21,13 becomes "70x40+21+13", and a width of 0 with
        // height 50 at 5,30 becomes "x50+5+30".
        argv.push_back(size(o.cropWidth) + "x" + size(o.cropHeight) + "+" + std::to_string(o.cropX) + "+" +
                       std::to_string(o.cropY));
    }
    return argv;
}

TEST_F(JpegLosslessTest, MatchesTheReferenceTranscoder) {
    struct Source {
        const char* name;
        std::vector<std::string> options;
    };
    const std::vector<Source> sources = {
        {"420.jpg", {"-quality", "80"}},
        {"422.jpg", {"-sample", "2x1"}},
        {"444p.jpg", {"-sample", "1x1", "-progressive"}},
        {"grey.jpg", {"-grayscale"}},
    };
    for (const auto& s : sources) {
        auto src = Make(s.name, s.options);
        // Markers to copy: APP1, APP2 and a comment behind the JFIF marker.
        const std::string bytes = ReadBytes(src);
        // SOI and the APP0 marker take bytes 0 to 3, and the length at bytes 4 and 5 counts
        // itself, so the segment ends at 4 + length. A length of 16 gives 20. The uint8_t casts
        // keep a byte above 127 from being sign-extended.
        const size_t afterApp0 = 4 + ((uint8_t(bytes[4]) << 8) | uint8_t(bytes[5]));
        // The ICC payload needs its explicit size of 17 (11 letters, 3 control bytes, 3 data
        // bytes), as a plain C string would end at the embedded NUL.
        WriteBytes(src, bytes.substr(0, afterApp0) + Segment(0xE1, "Exif-like payload") +
                            Segment(0xE2, std::string("ICC_PROFILE\0\1\1abc", 17)) + Segment(0xFE, "a note") +
                            bytes.substr(afterApp0));
        for (int t = 0; t < 8; ++t)
            for (bool trim : {false, true}) {
                LosslessJpegOptions o;
                o.transform = JpegTransform(t);
                o.trim = trim;
                SCOPED_TRACE(testing::Message() << s.name << " transform " << t << (trim ? " trim" : ""));
                auto ours = dir / "ours.jpg", theirs = dir / "theirs.jpg";
                // ours.jpg and theirs.jpg are reused in every round. Stopping at a failed run
                // keeps the comparison from reading the files of the round before.
                ASSERT_TRUE(photo::TransformJpegLossless(src, ours, o));
                auto argv = ReferenceArgs(o);
                argv.insert(argv.end(), {"-outfile", theirs.string(), src.string()});
                ASSERT_TRUE(orv::test::Run(argv));
                // The comparison is wrapped in EXPECT_TRUE because EXPECT_EQ would print both
                // binary files on a mismatch.
                EXPECT_TRUE(ReadBytes(ours) == ReadBytes(theirs));
                RgbPicture decoded = RunToPnm({"/usr/bin/djpeg", "-pnm", ours.string()});
                // Two empty pictures would prove nothing by being equal, so a real decoded picture
                // is required first.
                ASSERT_GT(decoded.width, 0);
                EXPECT_TRUE(decoded == RunToPnm({"/usr/bin/djpeg", "-pnm", theirs.string()}));
            }
    }
}

TEST_F(JpegLosslessTest, EncodingOptionsGreyAndCrop) {
    auto src = Make("src.jpg", {"-sample", "2x2"});
    struct Case {
        const char* name;
        LosslessJpegOptions o;
    };
    std::vector<Case> cases;
    // Each case starts from fresh defaults with Comments, and edit changes just the fields under
    // test, so no setting carries over from one case to the next.
    auto add = [&](const char* name, auto edit) {
        LosslessJpegOptions o;
        o.markers = JpegMarkerCopy::Comments;
        edit(o);
        cases.push_back({name, o});
    };
    add("progressive rotate", [](auto& o) {
        o.transform = JpegTransform::Rotate90;
        o.progressive = true;
    });
    add("optimised flip", [](auto& o) {
        o.transform = JpegTransform::FlipVertical;
        o.entropy = 1;
    });
    add("arithmetic", [](auto& o) {
        o.transform = JpegTransform::Rotate180;
        o.entropy = 2;
    });
    add("grey transpose", [](auto& o) {
        o.transform = JpegTransform::Transpose;
        o.grey = true;
    });
    // With 2x2 sampling an MCU covers 16 x 16 pixels, and 21,13 is not on that grid. A lossless
    // crop has to start on an MCU boundary, here 16,0, so this case checks that both programs
    // adjust the corner alike.
    add("crop", [](auto& o) {
        o.crop = true;
        o.cropX = 21;
        o.cropY = 13;
        o.cropWidth = 70;
        o.cropHeight = 40;
    });
    add("crop rotated", [](auto& o) {
        o.transform = JpegTransform::Rotate270;
        o.crop = true;
        o.cropX = 5;
        o.cropY = 30;
        o.cropWidth = 0;
        o.cropHeight = 50;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ours = dir / "ours.jpg", theirs = dir / "theirs.jpg";
        ASSERT_TRUE(photo::TransformJpegLossless(src, ours, c.o));
        auto argv = ReferenceArgs(c.o);
        argv.insert(argv.end(), {"-outfile", theirs.string(), src.string()});
        ASSERT_TRUE(orv::test::Run(argv));
        EXPECT_TRUE(ReadBytes(ours) == ReadBytes(theirs));
        EXPECT_TRUE(RunToPnm({"/usr/bin/djpeg", "-pnm", ours.string()}) ==
                    RunToPnm({"/usr/bin/djpeg", "-pnm", theirs.string()}));
    }
}

TEST_F(JpegLosslessTest, FilesInPlaceMarkersTimesAndFailures) {
    auto src = Make("p.jpg", {});
    // Markers: option 3 keeps COM and APP1 but drops APP2.
    std::string bytes = ReadBytes(src);
    // Here the segments go directly behind the two SOI bytes, ahead of JFIF. The result is checked
    // by searching for the payload texts and by decoding, as ReferenceArgs has no spelling for
    // AllExceptIcc.
    WriteBytes(src, bytes.substr(0, 2) + Segment(0xE1, "Exif-ish") +
                        Segment(0xE2, std::string("ICC_PROFILE\0\1\1xyz", 17)) + Segment(0xFE, "a note") +
                        bytes.substr(2));
    LosslessJpegOptions copy;
    copy.markers = JpegMarkerCopy::AllExceptIcc;
    ASSERT_TRUE(photo::TransformJpegLossless(src, dir / "copy.jpg", copy));
    std::string copied = ReadBytes(dir / "copy.jpg");
    EXPECT_NE(copied.find("Exif-ish"), std::string::npos);
    EXPECT_NE(copied.find("a note"), std::string::npos);
    EXPECT_EQ(copied.find("ICC_PROFILE"), std::string::npos);
    EXPECT_TRUE(RunToPnm({"/usr/bin/djpeg", "-pnm", (dir / "copy.jpg").string()}) ==
                RunToPnm({"/usr/bin/djpeg", "-pnm", src.string()}));

    // In place, keeping the times: 203 x 117 becomes 117 x 203.
    struct timespec old[2] = {{1000000, 0}, {2000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, src.c_str(), old, 0), 0);
    LosslessJpegOptions rotate;
    rotate.transform = JpegTransform::Rotate90;
    rotate.keepFileTime = true;
    ASSERT_TRUE(photo::TransformJpegLossless(src, src, rotate));
    RgbPicture rotated = RunToPnm({"/usr/bin/djpeg", "-pnm", src.string()});
    EXPECT_EQ(rotated.width, 117);
    EXPECT_EQ(rotated.height, 203);
    struct stat st {};
    ASSERT_EQ(stat(src.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 2000000);

    // A truncated source: fails when warnings count, works when they are ignored. A failure
    // leaves the destination as it was and no temporary file behind.
    const std::string whole = ReadBytes(src);
    // Two thirds of the file leaves the headers in place but ends the picture data early, which
    // the JPEG library reports as a warning rather than an error.
    WriteBytes(dir / "cut.jpg", whole.substr(0, whole.size() * 2 / 3));
    WriteBytes(dir / "dest.jpg", "previous contents");
    LosslessJpegOptions strict;
    strict.ignoreWarnings = false;
    EXPECT_FALSE(photo::TransformJpegLossless(dir / "cut.jpg", dir / "dest.jpg", strict));
    // Must be checked before the next call, which succeeds with the default options and replaces
    // dest.jpg.
    EXPECT_EQ(ReadBytes(dir / "dest.jpg"), "previous contents");
    EXPECT_TRUE(photo::TransformJpegLossless(dir / "cut.jpg", dir / "dest.jpg", LosslessJpegOptions{}));
    EXPECT_FALSE(photo::TransformJpegLossless(dir / "missing.jpg", dir / "new.jpg", LosslessJpegOptions{}));
    EXPECT_FALSE(std::filesystem::exists(dir / "new.jpg"));
    WriteBytes(dir / "text.jpg", "not a jpeg");
    EXPECT_FALSE(photo::TransformJpegLossless(dir / "text.jpg", dir / "text.jpg", LosslessJpegOptions{}));
    EXPECT_EQ(ReadBytes(dir / "text.jpg"), "not a jpeg");
    int entries = 0;
    // The bool adds 0 or 1, so entries counts names starting with a dot. Coming last, the loop
    // covers the successful calls above as well as the failed ones.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        entries += e.path().filename().string()[0] == '.';
    EXPECT_EQ(entries, 0);
}

// Hostile headers: a one-component JPEG declaring 2x2 sampling (its blocks laid out one per
// MCU all the same), and a small file claiming a picture far beyond the decoder's limits.
TEST_F(JpegLosslessTest, GreyWithOddSamplingAndHugeClaims) {
    auto grey = Make("grey22.jpg", {"-grayscale", "-sample", "2x2"});
    const std::string bytes = ReadBytes(grey);
    // Offsets from the SOF0 marker: length at 2, precision at 4, height at 5, width at 7,
    // component count at 9, first component id at 10 and its sampling factors at 11, one per half
    // byte.
    const size_t sof = bytes.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    ASSERT_EQ(uint8_t(bytes[sof + 9]), 1);  // one component
    ASSERT_EQ(uint8_t(bytes[sof + 11]), 0x22) << "cjpeg wrote other factors";
    // Unlike the first test, this one compares decoded pixels and not the file bytes.
    for (int t = 0; t < 8; ++t)
        for (bool trim : {false, true}) {
            LosslessJpegOptions o;
            o.transform = JpegTransform(t);
            o.trim = trim;
            SCOPED_TRACE(testing::Message() << "transform " << t << (trim ? " trim" : ""));
            auto ours = dir / "ours.jpg", theirs = dir / "theirs.jpg";
            ASSERT_TRUE(photo::TransformJpegLossless(grey, ours, o));
            auto argv = ReferenceArgs(o);
            argv.insert(argv.end(), {"-outfile", theirs.string(), grey.string()});
            ASSERT_TRUE(orv::test::Run(argv));
            RgbPicture decoded = RunToPnm({"/usr/bin/djpeg", "-pnm", ours.string()});
            ASSERT_GT(decoded.width, 0);
            EXPECT_TRUE(decoded == RunToPnm({"/usr/bin/djpeg", "-pnm", theirs.string()}));
        }

    // 20000 x 20000 announced by a file of a few hundred bytes: refused before any coefficient
    // array is made; the destination keeps what it held.
    auto small = Make("small.jpg", {});
    std::string claim = ReadBytes(small);
    const size_t at = claim.find("\xFF\xC0");
    ASSERT_NE(at, std::string::npos);
    // Height and width are big-endian pairs: 20000 is 0x4E20, so the bytes 4E 20 are written at
    // both places.
    for (size_t i : {at + 5, at + 7}) {
        claim[i] = char(20000 >> 8);
        claim[i + 1] = char(20000 & 0xFF);
    }
    WriteBytes(dir / "claim.jpg", claim.substr(0, 700));
    WriteBytes(dir / "dest.jpg", "previous contents");
    // 0 keeps the orientation and 5 is the 90 degree rotation, which swaps the axes. The default
    // options accept a truncated source, as the test above shows, so the cut at 700 bytes does not
    // by itself explain a refusal.
    for (int t : {0, 5}) {
        LosslessJpegOptions o;
        o.transform = JpegTransform(t);
        EXPECT_FALSE(photo::TransformJpegLossless(dir / "claim.jpg", dir / "dest.jpg", o)) << t;
        EXPECT_EQ(ReadBytes(dir / "dest.jpg"), "previous contents");
    }
}

}  // namespace
