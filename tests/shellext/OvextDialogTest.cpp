// OVEXT without an Orvix beside it, on the test display: the failure dialog shows the message,
// and once it is closed the status is 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
const char kXdotool[] = "/usr/bin/xdotool";

TEST(OvextDialogTest, MissingOrvixShowsTheDialogAndEndsWithOne) {
    if (!test::HaveTool(kXdotool)) ORV_SKIP_MISSING() << "xdotool missing";
    test::ScratchDir dir;
    for (const char* f : {"OVEXT", "orv_ovext_dialog.so"}) fs::copy_file(test::ProgramDir() / f, dir / f);
    const auto pid = orv::SpawnProcess({(dir / "OVEXT").string(), "--", "/p/a.jpg"});
    ASSERT_TRUE(pid.has_value());
    std::string window;
    for (int i = 0; i < 200 && window.empty(); ++i) {
        window = orv::RunProcessCapture({kXdotool, "search", "--onlyvisible", "--name", "^Orvella$"}).value_or("");
        if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(window.empty()) << "no dialog titled Orvella";
    window = window.substr(0, window.find('\n'));
    // The OK button fills the dialog's foot: a click there closes it on any window manager.
    const std::string geometry =
        orv::RunProcessCapture({kXdotool, "getwindowgeometry", "--shell", window}).value_or("");
    auto field = [&](const char* key) {
        const size_t at = geometry.find(std::string(key) + "=");
        return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + std::string(key).size() + 1));
    };
    const int x = field("X") + field("WIDTH") / 2, y = field("Y") + field("HEIGHT") - 12;
    orv::RunProcess({kXdotool, "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    EXPECT_EQ(orv::WaitProcess(*pid), 1);
}

}  // namespace
}  // namespace orv
