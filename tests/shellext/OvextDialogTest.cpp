// OVEXT without an Orvix beside it, on the test display: the failure dialog shows the message,
// and once it is closed the status is 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>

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
    // Other test programs share the display (and may show windows titled "Orvella"): only a window
    // of this OVEXT counts, and the click is tried again until OVEXT has ended, for 30 s at most.
    const std::string ownPid = std::to_string(*pid);
    int status = -1;
    bool seen = false;
    for (int i = 0; i < 600; ++i) {
        int wstatus = 0;
        if (waitpid(*pid, &wstatus, WNOHANG) == *pid) {
            status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
            break;
        }
        std::string window =
            orv::RunProcessCapture({kXdotool, "search", "--onlyvisible", "--pid", ownPid, "--name", "^Orvella$"})
                .value_or("");
        window = window.substr(0, window.find('\n'));
        if (!window.empty()) {
            seen = true;
            // The OK button fills the dialog's foot: a click there closes it on any window manager.
            const std::string geometry =
                orv::RunProcessCapture({kXdotool, "getwindowgeometry", "--shell", window}).value_or("");
            auto field = [&](const char* key) {
                const size_t at = geometry.find(std::string(key) + "=");
                return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + std::string(key).size() + 1));
            };
            const int x = field("X") + field("WIDTH") / 2, y = field("Y") + field("HEIGHT") - 12;
            orv::RunProcess({kXdotool, "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (status < 0) {
        kill(*pid, SIGKILL);
        orv::WaitProcess(*pid);
    }
    EXPECT_TRUE(seen) << "no dialog titled Orvella";
    EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace orv
