// Font heights follow the desktop's text scale (Xft.dpi) and not the HiDPI scale (GDK_SCALE),
// under which the toolkit already draws in logical pixels: a probe program started on the test
// display with its own X resources prints what it sees.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace {

// "<height of 8 points> <logical dpi>" as the probe prints them.
std::string Probe(const std::filesystem::path& resources, const char* gdkScale) {
    ::setenv("XENVIRONMENT", resources.c_str(), 1);
    if (gdkScale)
        ::setenv("GDK_SCALE", gdkScale, 1);
    else
        ::unsetenv("GDK_SCALE");
    int status = -1;
    const auto out = orv::RunProcessCapture({ORV_FONT_HEIGHT_PROBE}, &status);
    ::unsetenv("XENVIRONMENT");
    ::unsetenv("GDK_SCALE");
    return out && status == 0 ? *out : "probe failed: " + std::to_string(status);
}

TEST(ScreenMetrics, EightPointsFollowTheTextScaleNotTheHiDpiScale) {
    if (!std::getenv("DISPLAY")) ORV_SKIP_MISSING() << "no display";
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "96", "Xft.dpi: 96\n");
    orv::test::WriteFile(dir / "120", "Xft.dpi: 120\n");
    EXPECT_EQ(Probe(dir / "96", nullptr), "-11 96\n");
    EXPECT_EQ(Probe(dir / "120", nullptr), "-13 120\n");
    EXPECT_EQ(Probe(dir / "96", "2"), "-11 96\n");
}

}  // namespace
