// Orvix's start: cold start to the first frame shown (to the first idle pass, which the program
// reports), beside the toolkit's minimal program built the same way; and the second-start
// hand-over round trip, beside starting a program that does nothing. TextavoX's start and
// hand-over beside the floor and beside Orvix's (the hand-over run fails unless every second
// start exits 0 and the first instance lives through them all). The file managers' action: OVEXT
// started until the running Orvix has the path, beside a second start of Orvix itself until the
// same moment. All need a display (run tools/bench.sh under xvfb-run).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A private user for the programs: own runtime, config and home folders, for as long as it
// lives; the benchmarks after it get the process's own folders back.
struct BenchUser {
    fs::path root;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    void Set(const char* name, const fs::path& value) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    BenchUser() {
        std::string tmpl = (fs::temp_directory_path() / "orvbench-XXXXXX").string();
        root = ::mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::path();
        for (const char* d : {"run", "config", "home"}) fs::create_directories(root / d);
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
        Set("XDG_RUNTIME_DIR", root / "run");
        Set("XDG_CONFIG_HOME", root / "config");
        Set("HOME", root / "home");
        // No splash: the floor program has none either. Everything else as a new user has it
        // (one instance on: a cold start first looks for a running instance).
        fs::create_directories(root / "config" / "Kestrane");
        FILE* f = std::fopen((root / "config" / "Kestrane" / "Orvella.ini").c_str(), "w");
        if (f) {
            std::fputs("[APP]\nShow Splash Screen=int:0\n", f);
            std::fclose(f);
        }
    }
    ~BenchUser() {
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

bool HaveDisplay(benchmark::State& state) {
    if (std::getenv("DISPLAY")) return true;
    state.SkipWithError("no display: run under xvfb-run");
    return false;
}

// Starts `program` with its standard output on a pipe; -1 when it cannot start.
pid_t SpawnWithOutputPipe(const fs::path& program, int outFd) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Reads the program's output until the line it writes at its first idle pass (false at the end
// of its output without one).
bool WaitFirstFrameLine(int fd) {
    static constexpr std::string_view kLine = "first frame\n";
    std::string seen;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        seen.append(buf, size_t(n));
        if (seen.find(kLine) != std::string::npos) return true;
    }
}

// The time from the start until the program's first idle pass with its frame shown, which it
// reports on its standard output (ORVIX_QUIT_AT_FIRST_IDLE=1) before it ends as usual. Both sides
// are timed to that same moment: the ends of the programs (closing windows, saving settings)
// are not part of the start and are left out on both. Every run must still end with 0.
void RunToFirstFrame(benchmark::State& state, const fs::path& program) {
    if (!HaveDisplay(state)) return;
    if (!fs::exists(program)) {
        state.SkipWithError(("missing " + program.string()).c_str());
        return;
    }
    BenchUser user;
    ::setenv("ORVIX_QUIT_AT_FIRST_IDLE", "1", 1);
    const char* failure = nullptr;
    for (auto _ : state) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            failure = "no pipe";
            break;
        }
        const pid_t pid = SpawnWithOutputPipe(program, fds[1]);
        ::close(fds[1]);
        const bool reported = pid > 0 && WaitFirstFrameLine(fds[0]);
        state.PauseTiming();
        // The rest of the output, so that the program never writes into a closed pipe.
        char buf[512];
        while (::read(fds[0], buf, sizeof buf) > 0) {
        }
        ::close(fds[0]);
        const int rc = pid > 0 ? orv::WaitProcess(pid) : -1;
        state.ResumeTiming();
        if (!reported || rc != 0) {
            failure = !reported ? "the program did not report its first frame" : "the program failed";
            break;
        }
    }
    ::unsetenv("ORVIX_QUIT_AT_FIRST_IDLE");
    if (failure) state.SkipWithError(failure);
}

void StartOrvix(benchmark::State& state) { RunToFirstFrame(state, ProgramFolder() / "Orvix"); }
void StartMinimalWx(benchmark::State& state) { RunToFirstFrame(state, ProgramFolder() / "orv_bench_minimal_wx"); }

