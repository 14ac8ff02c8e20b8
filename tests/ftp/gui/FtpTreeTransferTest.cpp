// Transfers started from the FTP site tree against vsftpd on 127.0.0.1: the library's progress
// window opens for a download and an upload, shows the batch and closes when the queue ends; the
// connect and end-of-queue sounds follow the "FTP" settings, heard through the program's own
// player writing into wave files.
#include <gtest/gtest.h>

#include <wx/eventfilter.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/splitter.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <vector>

#include "filelist/ListPaneState.h"
#include "filelist/gui/ListPane.h"
#include "ftp/gui/FtpTreeView.h"
#include "ftp/gui/FtpView.h"
#include "ovmessage/TransferProgressWindow.h"
#include "common/Process.h"
#include "platform/profile/Profile.h"
#include "platform/secrets/SecretStore.h"
#include "platform/sound/SoundPlayer.h"
#include "tests/common/sounds/WaveCapture.h"
#include "tests/ftp/FtpTestSupport.h"
#include "tests/ftp/gui/FtpGuiTestSupport.h"
#include "tests/ovmessage/OvMessageGuiSupport.h"
#include "tests/support/TestSupport.h"

using namespace orv::ftp;
using namespace orv::ftp::gui;
using namespace orv::ftp::gui::test;
namespace fs = std::filesystem;

