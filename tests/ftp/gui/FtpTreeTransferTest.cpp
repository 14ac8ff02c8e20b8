// Transfers started from the FTP site tree against vsftpd on 127.0.0.1: the library's progress
// window opens for a download and an upload, shows the batch and closes when the queue ends; the
// connect and end-of-queue sounds follow the "FTP" settings, heard through the program's own
// player writing into wave files.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include <filesystem>
#include <future>
#include <memory>
#include <vector>

#include "ftp/gui/FtpTreeView.h"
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

}  // namespace
