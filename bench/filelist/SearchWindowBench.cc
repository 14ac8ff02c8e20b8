// A name search with a million results through the program's window: list pane 1 shown in a
// frame takes the search as the find form hands it over (name "*", subfolders searched) and
// shows every result in its details view, until the search has ended and the list is painted;
// beside `find` asked the same question (every subfolder and every entry whose name matches:
// -mindepth 1 ( -type d -o -iname '*' )) over the same tree of 1,000 folders of 1,000 empty
// files. The two counts of results must be equal ("found"); each side runs once before it is
// timed, so both find the tree in the cache.
#include <fcntl.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/frame.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/RemoveTree.h"
#include "bench/SideBySide.h"
#include "bench/WindowLoop.h"
#include "common/LocaleDates.h"
#include "common/Process.h"
#include "filelist/FindFormValues.h"
#include "filelist/ListPaneState.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/ListPane.h"
#include "filelist/gui/SearchList.h"
#include "platform/profile/Profile.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 1000;

const fs::path& Tree() {
    static const fs::path root = [] {
        std::string tmpl = (fs::temp_directory_path() / "orvbench-search-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) ORV_BENCH_FAIL();
        const fs::path r = fs::path(tmpl) / "tree";
        for (int d = 0; d < kFolders; ++d) {
            const fs::path folder = r / ("folder" + std::to_string(d));
            fs::create_directories(folder);
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const std::string name =
                    (folder / ("file" + std::to_string(d * kFilesPerFolder + f) + ".dat")).string();
                const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd < 0) ORV_BENCH_FAIL();
                ::close(fd);
            }
        }
        // Removed at exit by a copy of its name: the static path is gone by then.
        static const std::string* made = new std::string(tmpl);
        std::atexit([] { orv_bench::RemoveTree(*made); });
        return r;
    }();
    return root;
}

struct Window {
    fs::path home;
    std::unique_ptr<plat::Profile> profile;
    wxFrame* frame = nullptr;
    orv::CListPane* pane = nullptr;
    int paints = 0;

    Window() {
        home = orv_bench::StartToolkitAtHome("orv_bench_searchwindow");
        profile = std::make_unique<plat::Profile>(home / "profile.ini");
        frame = new wxFrame(nullptr, wxID_ANY, "search", wxPoint(0, 0), wxSize(1280, 1000));
        pane = new orv::CListPane(frame, 1, *profile, nullptr);
        pane->State().SetViewMode(orv::kViewDetails);
        pane->List().SetViewMode(orv::kViewDetails);
        frame->Show();
        orv_bench::RunLoopUntil([] { return false; }, 20, 200);
    }
    // The pane ends its workers and writes its settings before the process ends.
    ~Window() { delete frame; }
    // Starts the search as the form's Search button does.
    void Search(const fs::path& folder) {
        orv::FindFormValues v;
        v.folder = folder.string();
        v.name = "*";
        v.recurse = true;
        orv::FindCriteria criteria;
        if (orv::BuildFindCriteria(v, {}, criteria, orv::DateLocale::User()) != orv::FindFormError::kNone)
            ORV_BENCH_FAIL();
        pane->ShowSearchResults(criteria.folderText);
        pane->SearchList().StartSearch(criteria, v.recurse, false);
    }
    // Runs until the search ended and its rows are painted; the number of rows.
    size_t SearchToThePaintedEnd(const fs::path& folder) {
        if (!paintHooked) {
            paintHooked = true;
            for (wxWindow* w : pane->List().GetChildren())
                w->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
                    ++paints;
                    e.Skip();
                });
        }
        Search(folder);
        if (!orv_bench::RunLoopUntil([&] { return !pane->SearchList().IsSearching(); }, 10, 600000)) return 0;
        const int before = paints;
        pane->List().Refresh();
        pane->List().Update();
        orv_bench::RunLoopUntil([&] { return paints != before; }, 5, 1000);
        return pane->List().RowCount();
    }
    bool paintHooked = false;
};

Window& TheWindow() {
    static Window window;
    return window;
}

std::vector<std::string> FindArgv(const fs::path& folder) {
    return {"/usr/bin/find", folder.string(), "-mindepth", "1", "(", "-type", "d", "-o", "-iname", "*", ")"};
}

size_t FindCount(const fs::path& folder) {
    const auto out = orv::RunProcessCapture(FindArgv(folder), nullptr, size_t(512) << 20);
    return out ? size_t(std::count(out->begin(), out->end(), '\n')) : 0;
}

void SearchOurs(benchmark::State& state) {
    const fs::path& tree = Tree();
    Window& w = TheWindow();
    const size_t found = w.SearchToThePaintedEnd(tree);  // warm
    const size_t expected = FindCount(tree);
    if (found != expected || found == 0) {
        std::fprintf(stderr, "orv_bench: the window shows %zu results, find %zu\n", found, expected);
        state.SkipWithError("the window's results differ from find's");
        return;
    }
    for (auto _ : state)
        if (w.SearchToThePaintedEnd(tree) != expected) state.SkipWithError("another number of results");
    state.counters["found"] = double(found);
    state.counters["peak_MB"] = double(orv::bench::PeakKb()) / 1024;
}

void SearchFind(benchmark::State& state) {
    const fs::path& tree = Tree();
    size_t found = FindCount(tree);  // warm
    for (auto _ : state) found = FindCount(tree);
    state.counters["found"] = double(found);
}

}  // namespace

ORV_BENCH_PAIR(NameSearchWindowMillion, SearchOurs, SearchFind);