namespace {

// What the tree's progress windows showed: each window's kind, and for each file started the
// library's window title and status line as they stood on the UI thread at that moment.
struct WindowLog {
    std::vector<int> kinds;
    std::vector<std::string> seen;
};

// The library's window, with a look at it after each file start, queued behind the window's own
// steps: it sees the window as the user does.
class WatchedWindow final : public FtpTransferProgress {
public:
    WatchedWindow(int kind, wxWindow* parent, bool showPause, std::shared_ptr<WindowLog> log)
        : inner_(kind, parent, showPause), log_(std::move(log)) {
        wxTheApp->CallAfter([log = log_, kind] { log->kinds.push_back(kind); });  // the log is the UI thread's
    }
    void SetRange(int64_t low, int64_t high) override { inner_.SetRange(low, high); }
    void SetPos(int64_t pos) override { inner_.SetPos(pos); }
    void SetStatus(const std::string& text) override { inner_.SetStatus(text); }
    bool IsCancelled() const override { return inner_.IsCancelled(); }
    void StartBatch(int64_t count, const std::string& caption) override { inner_.StartBatch(count, caption); }
    void StartFile(int64_t number, const std::string& name) override {
        inner_.StartFile(number, name);
        // The engine waits here until the look is taken: a small file would be done, and its
        // window closed, before the UI thread got to it.
        auto looked = std::make_shared<std::promise<void>>();
        std::future<void> done = looked->get_future();
        wxTheApp->CallAfter([log = log_, looked] {
            wxDialog* dlg = orv::ovmessage::test::FindDialog("ProgressDlg");
            if (!dlg || !dlg->IsShown()) {
                log->seen.push_back("no window");
                return looked->set_value();
            }
            // The window takes its texts through its own queue and shows them when idle.
            dlg->CallAfter([dlg, log, looked] {
                wxIdleEvent idle;
                dlg->ProcessWindowEvent(idle);
                log->seen.push_back(std::string(dlg->GetTitle().utf8_str()) + " | " +
                                    orv::ovmessage::test::LabelOf(dlg, "status"));
                looked->set_value();
            });
        });
        done.wait_for(std::chrono::seconds(10));
    }
    void SkipFile(int64_t number, const std::string& text) override { inner_.SkipFile(number, text); }

private:
    orv::ovmessage::TransferProgressWindow inner_;
    std::shared_ptr<WindowLog> log_;
};

TEST(FtpTreeTransfers, TheProgressWindowOpensAndClosesAndTheSoundsFollowTheSettings) {
    if (!orv::ftp::test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "docs");
    fs::create_directories(root / "incoming");
    orv::test::WriteFile(root / "docs" / "a.txt", "aaa");
    orv::test::WriteFile(root / "docs" / "b.bin", std::string(200000, 'b'));
    // The anonymous session may run as another user: the scratch folders are open to it.
    fs::permissions(serverDir.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    for (const fs::path& d : {root, root / "docs", root / "incoming"}) fs::permissions(d, fs::perms::all);
    orv::ftp::test::ServerProcess server;
    ASSERT_TRUE(orv::ftp::test::StartVsftpd(server, serverDir.Path(), root, true));

    auto log = std::make_shared<WindowLog>();
    CFTPTreeView::SetProgressWindowFactory([log](int kind, wxWindow* parent, bool showPause) {
        return std::unique_ptr<orv::ProgressSink>(std::make_unique<WatchedWindow>(kind, parent, showPause, log));
    });
    orv::test::ScratchDir scratch;
    plat::Profile profile(scratch / "test.ini");
    // The user's own end sound: 20 blocks of 1,024 samples at 44.1 kHz, about 464 ms.
    const fs::path endWave = scratch / "end sound.wav";
    ASSERT_EQ(orv::RunProcess({"/usr/bin/gst-launch-1.0", "-q", "audiotestsrc", "num-buffers=20", "!", "wavenc", "!",
                               "filesink", "location=" + (scratch / "made.wav").string()}),
              0);
    fs::rename(scratch / "made.wav", endWave);
    profile.WriteString("FTP", "End Sound Wave", endWave.string());
    orv::test::ScratchDir heard;
    orv::test::CaptureSoundsInto(heard.Path());
    plat::SetSoundsMuted(false);
    plat::MemorySecretStore keyring;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "FTP sites", wxPoint(0, 0), wxSize(420, 520));
    FtpTreeViewOptions options;
    options.siteFile = scratch / "s.kst";
    options.secrets = &keyring;
    auto* view = new CFTPTreeView(frame, profile, options);
    frame->Show();

    FtpSiteTree& m = view->Model();
    const SiteItemId site = m.InsertSite(LoopbackSite(server.port), m.Root());
    ASSERT_TRUE(view->ConnectSite(site));
    ASSERT_TRUE(PumpUntil([&] { return StartFolderShown(*view, site); }));
    // The connect chime: two notes of 120 ms.
    ASSERT_TRUE(PumpUntil([&] { return orv::test::WaveMillis(heard / "sound-1.wav") >= 0; }));
    EXPECT_NEAR(orv::test::WaveMillis(heard / "sound-1.wav"), 240, 10);
    ASSERT_TRUE(PumpUntil([&] { return !plat::BackgroundSoundPlaying(); }));

    // Download Folders of the server's docs folder: the window shows each file, then goes.
    const std::string docs = fs::canonical(root).string() + "/docs";
    const SiteItemId docsItem = m.InsertRemotePath(docs, site);
    ASSERT_NE(docsItem, 0u);
    view->Select(docsItem);
    ASSERT_TRUE(PumpUntil([&] { return m.IsBold(docsItem) && m.Site(site)->Ready(); }));
    orv::test::ScratchDir local;
    view->askText = [&](const std::string&, const std::string&, std::string& value) {
        value = local.Path().string();
        return true;
    };
    ASSERT_TRUE(view->RunCommand(CMD_FTP_DOWNLOAD_FOLDERS));
    ASSERT_TRUE(PumpUntil([&] {
        return fs::exists(local / "docs" / "b.bin") && fs::file_size(local / "docs" / "b.bin") == 200000 &&
               m.Site(site)->Ready() && log->seen.size() == 2;
    }));
    Shot("site-tree-download-progress");
    // The window went and gave the frame it had disabled back.
    EXPECT_TRUE(PumpUntil([&] { return !orv::ovmessage::test::FindDialog("ProgressDlg") && frame->IsEnabled(); }));
    EXPECT_EQ(log->kinds, std::vector<int>{9});
    ASSERT_EQ(log->seen.size(), 2u);
    for (const std::string& s : log->seen)
        EXPECT_EQ(s.rfind("Starting to download files | Downloading file ", 0), 0u) << s;
    EXPECT_EQ(orv::test::ReadFile(local / "docs" / "a.txt"), "aaa");
    EXPECT_TRUE(PumpUntil([&] { return orv::test::WaveMillis(heard / "sound-2.wav") >= 0; }));
    EXPECT_NEAR(orv::test::WaveMillis(heard / "sound-2.wav"), orv::test::WaveMillis(endWave), 10);
    ASSERT_TRUE(PumpUntil([&] { return !plat::BackgroundSoundPlaying(); }));

    // An upload with "End Sound" off: its own window, and no sound at the end.
    profile.WriteInt("FTP", "End Sound", 0);
    orv::test::WriteFile(local / "up.txt", "up");
    const SiteItemId incoming = m.InsertRemotePath(fs::canonical(root).string() + "/incoming", site);
    ASSERT_TRUE(m.Site(site)->Ready());
    ASSERT_TRUE(view->UploadDroppedFiles(incoming, {(local / "up.txt").string()}));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(root / "incoming" / "up.txt") && m.Site(site)->Ready(); }));
    EXPECT_TRUE(PumpUntil([&] { return !orv::ovmessage::test::FindDialog("ProgressDlg") && frame->IsEnabled(); }));
    EXPECT_EQ(log->kinds, (std::vector<int>{9, 10}));
    ASSERT_EQ(log->seen.size(), 3u);
    EXPECT_EQ(log->seen[2], "Starting to upload files | Uploading file 1 of 1: up.txt");
    Pump(300);
    EXPECT_FALSE(fs::exists(heard / "sound-3.wav"));

    frame->Destroy();
    Pump(50);
    CFTPTreeView::SetProgressWindowFactory(nullptr);
    plat::StopBackgroundSound();
    plat::SetSoundsMuted(true);
    orv::test::StopCapturingSounds();
}

