// The program's services behind the viewers' file commands: Publish uploads an edited download
// into the FTP folder it came from (a site tree connected to a writable server on 127.0.0.1),
// Update ZIP reports its outcome for a ZIP and for another archive kind.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include <filesystem>

#include "app/ViewerDocumentServices.h"
#include "archives/ZipEngine.h"
#include "common/Notifier.h"
#include "common/Process.h"
#include "ftp/gui/FtpPublish.h"
#include "ftp/gui/FtpTreeView.h"
#include "platform/profile/Profile.h"
#include "platform/secrets/SecretStore.h"
#include "tests/ftp/FtpTestSupport.h"
#include "tests/ftp/gui/FtpGuiTestSupport.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct ServiceNotices : orv::Notifier {
    std::vector<std::pair<orv::NoticeKind, std::string>> shown;
    void Show(orv::NoticeKind kind, const std::string& text, const std::string&) override {
        shown.emplace_back(kind, text);
    }
    void AskAsync(orv::Question q, orv::AnswerCallback reply) override { reply({q.fallback, {}}); }
};

struct ServiceNoticeScope {
    ServiceNotices texts;
    ServiceNoticeScope() { orv::SetNotifier(&texts); }
    ~ServiceNoticeScope() { orv::SetNotifier(nullptr); }
};

}  // namespace

TEST(ViewerServices, PublishUploadsAnOpenedDownloadBackIntoItsFolder) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    ServiceNoticeScope notices;
    const orv::app::DocumentServices services = orv::app::MakeViewerDocumentServices({});
    orv::test::ScratchDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "pub");
    orv::test::WriteFile(root / "pub" / "page.txt", "old text\n");
    // The edited copy of a download: the file the viewer saved.
    const fs::path local = dir / "open" / "page.txt";
    fs::create_directories(local.parent_path());
    orv::test::WriteFile(local, "new text\n");

    EXPECT_FALSE(services.publish(local, "FTP Neighborhood\\x\\")) << "no site tree yet";

    orv::ftp::test::ServerProcess server;
    ASSERT_TRUE(orv::ftp::test::StartTestServer(server, dir.Path(), {"pyftpd", "--writable", "--root", root.string()}));
    plat::Profile profile{dir / "test.ini"};
    plat::MemorySecretStore keyring;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "publish", wxPoint(0, 0), wxSize(400, 300));
    orv::ftp::gui::FtpTreeViewOptions options;
    options.siteFile = dir / "sites.kst";
    options.secrets = &keyring;
    auto* tree = new orv::ftp::gui::CFTPTreeView(frame, profile, options);
    tree->SetTargetView([](orv::ftp::SiteItemId, const std::string&, orv::ftp::SharedListing) {});
    std::string log;
    tree->onStatusRows = [&](std::vector<orv::ftp::StatusRow> rows) {
        for (const auto& r : rows) log += r.code + " " + r.message + "\n";
    };
    std::vector<std::string> opened;
    tree->onOpenFile = [&](const orv::ftp::OpenFileRequest& r) { opened.push_back(r.localPath); };
    // Publishing puts the edited file over the one it came from: the replace question is answered Yes.
    tree->askReplace = [](const orv::ftp::ReplaceQuestion&) { return int32_t(orv::ftp::REPLACE_YES); };
    orv::ftp::gui::TrackOpenedDownloads(tree);
    frame->Show();
    const orv::ftp::SiteItemId site =
        tree->Model().InsertSite(orv::ftp::gui::test::LoopbackSite(server.port, "Server"), tree->Model().Root());
    ASSERT_TRUE(tree->ConnectSite(site));
    ASSERT_TRUE(orv::ftp::gui::test::PumpUntil([&] {
        return tree->Model().Site(site) && tree->Model().Site(site)->Ready() &&
               tree->Model().FindRemoteItem(site, "/pub");
    }));

    // The engine's request for a downloaded file to open: the tree remembers its folder and still
    // hands the request on.
    orv::ftp::OpenFileRequest request;
    request.localPath = local.string();
    request.remoteFolder = "/pub";
    request.origin = site;
    tree->onOpenFile(request);
    EXPECT_EQ(opened, std::vector<std::string>{local.string()});
    const std::string origin = services.remoteOrigin(local);
    EXPECT_EQ(origin.rfind("FTP Neighborhood\\", 0), 0u) << origin;
    EXPECT_EQ(origin.substr(origin.size() - 5), "\\pub\\") << origin;
    EXPECT_EQ(services.remoteOrigin(dir / "other.txt"), "");

    ASSERT_TRUE(services.publish(local, origin));
    EXPECT_TRUE(orv::ftp::gui::test::PumpUntil([&] {
        return orv::test::ReadFile(root / "pub" / "page.txt") == "new text\n";
    })) << orv::test::ReadFile(root / "pub" / "page.txt")
        << log;

    // What cannot be published says why, and nothing is sent.
    notices.texts.shown.clear();
    struct Case {
        const char* name;
        fs::path file;
        std::string folder;
        orv::NoticeKind kind;
    } cases[] = {
        {"a folder the tree does not have", local, "FTP Neighborhood\\Nowhere\\pub\\", orv::NoticeKind::Warning},
        {"a file that is gone", dir / "gone.txt", origin, orv::NoticeKind::Error},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(services.publish(c.file, c.folder)) << c.name;
        ASSERT_FALSE(notices.texts.shown.empty()) << c.name;
        EXPECT_EQ(notices.texts.shown.back().first, c.kind) << c.name;
    }
    EXPECT_FALSE(fs::exists(root / "pub" / "gone.txt"));
    frame->Destroy();
    orv::ftp::gui::test::Pump(50);
}

