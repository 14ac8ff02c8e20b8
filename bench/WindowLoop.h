// For benchmarks through a program window: the toolkit started once in the benchmark process
// (its settings and folders in a scratch home of its own), and the toolkit's own event loop run
// until a condition holds, as the program's loop runs while it works.
#pragma once

#include <stdlib.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

#include <filesystem>
#include <string>

#include "bench/SideBySide.h"

namespace orv_bench {

// Makes a scratch home below the temporary folder, points HOME and the XDG folders there, and
// starts the toolkit; the home.
inline std::filesystem::path StartToolkitAtHome(const char* programName) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvbench-home-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) ORV_BENCH_FAIL();
    const std::filesystem::path home = tmpl;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    struct BenchApp : wxApp {
        bool OnInit() override { return true; }
    };
    static int argc = 1;
    static std::string name;
    name = programName;
    static char* argv[] = {name.data(), nullptr};
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv)) ORV_BENCH_FAIL();
    wxTheApp->CallOnInit();
    return home;
}

// Runs the toolkit's event loop until `done` holds (looked at every `everyMs`), at most `limitMs`;
// whether it holds.
template <typename F>
bool RunLoopUntil(F done, int everyMs, long limitMs) {
    wxGUIEventLoop loop;
    wxStopWatch watch;
    bool met = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if ((met = done()) || watch.Time() > limitMs) loop.Exit();
    });
    timer.Start(everyMs);
    if (!(met = done())) loop.Run();
    timer.Stop();
    return met;
}

}  // namespace orv_bench