// A folder of many small files downloaded from the site tree into the program's list pane: the
// log shows every command the server received, in its order, though it takes them a batch at a
// time (a few a second, not one a row); a batch finds the pane's view without filling its
// address box again (what the user typed there stays); the progress window shows the files.
TEST(FtpTreeTransfers, AFolderOfManyFilesIsLoggedWholeInOrderInFewBatches) {
    if (!orv::ftp::test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    constexpr int kFiles = 300;
    fs::create_directories(root / "many");
    for (int i = 0; i < kFiles; ++i)
        orv::test::WriteFile(root / "many" / ("file-" + std::to_string(i) + ".txt"), std::string(size_t(i), 'x'));
    fs::permissions(serverDir.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    for (const fs::path& d : {root, root / "many"}) fs::permissions(d, fs::perms::all);
    orv::ftp::test::ServerProcess server;
    ASSERT_TRUE(orv::ftp::test::StartVsftpd(server, serverDir.Path(), root, false));

    orv::test::ScratchDir home;
    orv::test::ScopedEnv env("HOME", home.Path().string());
    plat::Profile profile(home / "test.ini");
    plat::MemorySecretStore keyring;
    CFTPTreeView::SetProgressWindowFactory([](int kind, wxWindow* parent, bool showPause) {
        return std::unique_ptr<orv::ProgressSink>(
            std::make_unique<orv::ovmessage::TransferProgressWindow>(kind, parent, showPause));
    });
    RegisterFtpPaneView(profile);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "FTP", wxPoint(0, 0), wxSize(900, 600));
    // The window goes before the settings it writes, also when a check fails on the way.
    struct Closer {
        wxFrame* frame;
        ~Closer() {
            frame->Destroy();
            Pump(50);
            CFTPTreeView::SetProgressWindowFactory(nullptr);
        }
    } closer{frame};
    auto* split = new wxSplitterWindow(frame);
    FtpTreeViewOptions options;
    options.siteFile = home / "s.kst";
    options.secrets = &keyring;
    auto* view = new CFTPTreeView(split, profile, options);
    auto* pane = new orv::CListPane(split, 1, profile, nullptr);
    split->SplitVertically(view, pane, 300);
    AttachTreeToPane(
        view, [pane] { return pane; }, nullptr);
    // Every batch handed to the pane, and whether the address box kept its text across it.
    size_t batches = 0, rows = 0;
    std::vector<std::string> commands;
    bool boxKept = true;
    auto toPane = view->onStatusRows;
    view->onStatusRows = [&, toPane](std::vector<StatusRow> batch) {
        ++batches;
        rows += batch.size();
        for (const StatusRow& r : batch)
            if (r.kind == StatusRowKind::Command) commands.push_back(r.message);
        const wxString before = pane->FtpAddressBox()->GetValue();
        toPane(std::move(batch));
        boxKept = boxKept && pane->FtpAddressBox()->GetValue() == before;
    };
    frame->Show();

    FtpSiteTree& m = view->Model();
    const SiteItemId site = m.InsertSite(LoopbackSite(server.port), m.Root());
    ASSERT_TRUE(view->ConnectSite(site));
    ASSERT_TRUE(PumpUntil([&] { return StartFolderShown(*view, site); }));
    const SiteItemId manyItem = m.InsertRemotePath(fs::canonical(root).string() + "/many", site);
    ASSERT_NE(manyItem, 0u);
    view->Select(manyItem);
    ASSERT_TRUE(PumpUntil([&] { return m.IsBold(manyItem) && m.Site(site)->Ready(); }));
    ASSERT_EQ(pane->State().PaneMode(), orv::kPaneFtp);
    // The user types an address meanwhile.
    pane->FtpAddressBox()->ChangeValue("/typed by the user");

    orv::test::ScratchDir local;
    view->askText = [&](const std::string&, const std::string&, std::string& value) {
        value = local.Path().string();
        return true;
    };
    const size_t batchesBefore = batches;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(view->RunCommand(CMD_FTP_DOWNLOAD_FOLDERS));
    // The window's status line as the user sees it, noted before every event the program handles:
    // the window's opening, its updates and its closing can all be handled in one turn of the
    // loop, between two looks of the wait below.
    struct StatusWatch : wxEventFilter {
        std::vector<std::string> lines;
        StatusWatch() { wxEvtHandler::AddFilter(this); }
        ~StatusWatch() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent&) override {
            wxDialog* dlg = orv::ovmessage::test::FindDialog("ProgressDlg");
            // (Not while the window is being made: its status line comes last.)
            if (dlg && wxWindow::FindWindowByName("status", dlg)) {
                const std::string line = orv::ovmessage::test::LabelOf(dlg, "status");
                if (lines.empty() || lines.back() != line) lines.push_back(line);
            }
            return Event_Skip;
        }
    } watch;
    const std::vector<std::string>& statusLines = watch.lines;
    auto allThere = [&] {
        for (int i = 0; i < kFiles; i += 37)
            if (!fs::exists(local / "many" / ("file-" + std::to_string(i) + ".txt"))) return false;
        const fs::path last = local / "many" / ("file-" + std::to_string(kFiles - 1) + ".txt");
        return fs::exists(last) && fs::file_size(last) == size_t(kFiles - 1) && m.Site(site)->Ready();
    };
    ASSERT_TRUE(PumpUntil(allThere, 120000));
    const auto spent = std::chrono::steady_clock::now() - start;
    // The log ends with the server's last command (the server's own readiness probe came and
    // quit before the site connected).
    std::vector<std::string> served;
    ASSERT_TRUE(PumpUntil([&] {
        served = orv::ftp::test::VsftpdCommands(serverDir / "vsftpd.log");
        served.erase(served.begin(), std::find_if(served.begin(), served.end(),
                                                  [](const std::string& c) { return c.rfind("USER ", 0) == 0; }));
        return !served.empty() && commands.size() >= served.size();
    })) << commands.size()
        << " commands logged, " << served.size() << " served";
    // The password line is masked in our log; the server logs its own mask.
    for (auto* list : {&commands, &served})
        for (std::string& c : *list)
            if (c.rfind("PASS ", 0) == 0) c = "PASS";
    EXPECT_EQ(commands, served);
    EXPECT_GT(rows, size_t(4 * kFiles));
    // At once, then at most one a fifth of a second (and one before each listing the view shows).
    EXPECT_LE(batches - batchesBefore, size_t(spent / std::chrono::milliseconds(200)) + 6)
        << rows << " rows in " << std::chrono::duration_cast<std::chrono::milliseconds>(spent).count() << " ms";
    EXPECT_TRUE(boxKept);
    EXPECT_EQ(pane->FtpAddressBox()->GetValue(), "/typed by the user");
    // The window's status line showed the files ("Downloading file N of 300: name").
    size_t fileLines = 0;
    for (const std::string& line : statusLines) fileLines += line.rfind("Downloading file ", 0) == 0;
    EXPECT_GE(fileLines, 1u) << statusLines.size();
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(fs::file_size(local / "many" / ("file-" + std::to_string(i) + ".txt")), size_t(i)) << i;
}

}  // namespace
