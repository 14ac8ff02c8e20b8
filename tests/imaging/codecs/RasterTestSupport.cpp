/*
 * Turns pictures from different sources into plain strings of RGB bytes, so that tests can compare
 * them directly. DibRgb does this for a bitmap block and NetpbmRgb for a file read by an outside
 * tool; both return an empty string on failure. SameRgb compares two such strings, and
 * ExpectDispatchers joins the three to check loading and saving against the tool.
 */
#include "tests/imaging/codecs/RasterTestSupport.h"

#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/SaveRequest.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {

std::string DibRgb(const img::PackedDib& dib) {
    if (dib.IsNull()) return {};
    img::CDibImage image;
    // The clone leaves the caller's block untouched.
    if (!image.Attach(dib.Clone())) return {};
    return ImageRgb(image);
}

::testing::AssertionResult SameRgb(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    // Stops at the first difference or at the shorter string's end. Dividing by 3 gives the pixel:
    // sample 7 is in pixel 2, printed from sample 6.
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    auto at = [](const std::string& s, size_t k) {
        std::string out;
        for (size_t j = k; j < k + 3 && j < s.size(); ++j) out += std::to_string(uint8_t(s[j])) + " ";
        return out;
    };
    return ::testing::AssertionFailure() << "lengths " << actual.size() << " and " << expected.size()
                                         << "; first difference at pixel " << i / 3 << ": " << at(actual, i / 3 * 3)
                                         << "against " << at(expected, i / 3 * 3);
}

std::string NetpbmRgb(const std::string& tool, const std::filesystem::path& file) {
    auto out = Run({tool, file.string()});
    if (!out) return {};
    auto pam = ParsePam(*out);
    if (!pam) return {};
    if (pam->depth == 3) return std::string(pam->samples.begin(), pam->samples.end());
    std::string rgb;
    // Each sample counts as one grey pixel: 9 becomes 9, 9, 9.
    for (uint8_t v : pam->samples) rgb.append(3, char(v));
    return rgb;
}

void ExpectDispatchers(const std::filesystem::path& file, uint16_t loadCode, const std::filesystem::path& saved,
                       int32_t saveFormat, const std::string& tool) {
    img::CDibImage image;
    ASSERT_TRUE(image.LoadFile(file, loadCode, false));
    EXPECT_TRUE(SameRgb(ImageRgb(image), NetpbmRgb(tool, file)));

    img::ImageSaveRequest request;
    request.path = saved;
    request.dib = MakeTestDib(24, 11, 5);
    request.formatCode = saveFormat;
    ASSERT_TRUE(img::WriteImageFile(request));
    EXPECT_TRUE(SameRgb(NetpbmRgb(tool, saved), DibRgb(request.dib)));
}

bool RunTo(const std::vector<std::string>& argv, const std::filesystem::path& out) {
    auto bytes = Run(argv);
    if (!bytes) return false;
    WriteFile(out, *bytes);
    return true;
}

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    // Zero bytes are kept, so {2, 0} gives two bytes.
    for (int v : values) s.push_back(char(v));
    return s;
}

}  // namespace orv::test
