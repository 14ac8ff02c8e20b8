// Orvix's start: cold start to the first frame shown, beside the toolkit's minimal program
// built the same way; and the second-start hand-over round trip, beside starting a program that
// does nothing. Both need a display (run tools/bench.sh under xvfb-run).
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/SideBySide.h"
#include "common/Process.h"

namespace fs = std::filesystem;

namespace {

fs::path ProgramFolder() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return fs::path(buf).parent_path();
}

// A private user for the programs: own runtime, config and home folders.
struct BenchUser {
    fs::path root;
    BenchUser() {
        char tmpl[] = "/tmp/orvbench-XXXXXX";
        root = ::mkdtemp(tmpl) ? fs::path(tmpl) : fs::path();
        for (const char* d : {"run", "config", "home"}) fs::create_directories(root / d);
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("HOME", (root / "home").c_str(), 1);
        // No splash: the floor program has none either.
        fs::create_directories(root / "config" / "Kestrane");
        FILE* f = std::fopen((root / "config" / "Kestrane" / "Orvella.ini").c_str(), "w");
        if (f) {
            std::fputs("[APP]\nShow Splash Screen=int:0\n[Options]\nOne Instance=int:0\n", f);
            std::fclose(f);
        }
    }
    ~BenchUser() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

bool HaveDisplay(benchmark::State& state) {
    if (std::getenv("DISPLAY")) return true;
    state.SkipWithError("no display: run under xvfb-run");
    return false;
}

void RunToFirstFrame(benchmark::State& state, const fs::path& program) {
    if (!HaveDisplay(state)) return;
    if (!fs::exists(program)) {
        state.SkipWithError(("missing " + program.string()).c_str());
        return;
    }
    BenchUser user;
    ::setenv("ORVIX_QUIT_AT_FIRST_IDLE", "1", 1);
    for (auto _ : state) {
        int rc = orv::RunProcess({program.string()}, {.searchPath = false, .nullStdio = true});
        if (rc != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    ::unsetenv("ORVIX_QUIT_AT_FIRST_IDLE");
}

void StartOrvix(benchmark::State& state) { RunToFirstFrame(state, ProgramFolder() / "Orvix"); }
void StartMinimalWx(benchmark::State& state) { RunToFirstFrame(state, ProgramFolder() / "orv_bench_minimal_wx"); }

void HandOverOrvix(benchmark::State& state) {
    if (!HaveDisplay(state)) return;
    BenchUser user;
    // One instance on: the first start keeps running and takes every later start's path.
    FILE* f = std::fopen((user.root / "config" / "Kestrane" / "Orvella.ini").c_str(), "w");
    if (f) {
        std::fputs("[APP]\nShow Splash Screen=int:0\n", f);
        std::fclose(f);
    }
    const std::string program = (ProgramFolder() / "Orvix").string();
    auto first = orv::SpawnProcess({program}, {.searchPath = false, .nullStdio = true});
    if (!first) {
        state.SkipWithError("cannot start Orvix");
        return;
    }
    // Wait until the socket is up (a second start before that would become the first).
    for (int i = 0; i < 600 && !fs::exists(user.root / "run" / "Orvella-instance.sock"); ++i) ::usleep(50000);
    for (auto _ : state) orv::RunProcess({program, "/tmp"}, {.searchPath = false, .nullStdio = true});
    ::kill(*first, SIGTERM);
    orv::WaitProcess(*first);
}

void StartTrue(benchmark::State& state) {
    for (auto _ : state) orv::RunProcess({"/usr/bin/true"}, {.searchPath = false, .nullStdio = true});
}

}  // namespace

ORV_BENCH_PAIR(AppColdStartToFirstFrame, StartOrvix, StartMinimalWx);
ORV_BENCH_PAIR(AppSecondStartHandOver, HandOverOrvix, StartTrue);
