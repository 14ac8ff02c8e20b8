// The region operations and the layered reader from the command line (tools/imgop).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/Process.h"
#include "imaging/SelectionOps.h"
#include "tests/imaging/regions/RegionsTestSupport.h"

namespace {

// The exit code starts at -1, which no test here expects, so a run that leaves it unset fails the
// comparison. *output is written only when a capture came back.
int Imgop(const std::vector<std::string>& args, std::string* output = nullptr) {
    std::vector<std::string> argv = {ORV_IMGOP};
    argv.insert(argv.end(), args.begin(), args.end());
    int code = -1;
    auto out = orv::RunProcessCapture(argv, &code);
    if (output && out) *output = *out;
    return code;
}

// Steps three bytes at a time and keeps the first of each red-green-blue triple, giving one value
// per pixel.
std::vector<uint8_t> Reds(const std::filesystem::path& png) {
    const std::string rgb = orv::test::DecodeRgb(png);
    std::vector<uint8_t> reds;
    for (size_t i = 0; i < rgb.size(); i += 3) reds.push_back(uint8_t(rgb[i]));
    return reds;
}

TEST(ImgopRegions, SelectionOperationsWorkOnTheRedChannel) {
    const auto dir = orv::test::RegionsTempDir("imgop");
    const auto in = dir / "sel.png";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "40x30", "xc:black", "-fill", "rgb(255,0,0)", "-draw",
                                "rectangle 10,8 25,20", "-fill", "rgb(200,0,0)", "-draw", "point 33,4", in.string()}));
    orv::test::TestChannel channel(40, 30);
    channel.px = Reds(in);
    img::PixelRegion r = channel.Region();
    // Grows channel.px in place, so the same array is the expected picture for the tool's run with
    // the same 3 and 2.
    ASSERT_TRUE(img::GrowPixelRegion(r, 3, 2));
    const auto out = dir / "grown.png";
    ASSERT_EQ(0, Imgop({in.string(), out.string(), "region-grow", "3", "2"}));
    EXPECT_EQ(channel.px, Reds(out));

    std::string printed;
    ASSERT_EQ(0, Imgop({in.string(), out.string(), "region-distance"}, &printed));
    EXPECT_FALSE(printed.empty()) << "the largest distance is printed";
}

TEST(ImgopRegions, RefusalsWriteNothing) {
    const auto dir = orv::test::RegionsTempDir("imgop-refused");
    const auto in = dir / "in.png";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "10x10", "xc:gray", in.string()}));
    const auto out = dir / "out.png";
    // The nine weights are 1 in the centre and 0 around it, a valid 3 x 3 kernel, which leaves the
    // divisor as the reason to refuse.
    EXPECT_EQ(1, Imgop({in.string(), out.string(), "region-convolve", "3", "0", "0", "0", "0", "0", "0", "1", "0", "0",
                        "0", "0"}))
        << "divisor 0";
    EXPECT_EQ(1, Imgop({in.string(), out.string(), "region-subsample", "0", "5", "5"})) << "step 0";
    EXPECT_EQ(1, Imgop({in.string(), out.string(), "region-subsample", "2", "6", "5"})) << "larger than 10 / 2";
    // A 3 x 3 kernel needs nine weights and gets one. A wrong argument count exits with 2, a
    // refused value with 1.
    EXPECT_EQ(2, Imgop({in.string(), out.string(), "region-convolve", "3", "1", "0", "1"})) << "too few weights";
    // A layered file cut short: its reason, and no picture.
    std::ofstream(dir / "cut.psd", std::ios::binary) << std::string("8BPS\0\1\0\0\0\0\0\0\0\3", 14);
    EXPECT_EQ(1, Imgop({(dir / "cut.psd").string(), out.string(), "psd-layers"}));
    // Every refused run above names the same output path, so this one check covers them all.
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