// True while `pid` runs (not ended, not a zombie waiting to be reaped).
bool StillRunning(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

void StartTextavo(benchmark::State& state) { RunToFirstFrame(state, ProgramFolder() / "TextavoX"); }

// `program` started once, then every iteration a second start with a path, handed over.
void HandOver(benchmark::State& state, const char* name, const char* socketName) {
    if (!HaveDisplay(state)) return;
    // One instance on (the default): the first start keeps running and takes every later
    // start's path.
    BenchUser user;
    const std::string program = (ProgramFolder() / name).string();
    auto first = orv::SpawnProcess({program}, {.searchPath = false, .nullStdio = true});
    if (!first) {
        state.SkipWithError("cannot start the program");
        return;
    }
    // Wait until the socket is up (a second start before that would become the first).
    for (int i = 0; i < 600 && !fs::exists(user.root / "run" / socketName); ++i) ::usleep(50000);
    // Every second start must end with 0 (handed over), and the first must live through them all:
    // a second start that became an instance of its own, or one that took the first down, would
    // make the numbers meaningless.
    // (Checked before each start: once the first is gone, a second start would stay as the
    // running instance and never end.)
    int failedStarts = 0;
    bool firstAlive = true;
    for (auto _ : state) {
        if (!(firstAlive = StillRunning(*first))) break;
        if (orv::RunProcess({program, "/tmp"}, {.searchPath = false, .nullStdio = true}) != 0) ++failedStarts;
    }
    firstAlive = firstAlive && StillRunning(*first);
    if (firstAlive) ::kill(*first, SIGTERM);
    orv::WaitProcess(*first);
    if (failedStarts)
        state.SkipWithError((std::to_string(failedStarts) + " second starts did not exit 0").c_str());
    else if (!firstAlive)
        state.SkipWithError("the first instance ended during the hand-overs");
}

void HandOverOrvix(benchmark::State& state) { HandOver(state, "Orvix", "Orvella-instance.sock"); }

// The lines the running Orvix writes to its hook file, read from where the last look stopped.
class HookLog {
public:
    explicit HookLog(fs::path file) : file_(std::move(file)) {}
    // Until a line starting with `prefix` comes (false after about `seconds`).
    bool WaitLine(std::string_view prefix, int seconds) {
        for (long i = 0; i < seconds * 10000L; ++i) {
            if (FILE* f = std::fopen(file_.c_str(), "rb")) {
                std::fseek(f, long(offset_), SEEK_SET);
                char buf[4096];
                const size_t n = std::fread(buf, 1, sizeof buf, f);
                std::fclose(f);
                pending_.append(buf, n);
                offset_ += n;
            }
            for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                const bool found = std::string_view(pending_).substr(0, end).starts_with(prefix);
                pending_.erase(0, end + 1);
                if (found) return true;
            }
            ::usleep(100);
        }
        return false;
    }

private:
    fs::path file_;
    size_t offset_ = 0;
    std::string pending_;
};

// A running Orvix, up and idle, then every iteration `start` (a program and its arguments, the
// path an empty folder, cheap to show) until that Orvix reports the path received.
void StartToReceivedPath(benchmark::State& state, const std::vector<std::string>& start) {
    if (!HaveDisplay(state)) return;
    if (!fs::exists(start.front())) return state.SkipWithError(("missing " + start.front()).c_str());
    BenchUser user;
    const fs::path hook = user.root / "hook.log";
    user.Set("ORVIX_TEST_HOOK_FILE", hook);
    fs::create_directories(user.root / "empty");
    std::vector<std::string> argv = start;
    argv.push_back((user.root / "empty").string());
    auto first = orv::SpawnProcess({(ProgramFolder() / "Orvix").string()}, {.searchPath = false, .nullStdio = true});
    if (!first) return state.SkipWithError("cannot start the program");
    HookLog log(hook);
    const char* failure = log.WaitLine("idle", 120) ? nullptr : "the program did not come up";
    for (auto _ : state) {
        if (failure) break;
        if (!StillRunning(*first)) {
            failure = "the first instance ended";
            break;
        }
        if (orv::RunProcess(argv, {.searchPath = false, .nullStdio = true}) != 0 ||
            !log.WaitLine("handover open ", 10)) {
            failure = "a path did not reach the running instance";
            break;
        }
    }
    if (StillRunning(*first)) ::kill(*first, SIGTERM);
    orv::WaitProcess(*first);
    if (failure) state.SkipWithError(failure);
}

void OvextToRunningOrvix(benchmark::State& state) {
    StartToReceivedPath(state, {(ProgramFolder() / "OVEXT").string(), "--"});
}
void LauncherToRunningOrvix(benchmark::State& state) {
    StartToReceivedPath(state, {(ProgramFolder() / "Orvix").string()});
}
void HandOverTextavo(benchmark::State& state) { HandOver(state, "TextavoX", "Textavo-instance.sock"); }

void StartTrue(benchmark::State& state) {
    for (auto _ : state) orv::RunProcess({"/usr/bin/true"}, {.searchPath = false, .nullStdio = true});
}

}  // namespace

ORV_BENCH_PAIR(AppColdStartToFirstFrame, StartOrvix, StartMinimalWx);
ORV_BENCH_PAIR(AppSecondStartHandOver, HandOverOrvix, StartTrue);
ORV_BENCH_PAIR(OvextStartToRunningOrvix, OvextToRunningOrvix, LauncherToRunningOrvix);
ORV_BENCH_PAIR(TextavoColdStartToFirstFrame, StartTextavo, StartMinimalWx);
ORV_BENCH_PAIR(TextavoColdStartBesideOrvix, StartTextavo, StartOrvix);
ORV_BENCH_PAIR(TextavoSecondStartHandOver, HandOverTextavo, HandOverOrvix);
