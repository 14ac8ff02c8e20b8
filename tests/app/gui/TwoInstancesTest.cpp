// Two real Orvix processes: the second start hands its path to the first and ends; damaged
// frames are refused; a first instance killed with SIGKILL does not block the next start; one
// that does not answer is asked once.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/core/HandOver.h"
#include "common/Process.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using orv::test::ScopedEnv;
using orv::test::ScratchDir;

namespace {

// A scratch user: own runtime, config and home folders, and the hook file the first instance
// writes what it receives to.
struct Session {
    ScratchDir dir;
    fs::path runtime = dir / "run";
    fs::path hook = dir / "hook.log";
    std::unique_ptr<ScopedEnv> env[5];

    Session() {
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(dir / "config");
        fs::create_directories(dir / "home");
        env[0] = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime.string());
        env[1] = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (dir / "config").string());
        env[2] = std::make_unique<ScopedEnv>("HOME", (dir / "home").string());
        env[3] = std::make_unique<ScopedEnv>("ORVIX_TEST_HOOK_FILE", hook.string());
        env[4] = std::make_unique<ScopedEnv>("ASAN_OPTIONS", "detect_leaks=0");
    }
    fs::path Program() const { return orv::test::ProgramDir() / "Orvix"; }
    std::string Hook() const { return fs::exists(hook) ? orv::test::ReadFile(hook) : std::string(); }

    // Waits (bounded, for slow machines) until the hook file holds `line`.
    bool WaitFor(const std::string& line) const {
        for (int i = 0; i < 1200; ++i) {
            if (Hook().find(line + "\n") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    pid_t StartFirst() {
        auto pid = orv::SpawnProcess({Program().string()}, {.searchPath = false, .nullStdio = true});
        EXPECT_TRUE(pid);
        return pid ? *pid : -1;
    }
    int RunSecond(const std::vector<std::string>& args, const fs::path& cwd) {
        std::vector<std::string> argv{Program().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return orv::RunProcess(argv, {.workingFolder = cwd, .searchPath = false, .nullStdio = true});
    }
};

sockaddr_un AddressOf(const fs::path& socketPath) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    return addr;
}

// Sends raw bytes to the instance socket, as a misbehaving peer would.
void SendRaw(const fs::path& socketPath, const std::string& bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr = AddressOf(socketPath);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char ack;
    (void)!::read(fd, &ack, 1);
    ::close(fd);
}

}  // namespace

TEST(TwoInstances, SecondStartHandsOverAndEnds) {
    Session s;
    pid_t first = s.StartFirst();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(s.WaitFor("ready")) << s.Hook();
    ASSERT_TRUE(fs::exists(s.runtime / "Orvella-instance.sock"));

    fs::create_directories(s.dir / "home" / "docs");
    orv::test::WriteFile(s.dir / "home" / "docs" / "a \"q\" b.txt", "x");
    // A relative path is resolved in the second start's folder, not the first's.
    EXPECT_EQ(s.RunSecond({"docs/a \"q\" b.txt"}, s.dir / "home"), 0);
    EXPECT_TRUE(s.WaitFor("handover open " + (s.dir / "home" / "docs" / "a \"q\" b.txt").string())) << s.Hook();
    EXPECT_EQ(s.RunSecond({}, s.dir.Path()), 0);
    EXPECT_TRUE(s.WaitFor("handover raise")) << s.Hook();
    EXPECT_EQ(s.RunSecond({"/StartupTrayIcon", "/tmp"}, s.dir.Path()), 0);
    EXPECT_EQ(s.RunSecond({"new\nline"}, s.dir.Path()), 0);
    EXPECT_TRUE(s.WaitFor("handover open " + s.dir.Path().string() + "/new\\nline")) << s.Hook();
    EXPECT_EQ(s.RunSecond({"/" + std::string(5000, 'x')}, s.dir.Path()), 0) << "too long: raise only";

    // Damaged frames from a peer of our own user are refused one by one; the instance lives on.
    SendRaw(s.runtime / "Orvella-instance.sock", "garbage, not a frame");
    auto frame = orv::app::EncodeHandOver({orv::app::HandOverKind::OpenPath, "/tmp"});
    SendRaw(s.runtime / "Orvella-instance.sock", std::string(frame.begin(), frame.end() - 2));
    EXPECT_TRUE(s.WaitFor("handover rejected 2")) << s.Hook();  // bad magic
    EXPECT_TRUE(s.WaitFor("handover rejected 1")) << s.Hook();  // truncated
    EXPECT_EQ(s.RunSecond({"/tmp"}, s.dir.Path()), 0);
    EXPECT_TRUE(s.WaitFor("handover open /tmp")) << s.Hook();

    // Stopped by its pid, the first instance saves its state and removes its socket.
    ASSERT_EQ(::kill(first, SIGTERM), 0);
    EXPECT_EQ(orv::WaitProcess(first), 0);
    EXPECT_FALSE(fs::exists(s.runtime / "Orvella-instance.sock"));
    plat::Profile saved(s.dir / "config" / "Kestrane" / "Orvella.ini");
    EXPECT_TRUE(saved.HasValue("Frame", "Window Placement"));
    EXPECT_TRUE(saved.HasValue("DockBars", "Layout"));
}

// The program draws nothing through OpenGL: on the test's X11 display it runs without the GL
// driver, which the toolkit's start would otherwise load.
TEST(TwoInstances, TheProgramRunsWithoutTheGlDriver) {
    Session s;
    ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr), noBackend("GDK_BACKEND", nullptr), noSetting("GDK_GL", nullptr);
    pid_t first = s.StartFirst();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(s.WaitFor("idle")) << s.Hook();
    const std::string maps = orv::test::ReadFile("/proc/" + std::to_string(first) + "/maps");
    EXPECT_NE(maps.find("libgtk-3"), std::string::npos);
    EXPECT_EQ(maps.find("libGLX"), std::string::npos);
    EXPECT_EQ(maps.find("_dri.so"), std::string::npos);
    ASSERT_EQ(::kill(first, SIGTERM), 0);
    EXPECT_EQ(orv::WaitProcess(first), 0);
}

