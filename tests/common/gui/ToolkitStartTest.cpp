// The toolkit's start without its GL set-up: a probe program started on the test display under
// each environment prints what its start left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Process.h"
#include "common/gui/ToolkitStart.h"
#include "tests/support/TestSupport.h"

namespace {

using orv::test::ScopedEnv;

// The environment of a plain X11 session: no Wayland, no toolkit settings of the user's own.
struct X11Session {
    orv::test::ScratchDir runtime;
    ScopedEnv env[4] = {{"XDG_RUNTIME_DIR", runtime.Path().string()},
                        {"WAYLAND_DISPLAY", nullptr},
                        {"GDK_BACKEND", nullptr},
                        {"GDK_GL", nullptr}};
};

std::string Probe(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{ORV_TOOLKIT_START_PROBE};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = -1;
    const auto out = orv::RunProcessCapture(argv, &status);
    return out && status == 0 ? *out : "probe failed: " + std::to_string(status);
}

TEST(ToolkitStart, X11StartsWithoutTheGlDriverAndLeavesNoSetting) {
    if (!std::getenv("DISPLAY")) ORV_SKIP_MISSING() << "no display";
    const std::string display = std::getenv("DISPLAY");
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> env;
        std::vector<std::string> args;
        bool waylandSocket;
        const char* expected;
    };
    const Case cases[] = {
        {"plain X11", {}, {}, false, "gl=0 env=- args=1\n"},
        {"X11 asked for", {{"GDK_BACKEND", "x11"}}, {}, false, "gl=0 env=- args=1\n"},
        // The display option is the toolkit's, taken out as its own start takes it.
        {"display option", {}, {"--display", display}, false, "gl=0 env=- args=1\n"},
        {"other arguments stay", {}, {"a.txt"}, false, "gl=0 env=- args=2\n"},
        // The user's own setting stands, and reaches the programs started from here.
        {"user's GDK_GL", {{"GDK_GL", "legacy"}}, {}, false, "gl=1 env=legacy args=1\n"},
        // Where Wayland may be taken the toolkit's own start is left as it is.
        {"Wayland socket", {}, {}, true, "gl=1 env=- args=1\n"},
        {"Wayland first", {{"GDK_BACKEND", "wayland,x11"}}, {}, false, "gl=1 env=- args=1\n"},
    };
    for (const Case& c : cases) {
        X11Session session;
        if (c.waylandSocket) orv::test::WriteFile(session.runtime / "wayland-0", "");
        std::vector<std::unique_ptr<ScopedEnv>> env;
        for (const auto& [name, value] : c.env) env.push_back(std::make_unique<ScopedEnv>(name, value));
        EXPECT_EQ(Probe(c.args), c.expected) << c.what;
    }
}

TEST(ToolkitStart, X11IsToldFromTheEnvironment) {
    struct Case {
        const char *backend, *waylandDisplay, *display;
        bool waylandSocket, x11;
    };
    const Case cases[] = {
        {nullptr, nullptr, ":5", false, true},
        {"x11", "wayland-1", ":5", true, true},
        {"x11,wayland", nullptr, ":5", false, true},
        {"wayland", nullptr, ":5", false, false},
        {"*", nullptr, ":5", false, false},
        {nullptr, "wayland-1", ":5", false, false},
        {nullptr, nullptr, ":5", true, false},
        {nullptr, nullptr, nullptr, false, false},
        {nullptr, "", ":5", false, true},
    };
    for (const Case& c : cases) {
        orv::test::ScratchDir runtime;
        if (c.waylandSocket) orv::test::WriteFile(runtime / "wayland-0", "");
        ScopedEnv env[4] = {
            {"XDG_RUNTIME_DIR", runtime.Path().string()},
            c.backend ? ScopedEnv("GDK_BACKEND", c.backend) : ScopedEnv("GDK_BACKEND", nullptr),
            c.waylandDisplay ? ScopedEnv("WAYLAND_DISPLAY", c.waylandDisplay) : ScopedEnv("WAYLAND_DISPLAY", nullptr),
            c.display ? ScopedEnv("DISPLAY", c.display) : ScopedEnv("DISPLAY", nullptr)};
        EXPECT_EQ(orv::gui::ToolkitWillUseX11(), c.x11)
            << (c.backend ? c.backend : "-") << " " << (c.waylandDisplay ? c.waylandDisplay : "-") << " "
            << c.waylandSocket;
    }
}

}  // namespace