TEST(ViewerServices, UpdateZipReportsWhatItDid) {
    for (const char* tool : {"/usr/bin/zip", "/usr/bin/unzip", "/usr/bin/tar"})
        if (!orv::test::HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
    orv::archives::RegisterFileTypeTests();
    ServiceNoticeScope notices;
    const orv::app::DocumentServices services = orv::app::MakeViewerDocumentServices({});
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "a.txt", "old\n");
    orv::SpawnOptions o;
    o.workingFolder = dir.Path();
    o.searchPath = false;
    ASSERT_EQ(orv::RunProcess({"/usr/bin/zip", "-q", "pack.zip", "a.txt"}, o), 0);
    ASSERT_EQ(orv::RunProcess({"/usr/bin/tar", "-cf", "pack.tar", "a.txt"}, o), 0);
    orv::test::WriteFile(dir / "edited.txt", "new\n");

    // The update runs on a worker; its outcome comes on the UI thread.
    std::vector<bool> kept;
    const auto note = [&kept](bool updated) { kept.push_back(updated); };
    EXPECT_TRUE(services.updateZip(dir / "edited.txt", "a.txt", dir / "pack.zip", note));
    orv::ftp::gui::test::PumpUntil([&] { return !notices.texts.shown.empty(); });
    ASSERT_EQ(notices.texts.shown.size(), 1u);
    EXPECT_EQ(notices.texts.shown[0].first, orv::NoticeKind::Information);
    EXPECT_NE(notices.texts.shown[0].second.find("pack.zip"), std::string::npos);
    EXPECT_EQ(orv::RunProcessCapture({"/usr/bin/unzip", "-p", (dir / "pack.zip").string(), "a.txt"}).value_or(""),
              "new\n");

    // Another archive kind is refused in plain words, the archive untouched.
    const std::string tarBefore = orv::test::ReadFile(dir / "pack.tar");
    EXPECT_TRUE(services.updateZip(dir / "edited.txt", "a.txt", dir / "pack.tar", note));
    orv::ftp::gui::test::PumpUntil([&] { return notices.texts.shown.size() >= 2; });
    ASSERT_EQ(notices.texts.shown.size(), 2u);
    EXPECT_EQ(notices.texts.shown[1].first, orv::NoticeKind::Warning);
    EXPECT_NE(notices.texts.shown[1].second.find("cannot be updated"), std::string::npos);
    EXPECT_EQ(orv::test::ReadFile(dir / "pack.tar"), tarBefore);
    // Whoever asked learns whether the archive holds the file now (a picture is then saved).
    EXPECT_EQ(kept, (std::vector<bool>{true, false}));
}
