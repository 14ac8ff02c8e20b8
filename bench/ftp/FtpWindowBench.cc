// The download of a folder of 5,000 files of 4 KiB from vsftpd on 127.0.0.1 through the
// program's window, as the site tree's Download Folders runs it (the list pane shows the FTP view
// and its log, the library's progress window shows the files), until the progress window is gone
// and the log is painted, beside `lftp mirror` of the same folder. Before the first timing the
// two copies are compared file by file, and a difference ends the run.
//
// The window's own event loop runs throughout, as in the program, and looks at the progress
// window's status line every 20 ms; "progress_gap_ms" is the longest time the line stood still
// while the window was shown (a UI thread too busy to run the look counts as standing still).
// Longer than a second fails the run.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bench/RemoveTree.h"
#include "bench/SideBySide.h"
#include "bench/WindowLoop.h"
#include "bench/ftp/BenchFtpServer.h"
#include "common/Process.h"
#include "filelist/gui/ListPane.h"
#include "ftp/FtpSite.h"
#include "ftp/gui/FtpTreeView.h"
#include "ftp/gui/FtpView.h"
#include "ovmessage/TransferProgressWindow.h"
#include "platform/profile/Profile.h"
#include "platform/secrets/SecretStore.h"

namespace fs = std::filesystem;
using namespace orv::ftp;
using namespace orv::ftp::gui;

namespace {

constexpr int kFiles = 5000;
constexpr size_t kFileBytes = 4096;
constexpr long kLongestStill = 1000;  // ms the progress line may stand still

// A folder "many" of kFiles files, each of its own bytes.
orv_bench::VsftpdServer& Server() {
    static orv_bench::VsftpdServer server(false, [](const fs::path& dir) {
        fs::create_directories(dir / "root" / "many");
        std::string bytes(kFileBytes, '\0');
        for (int i = 0; i < kFiles; ++i) {
            for (size_t b = 0; b < kFileBytes; ++b) bytes[b] = char('a' + (i * 31 + int(b)) % 26);
            std::ofstream(dir / "root" / "many" / ("file-" + std::to_string(i) + ".dat"), std::ios::binary) << bytes;
        }
    });
    return server;
}

// The transfer's progress window, the library's own, counted as it closes.
class CountedWindow final : public FtpTransferProgress {
public:
    CountedWindow(int kind, wxWindow* parent, bool showPause, std::atomic<int>& closed)
        : inner_(kind, parent, showPause), closed_(closed) {}
    ~CountedWindow() override { ++closed_; }
    void SetRange(int64_t low, int64_t high) override { inner_.SetRange(low, high); }
    void SetPos(int64_t pos) override { inner_.SetPos(pos); }
    void SetStatus(const std::string& text) override { inner_.SetStatus(text); }
    bool IsCancelled() const override { return inner_.IsCancelled(); }
    void StartBatch(int64_t count, const std::string& caption) override { inner_.StartBatch(count, caption); }
    void StartFile(int64_t number, const std::string& name) override { inner_.StartFile(number, name); }
    void SkipFile(int64_t number, const std::string& text) override { inner_.SkipFile(number, text); }

private:
    orv::ovmessage::TransferProgressWindow inner_;
    std::atomic<int>& closed_;
};

wxDialog* ProgressDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->GetName() == "ProgressDlg" && !d->IsBeingDeleted()) return d;
    return nullptr;
}

// The program's window: the site tree beside list pane 1, the site connected and its folder
// "many" selected.
struct Window {
    fs::path home;
    std::unique_ptr<plat::Profile> profile;
    plat::MemorySecretStore keyring;
    wxFrame* frame = nullptr;
    CFTPTreeView* tree = nullptr;
    orv::CListPane* pane = nullptr;
    SiteItemId site = 0;
    std::atomic<int> windowsClosed{0};
    int paints = 0;
    bool paintHooked = false;

    Window() {
        // The window's settings and folders are its own, not the user's; no sound plays.
        ::setenv("ORV_MUTE_SOUNDS", "1", 1);
        home = orv_bench::StartToolkitAtHome("orv_bench_ftpwindow");
        profile = std::make_unique<plat::Profile>(home / "profile.ini");
        CFTPTreeView::SetProgressWindowFactory([this](int kind, wxWindow* parent, bool showPause) {
            return std::unique_ptr<orv::ProgressSink>(
                std::make_unique<CountedWindow>(kind, parent, showPause, windowsClosed));
        });
        RegisterFtpPaneView(*profile);
        frame = new wxFrame(nullptr, wxID_ANY, "FTP", wxPoint(0, 0), wxSize(1280, 1000));
        auto* split = new wxSplitterWindow(frame);
        FtpTreeViewOptions options;
        options.siteFile = home / "sites.kst";
        options.secrets = &keyring;
        tree = new CFTPTreeView(split, *profile, options);
        pane = new orv::CListPane(split, 1, *profile, nullptr);
        split->SplitVertically(tree, pane, 320);
        AttachTreeToPane(
            tree, [this] { return pane; }, nullptr);
        frame->Show();

        const orv_bench::VsftpdServer& s = Server();
        FtpSiteRecord r;
        r.name = "bench";
        r.address = r.host = "127.0.0.1";
        r.port = s.port;
        r.anonymous = 1;
        r.password = "bench@example.org";
        r.passive = 1;
        FtpSiteTree& m = tree->Model();
        site = m.InsertSite(r, m.Root());
        if (!tree->ConnectSite(site)) ORV_BENCH_FAIL();
        const auto shown = [&] { return m.Site(site) && m.Site(site)->Ready() && FtpViewOfPane(pane, false); };
        if (!orv_bench::RunLoopUntil(shown, 20, 60000)) ORV_BENCH_FAIL();
        const SiteItemId many = m.InsertRemotePath(fs::canonical(s.dir / "root").string() + "/many", site);
        if (!many) ORV_BENCH_FAIL();
        tree->Select(many);
        if (!orv_bench::RunLoopUntil([&] { return m.IsBold(many) && m.Site(site)->Ready(); }, 20, 60000))
            ORV_BENCH_FAIL();
        // The log's list, painted when the run ends.
        CFTPView* view = FtpViewOfPane(pane, false);
        if (!view) ORV_BENCH_FAIL();
        view->StatusList().Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
            ++paints;
            e.Skip();
        });
    }
    // The sessions and the pane end before the process does.
    ~Window() { delete frame; }
    bool Ready() { return tree->Model().Site(site) && tree->Model().Site(site)->Ready(); }
};