TEST(TwoInstances, KilledFirstInstanceDoesNotBlockTheNextStart) {
    Session s;
    pid_t first = s.StartFirst();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(s.WaitFor("ready")) << s.Hook();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    orv::WaitProcess(first);
    ASSERT_TRUE(fs::exists(s.runtime / "Orvella-instance.sock")) << "a stale socket is left";

    fs::remove(s.hook);
    // A damaged settings file must not stop the start either.
    fs::create_directories(s.dir / "config" / "Kestrane");
    orv::test::WriteFile(
        s.dir / "config" / "Kestrane" / "Orvella.ini",
        std::string("[Frame\nWindow Placement=str:1,2,3\n\x00\xff\xfe garbage\n[DockBars]\nLayout=int:7\n", 64));
    pid_t next = s.StartFirst();
    ASSERT_GT(next, 0);
    ASSERT_TRUE(s.WaitFor("ready")) << "the next start became the running instance: " << s.Hook();
    EXPECT_EQ(s.RunSecond({"/tmp"}, s.dir.Path()), 0);
    EXPECT_TRUE(s.WaitFor("handover open /tmp")) << s.Hook();
    ::kill(next, SIGTERM);
    EXPECT_EQ(orv::WaitProcess(next), 0);
}

TEST(TwoInstances, OneInstanceOffStartsASecondWindow) {
    Session s;
    fs::create_directories(s.dir / "config" / "Kestrane");
    orv::test::WriteFile(s.dir / "config" / "Kestrane" / "Orvella.ini", "[Options]\nOne Instance=int:0\n");
    pid_t first = s.StartFirst();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(s.WaitFor("ready")) << s.Hook();
    EXPECT_FALSE(fs::exists(s.runtime / "Orvella-instance.sock")) << "no single-instance socket";
    pid_t second = s.StartFirst();
    ASSERT_GT(second, 0);
    for (int i = 0; i < 1200; ++i) {
        std::string h = s.Hook();
        if (h.find("ready\n") != h.rfind("ready\n")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string h = s.Hook();
    EXPECT_NE(h.find("ready\n"), h.rfind("ready\n")) << "both started: " << h;
    ::kill(first, SIGTERM);
    ::kill(second, SIGTERM);
    EXPECT_EQ(orv::WaitProcess(first), 0);
    EXPECT_EQ(orv::WaitProcess(second), 0);
}

// A process that holds the instance socket but drops every frame unanswered (hung or broken):
// the start says so, asks it only once (each ask may wait long), and runs on its own.
TEST(TwoInstances, AnInstanceThatDoesNotAnswerIsAskedOnce) {
    Session s;
    const fs::path socketPath = s.runtime / "Orvella-instance.sock";
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr = AddressOf(socketPath);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    std::atomic<int> asked{0};
    std::atomic<bool> stop{false};
    std::thread mute([&] {
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept(listener, nullptr, nullptr);
            if (c < 0) continue;
            ++asked;
            ::close(c);  // no answer
        }
    });
    ScopedEnv quit("ORVIX_QUIT_AT_FIRST_IDLE", "1");
    // stderr joined to the captured stdout by a fixed script; the program path is its argument.
    int rc = -1;
    auto out = orv::RunProcessCapture({"/bin/sh", "-c", "exec \"$0\" /tmp 2>&1", s.Program().string()}, &rc);
    stop = true;
    mute.join();
    ::close(listener);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(asked.load(), 1) << "the start asked the mute instance once";
    EXPECT_TRUE(s.WaitFor("ready")) << "it ran on its own: " << s.Hook();
    ASSERT_TRUE(out);
    EXPECT_NE(out->find("does not answer"), std::string::npos) << *out;
    EXPECT_TRUE(fs::exists(socketPath)) << "the socket of the other process is left alone";
}
