// Opening a 50 MB text file named on the command line: TextavoX started with it, until its
// source window holds the file, beside Orvix started with the same file until its editor holds
// it. Each program says when the file is open through its hook file (the line the journeys read);
// the program is then ended outside the timed part. Needs a display (tools/bench.sh runs one).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/SideBySide.h"
#include "bench/texteditor/BenchTexts.h"
#include "common/Process.h"

namespace fs = std::filesystem;

namespace {

fs::path ProgramFolder() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return fs::path(buf).parent_path();
}

// A private user (runtime, config and home folders) and the 50 MB file, for one benchmark.
struct OpenRun {
    fs::path root, file, hook;
    std::string saved[4];
    static constexpr const char* kVars[4] = {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "HOME", "XDG_STATE_HOME"};
    bool hadVar[4] = {};

    OpenRun() {
        std::string tmpl = (fs::temp_directory_path() / "orvopen-XXXXXX").string();
        root = ::mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::path();
        const char* dirs[4] = {"run", "config", "home", "state"};
        for (int i = 0; i < 4; ++i) {
            fs::create_directories(root / dirs[i]);
            if (const char* old = std::getenv(kVars[i])) saved[i] = old, hadVar[i] = true;
            ::setenv(kVars[i], (root / dirs[i]).c_str(), 1);
        }
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
        // No splash, no second instance waiting: each start is a cold one.
        fs::create_directories(root / "config" / "Kestrane");
        std::ofstream(root / "config" / "Kestrane" / "Orvella.ini") << "[APP]\nShow Splash Screen=int:0\n";
        // The system's headers repeated to 50 MB, lines ended by LF.
        file = root / "fifty.txt";
        const std::string unit = orv::bench::SystemHeadersText(SIZE_MAX);
        std::ofstream out(file, std::ios::binary);
        for (size_t written = 0; written < (50u << 20); written += unit.size()) out << unit;
        hook = root / "hook.log";
    }
    ~OpenRun() {
        for (int i = 0; i < 4; ++i) {
            if (hadVar[i])
                ::setenv(kVars[i], saved[i].c_str(), 1);
            else
                ::unsetenv(kVars[i]);
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Whether the hook file holds a line starting with `prefix`.
    bool HookSays(const std::string& prefix) const {
        std::ifstream in(hook);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

// `program` started with the file, timed until its hook file says `opened` + the path.
void OpenInProgram(benchmark::State& state, const char* program, const char* hookVariable, const char* opened) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const fs::path exe = ProgramFolder() / program;
    if (!fs::exists(exe)) {
        state.SkipWithError(("missing " + exe.string()).c_str());
        return;
    }
    OpenRun run;
    ::setenv(hookVariable, run.hook.c_str(), 1);
    const std::string want = std::string(opened) + run.file.string();
    for (auto _ : state) {
        std::error_code ec;
        fs::remove(run.hook, ec);
        auto pid = orv::SpawnProcess({exe.string(), run.file.string()}, {.searchPath = false, .nullStdio = true});
        if (!pid) {
            state.SkipWithError("cannot start the program");
            break;
        }
        // A minute at most: a program that never opens the file fails the run.
        bool open = false;
        for (int i = 0; i < 60000 && !(open = run.HookSays(want)); ++i) ::usleep(1000);
        state.PauseTiming();
        ::kill(*pid, SIGKILL);
        orv::WaitProcess(*pid);
        fs::remove_all(run.root / "run", ec);
        fs::create_directories(run.root / "run", ec);
        fs::permissions(run.root / "run", fs::perms::owner_all, fs::perm_options::replace, ec);
        state.ResumeTiming();
        if (!open) {
            state.SkipWithError("the file did not open");
            break;
        }
    }
    ::unsetenv(hookVariable);
}

void OpenInTextavo(benchmark::State& state) {
    OpenInProgram(state, "TextavoX", "TEXTAVO_TEST_HOOK_FILE", "open source ");
}
void OpenInOrvixEditor(benchmark::State& state) {
    OpenInProgram(state, "Orvix", "ORVIX_TEST_HOOK_FILE", "viewer Source ");
}

}  // namespace

ORV_BENCH_PAIR(TextavoOpenFiftyMegabytes, OpenInTextavo, OpenInOrvixEditor);
