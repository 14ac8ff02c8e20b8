// The Orvix launcher: what it loads decides how fast a second start hands over, so its shared
// libraries are checked here (no toolkit, no display libraries, none of GIO, GObject, the keyring
// or GStreamer), as are the program proper's (no browser engine before an HTML window opens, no
// print client before the first print). And a launcher without the program proper beside it fails
// with a message instead of doing nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The shared libraries a program loads at start, as the dynamic loader lists them.
std::string LoadedLibraries(const fs::path& program) {
    int rc = -1;
    auto out = orv::RunProcessCapture({"/usr/bin/ldd", program.string()}, &rc);
    EXPECT_EQ(rc, 0) << program;
    return out.value_or("");
}

}  // namespace

TEST(Launcher, LoadsNoToolkitAndTheProgramNoBrowserEngine) {
    const std::string launcher = LoadedLibraries(orv::test::ProgramDir() / "Orvix");
    ASSERT_NE(launcher.find("libc.so"), std::string::npos) << launcher;
    for (const char* lib : {"libwx_", "libgtk-3", "libgdk", "libX11", "libwebkit2gtk", "libcairo", "libgio-2.0",
                            "libgobject-2.0", "libsecret-1", "libgstreamer-1.0"})
        EXPECT_EQ(launcher.find(lib), std::string::npos) << lib << " in\n" << launcher;

    const std::string program = LoadedLibraries(orv::test::ProgramDir() / "OrvixGui");
    ASSERT_NE(program.find("libwx_gtk3u_core"), std::string::npos) << program;
    for (const char* lib : {"libwebkit2gtk", "libjavascriptcoregtk", "libwx_gtk3u_webview", "libcups", "libgnutls"})
        EXPECT_EQ(program.find(lib), std::string::npos) << lib << " in\n" << program;

    const std::string module = LoadedLibraries(orv::test::ProgramDir() / "orv_htmlpage.so");
    EXPECT_NE(module.find("libwebkit2gtk"), std::string::npos) << "the module brings the engine:\n" << module;
    const std::string cups = LoadedLibraries(orv::test::ProgramDir() / "orv_cups.so");
    EXPECT_NE(cups.find("libcups"), std::string::npos) << "the module brings the print client:\n" << cups;
}

TEST(Launcher, WithoutTheProgramBesideItFailsWithAMessage) {
    orv::test::ScratchDir dir;
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    orv::test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").string());
    orv::test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    fs::copy_file(orv::test::ProgramDir() / "Orvix", dir / "Orvix");
    fs::permissions(dir / "Orvix", fs::perms::owner_all);
    int rc = -1;
    // stderr joined to the captured stdout by a fixed script; the program path is its argument.
    auto out = orv::RunProcessCapture({"/bin/sh", "-c", "exec \"$0\" /tmp 2>&1", (dir / "Orvix").string()}, &rc);
    EXPECT_EQ(rc, 127);
    ASSERT_TRUE(out);
    EXPECT_NE(out->find("cannot start"), std::string::npos) << *out;
    EXPECT_NE(out->find("OrvixGui"), std::string::npos) << *out;
}