Window& TheWindow() {
    static Window window;
    return window;
}

// Every file of `ours` equals lftp's copy in `theirs`, and there are kFiles of them.
bool SameCopies(const fs::path& ours, const fs::path& theirs) {
    int count = 0;
    for (const auto& e : fs::directory_iterator(theirs)) {
        const fs::path mine = ours / e.path().filename();
        if (!fs::exists(mine)) return false;
        std::ifstream a(mine, std::ios::binary), b(e.path(), std::ios::binary);
        const std::string x((std::istreambuf_iterator<char>(a)), {}), y((std::istreambuf_iterator<char>(b)), {});
        if (x != y || x.size() != kFileBytes) return false;
        ++count;
    }
    return count == kFiles && std::distance(fs::directory_iterator(ours), fs::directory_iterator{}) == kFiles;
}

bool LftpMirror(const orv_bench::VsftpdServer& s, const fs::path& target) {
    int code = 0;
    return orv::RunProcessCapture({"/usr/bin/lftp", "-u", "anonymous,bench@", "-p", std::to_string(s.port), "-e",
                                   "set ftp:passive-mode on; mirror many " + target.string() + "; quit", "127.0.0.1"},
                                  &code) &&
           code == 0;
}

void DownloadOurs(benchmark::State& state) {
    Window& w = TheWindow();
    const orv_bench::VsftpdServer& s = Server();
    bool checked = false;
    long longestStill = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path target = w.home / ("down-" + std::to_string(n++));
        fs::create_directories(target);
        w.tree->askText = [target](const std::string&, const std::string&, std::string& value) {
            value = target.string();
            return true;
        };
        const int closedBefore = w.windowsClosed;
        wxDialog* dlg = nullptr;
        wxString line;
        wxStopWatch still;
        long runLongest = 0;
        state.ResumeTiming();
        if (!w.tree->RunCommand(CMD_FTP_DOWNLOAD_FOLDERS)) ORV_BENCH_FAIL();
        const bool done = orv_bench::RunLoopUntil(
            [&] {
                if (wxDialog* now = ProgressDialog()) {
                    if (now != dlg) {
                        dlg = now;
                        line.clear();
                        still.Start();
                    }
                    const auto* status = dynamic_cast<wxStaticText*>(wxWindow::FindWindowByName("status", dlg));
                    const wxString shown = status ? status->GetLabel() : wxString();
                    if (shown != line) {
                        line = shown;
                        still.Start();
                    }
                    runLongest = std::max(runLongest, still.Time());
                } else if (dlg) {
                    runLongest = std::max(runLongest, still.Time());  // until the window went
                    dlg = nullptr;
                }
                return w.windowsClosed > closedBefore && !ProgressDialog() && w.Ready();
            },
            20, 600000);
        // The log shows its last rows.
        const int before = w.paints;
        CFTPView* view = FtpViewOfPane(w.pane, false);
        view->StatusList().Refresh();
        view->StatusList().Update();
        orv_bench::RunLoopUntil([&] { return w.paints != before; }, 5, 1000);
        state.PauseTiming();
        if (!done) {
            state.SkipWithError("the download did not end");
            break;
        }
        longestStill = std::max(longestStill, runLongest);
        if (!checked) {
            checked = true;
            const fs::path theirs = w.home / "lftp-check";
            if (!LftpMirror(s, theirs) || !SameCopies(target / "many", theirs)) {
                std::fprintf(stderr, "orv_bench: the window's download differs from lftp mirror's\n");
                ORV_BENCH_FAIL();
            }
            orv_bench::RemoveTree(theirs);
        }
        orv_bench::RemoveTree(target);
        state.ResumeTiming();
    }
    state.counters["files"] = kFiles;
    state.counters["progress_gap_ms"] = double(longestStill);
    if (longestStill > kLongestStill) {
        std::fprintf(stderr, "orv_bench: the progress window's line stood still for %ld ms\n", longestStill);
        state.SkipWithError("the progress line stood still for more than a second");
    }
}

void DownloadLftp(benchmark::State& state) {
    const orv_bench::VsftpdServer& s = Server();
    const fs::path base = fs::path(s.dir) / "lftp-down";
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path target = base / std::to_string(n++);
        state.ResumeTiming();
        if (!LftpMirror(s, target)) state.SkipWithError("lftp mirror failed");
        state.PauseTiming();
        orv_bench::RemoveTree(target);
        state.ResumeTiming();
    }
    state.counters["files"] = kFiles;
}

}  // namespace

ORV_BENCH_PAIR(FtpDownload5000Files, DownloadOurs, DownloadLftp);
