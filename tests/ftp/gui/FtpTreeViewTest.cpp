// The FTP site tree view under a display, against real servers on 127.0.0.1: connecting shows
// "<root>" and its folders (a listing makes a folder bold), the commands act on the server's disk,
// a folder deleted on the server leaves the tree, and the dialogs open with what they should
// show. With ORV_FTP_SHOTS set to a folder, screenshots of the screen are left there.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <sys/stat.h>

#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <atomic>
#include <filesystem>

#include "common/Notifier.h"
#include "common/Process.h"
#include "common/gui/ShownText.h"
#include "common/ResourceText.h"
#include "ftp/FtpSiteFile.h"
#include "ftp/FtpTransferQueue.h"
#include "tests/ftp/gui/FtpGuiTestSupport.h"
#include "ftp/gui/FtpSiteDialogs.h"
#include "ftp/gui/FtpTreeView.h"
#include "platform/profile/Profile.h"
#include "platform/secrets/SecretStore.h"
#include "tests/ftp/FtpTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace orv::ftp;
using namespace orv::ftp::gui;
namespace fs = std::filesystem;
using namespace orv::ftp::gui::test;

namespace {

struct ViewFixture {
    orv::test::ScratchDir scratch;
    plat::Profile profile{scratch / "test.ini"};
    plat::MemorySecretStore keyring;
    wxFrame* frame = nullptr;
    CFTPTreeView* view = nullptr;
    std::vector<std::string> shown;  // remote paths the target view was given

    ViewFixture() {
        frame = new wxFrame(nullptr, wxID_ANY, "FTP sites", wxPoint(0, 0), wxSize(420, 520));
        FtpTreeViewOptions options;
        options.siteFile = scratch / "Orvixsite.kst";
        options.secrets = &keyring;
        view = new CFTPTreeView(frame, profile, options);
        view->SetTargetView([this](SiteItemId, const std::string& path, SharedListing) { shown.push_back(path); });
        frame->Show();
        Pump(100);
    }
    ~ViewFixture() {
        frame->Destroy();
        Pump(50);
    }
    SiteItemId AddSite(const std::string& folder, const std::string& name, int port) {
        FtpSiteRecord r;
        r.name = name;
        r.address = "127.0.0.1";
        r.port = port;
        r.anonymous = 1;
        r.password = "guest@example.org";
        r.passive = 1;
        SiteItemId parent = view->Model().InsertPathItems(folder, view->Model().Root(), nullptr);
        return view->Model().InsertSite(r, parent);
    }
    // A site of an anonymous server on the port, connected, its root listed and the session
    // free; 0 when that did not come.
    SiteItemId ConnectedSite(int port) {
        FtpSiteTree& m = view->Model();
        const SiteItemId site = AddSite("", "pyftpdlib", port);
        if (!view->ConnectSite(site)) return 0;
        const bool ready =
            PumpUntil([&] { return m.ServerRoot(site) && m.IsBold(m.ServerRoot(site)) && m.Site(site)->Ready(); });
        return ready ? site : 0;
    }
};

TEST(FtpTreeView, ConnectsListsAndCommandsActOnTheServer) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub" / "linux");
    fs::create_directories(root / "gone");
    fs::create_directories(root / "incoming");
    orv::test::WriteFile(root / "pub" / "readme.txt", "hello");
    orv::ftp::test::ServerProcess server;
    ASSERT_TRUE(
        orv::ftp::test::StartTestServer(server, serverDir.Path(), {"pyftpd", "--writable", "--root", root.string()}));

    ViewFixture f;
    FtpSiteTree& m = f.view->Model();
    SiteItemId site = f.AddSite("Clients/Local", "pyftpdlib", server.port);
    f.AddSite("Clients", "Elsewhere", 1);
    f.view->Select(site);
    ASSERT_TRUE(f.view->RunCommand(CMD_FTP_CONNECT));
    ASSERT_TRUE(PumpUntil([&] { return m.ServerRoot(site) && m.IsBold(m.ServerRoot(site)); }));
    const SiteItemId serverRoot = m.ServerRoot(site);
    EXPECT_EQ(m.Caption(serverRoot), "<root>");
    EXPECT_NE(m.FindRemoteItem(site, "/pub"), 0u);
    EXPECT_EQ(f.shown.back(), "/");
    // A double click on a connected site selects its "<root>", no second connection.
    wxTreeEvent activate(wxEVT_TREE_ITEM_ACTIVATED, f.view->Tree(), f.view->TreeItemOf(site));
    f.view->Tree()->GetEventHandler()->ProcessEvent(activate);
    EXPECT_EQ(f.view->CurrentItem(), serverRoot);

    // Selecting a folder lists it; it turns bold.
    const SiteItemId pub = m.FindRemoteItem(site, "/pub");
    f.view->Select(pub);
    ASSERT_TRUE(PumpUntil([&] { return m.IsBold(pub); }));
    EXPECT_TRUE(f.view->Tree()->IsBold(f.view->TreeItemOf(pub)));
    Shot("site-tree-connected");

    // New folder, CHMOD, Move to, Remember Current FTP Folder: checked on the disk.
    f.view->askText = [](const std::string&, const std::string&, std::string& value) {
        value = value == "/" ? "/incoming" : "made";
        return true;
    };
    f.view->askPermission = [](std::string& mode) {
        mode = "555";
        return true;
    };
    ASSERT_TRUE(f.view->RunCommand(CMD_FTP_NEW_FOLDER));
    ASSERT_TRUE(PumpUntil([&] { return fs::is_directory(root / "pub" / "made"); }));
    // A busy site refuses to move to an uncached folder: the new folder's relisting ends first.
    ASSERT_TRUE(PumpUntil([&] { return m.Site(site)->Ready(); }));
    const SiteItemId linux = m.FindRemoteItem(site, "/pub/linux");
    ASSERT_TRUE(PumpUntil([&] {
        // Selected again while a relisting the engine started after MKD still refuses it.
        if (f.view->Tree()->GetSelection() != f.view->TreeItemOf(linux) && m.Site(site)->Ready()) f.view->Select(linux);
        return m.IsBold(linux) && m.Site(site)->Ready();
    }));
    ASSERT_TRUE(f.view->RunCommand(CMD_FTP_CHMOD));
    ASSERT_TRUE(PumpUntil([&] {
        struct stat st {};
        return ::stat((root / "pub" / "linux").c_str(), &st) == 0 && (st.st_mode & 0777) == 0555;
    }));
    ASSERT_TRUE(PumpUntil([&] { return m.Site(site)->Ready(); }));
    ASSERT_TRUE(f.view->RunCommand(CMD_FTP_REMEMBER_FOLDER));
    EXPECT_EQ(m.Site(site)->ftpFolder, "/pub/linux/");
    EXPECT_EQ(m.Site(site)->address, "127.0.0.1/pub/linux/");
    ASSERT_TRUE(f.view->RunCommand(CMD_FTP_MOVE_TO));
    ASSERT_TRUE(PumpUntil([&] { return fs::is_directory(root / "incoming" / "linux"); }));

    // Dropped files: two files and a folder make three records; the folder gets its own subfolder.
    orv::test::ScratchDir local;
    orv::test::WriteFile(local / "one.txt", "1");
    orv::test::WriteFile(local / "two.txt", "22");
    fs::create_directories(local / "tree" / "sub");
    orv::test::WriteFile(local / "tree" / "sub" / "deep.txt", "333");
    ASSERT_TRUE(PumpUntil([&] { return m.Site(site)->Ready(); }));
    ASSERT_TRUE(f.view->UploadDroppedFiles(
        m.FindRemoteItem(site, "/pub"),
        {(local / "one.txt").string(), (local / "tree").string(), (local / "two.txt").string()}));
    ASSERT_TRUE(PumpUntil([&] {
        return fs::exists(root / "pub" / "one.txt") && fs::exists(root / "pub" / "two.txt") &&
               fs::exists(root / "pub" / "tree" / "sub" / "deep.txt");
    }));
    EXPECT_EQ(orv::test::ReadFile(root / "pub" / "tree" / "sub" / "deep.txt"), "333");

    // A folder deleted on the server leaves the tree at its parent's next listing.
    ASSERT_NE(m.FindRemoteItem(site, "/gone"), 0u);
    fs::remove(root / "gone");
    ASSERT_TRUE(PumpUntil([&] { return m.Site(site)->Ready(); }));
    f.view->Select(serverRoot);
    ASSERT_TRUE(f.view->RunCommand(CMD_FTP_REFRESH));
    ASSERT_TRUE(PumpUntil([&] { return m.FindRemoteItem(site, "/gone") == 0; }));

    // The remembered folder was saved; deleting the sites' folder asks and lasts.
    f.view->FlushSave();
    {
        FtpSiteTree loaded("FTP Neighborhood", "<root>");
        ASSERT_EQ(LoadSiteFile(f.scratch / "Orvixsite.kst", loaded).status, SiteFileStatus::Loaded);
        FtpSite* s = loaded.Site(loaded.FindItemByTreePath("FTP Neighborhood\\Clients\\Local\\pyftpdlib"));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->ftpFolder, "/pub/linux/");
    }
    std::string asked;
    f.view->confirm = [&](const std::string& text) {
        asked = text;
        return true;
    };
    f.view->Select(m.FindItemByTreePath("Clients"));
    ASSERT_TRUE(f.view->RunCommand(CMD_FTP_DELETE));
    EXPECT_NE(asked.find("4"), std::string::npos) << asked;  // two folders, two sites
    EXPECT_EQ(m.Count(), 1u);
    f.view->FlushSave();
    FtpSiteTree after("FTP Neighborhood", "<root>");
    ASSERT_EQ(LoadSiteFile(f.scratch / "Orvixsite.kst", after).status, SiteFileStatus::Loaded);
    EXPECT_EQ(after.Count(), 1u);
}

// F2 on a folder renames it on the server (RNFR/RNTO); the parent's listing that follows puts
// it back under its new name, and the selection stays on it: Delete then removes that folder,
// not its parent.
TEST(FtpTreeView, ARenamedFolderStaysSelectedForTheNextCommand) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub" / "old");
    fs::create_directories(root / "pub" / "other");
    orv::ftp::test::ServerProcess server;
    ASSERT_TRUE(
        orv::ftp::test::StartTestServer(server, serverDir.Path(), {"pyftpd", "--writable", "--root", root.string()}));

    ViewFixture f;
    FtpSiteTree& m = f.view->Model();
    const SiteItemId site = f.AddSite("Clients", "pyftpdlib", server.port);
    f.view->Select(site);
    ASSERT_TRUE(f.view->RunCommand(CMD_FTP_CONNECT));
    ASSERT_TRUE(PumpUntil([&] { return StartFolderShown(*f.view, site); }));
    const SiteItemId pub = m.FindRemoteItem(site, "/pub");
    ASSERT_NE(pub, 0u);
    f.view->Select(pub);
    ASSERT_TRUE(PumpUntil([&] { return m.IsBold(pub) && m.Site(site)->Ready(); }));
    const SiteItemId old = m.FindRemoteItem(site, "/pub/old");
    ASSERT_NE(old, 0u);
    f.view->Select(old);
    ASSERT_TRUE(PumpUntil([&] { return m.IsBold(old) && m.Site(site)->Ready(); }));

    // F2, the new name typed, Enter.
    ASSERT_TRUE(f.view->RunCommand(CMD_FTP_RENAME));
    wxTextCtrl* edit = f.view->Tree()->GetEditControl();
    ASSERT_NE(edit, nullptr);
    edit->SetValue("renamed");
    f.view->Tree()->EndEditLabel(f.view->TreeItemOf(old), false);
    ASSERT_TRUE(PumpUntil([&] { return fs::is_directory(root / "pub" / "renamed"); }));
    ASSERT_TRUE(PumpUntil([&] { return m.FindRemoteItem(site, "/pub/renamed") != 0 && m.Site(site)->Ready(); }));
    // The tree's idle time, when a selection lost with its item moves elsewhere.
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessIdle();
        Pump(40);
    }
    const SiteItemId renamed = m.FindRemoteItem(site, "/pub/renamed");
    EXPECT_EQ(m.FindRemoteItem(site, "/pub/old"), 0u);
    EXPECT_EQ(f.view->ItemOf(f.view->Tree()->GetSelection()), renamed) << "the selection left the renamed folder";

    // Delete acts on the renamed folder.
    ASSERT_TRUE(PumpUntil([&] { return m.Site(site)->Ready(); }));
    f.view->confirm = [](const std::string&) { return true; };
    ASSERT_TRUE(f.view->RunCommand(CMD_FTP_DELETE));
    ASSERT_TRUE(PumpUntil([&] { return !fs::exists(root / "pub" / "renamed"); }));
    EXPECT_TRUE(fs::is_directory(root / "pub" / "other"));
    EXPECT_TRUE(fs::is_directory(root / "pub"));
}

TEST(FtpTreeView, AFailedDownloadGivesTheReportAndRetryMovesTheRest) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub");
    orv::test::WriteFile(root / "pub" / "here.txt", "here");
    orv::ftp::test::ServerProcess server;
    ASSERT_TRUE(orv::ftp::test::StartTestServer(server, serverDir.Path(), {"pyftpd", "--root", root.string()}));
    // What the view's hooks write to outlives the view: a late end of the queue may still reach them
    // while the window closes.
    bool asked = false;
    std::vector<std::string> reported;
    orv::test::ScratchDir local;
    ViewFixture f;
    FtpSiteTree& m = f.view->Model();
    const SiteItemId site = f.ConnectedSite(server.port);
    ASSERT_NE(site, 0u);

    RemoteFolder record;
    record.isDownload = 1;
    record.sourceFolder = "/pub";
    record.targetFolder = local.Path().string();
    for (const char* name : {"here.txt", "gone.txt", "later.txt"}) {
        RemoteItem item;
        item.name = name;
        record.items.push_back(item);
    }
    RemoteFolderList list;
    list.push_back(std::move(record));
    f.view->confirm = [&](const std::string&) { return asked = true; };
    f.view->showReport = [&](RemoteFolderList& failed) {
        std::vector<ReportRow> rows = BuildReportRows(failed);
        for (const ReportRow& row : rows) reported.push_back(row.name + " " + row.error);
        // Remove the first row; the second file is put on the server before Retry.
        RemoveReportRows(failed, {rows.front()});
        orv::test::WriteFile(root / "pub" / "later.txt", "later");
        return true;
    };
    m.Site(site)->connection->StartTransfer(std::move(list));
    ASSERT_TRUE(PumpUntil([&] { return asked; }));
    EXPECT_EQ(reported, (std::vector<std::string>{"/pub/gone.txt 550", "/pub/later.txt 550"}));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(local / "later.txt"); }));
    // The retried queue ends with nothing failed and the session is free again.
    ASSERT_TRUE(PumpUntil([&] { return m.Site(site)->Ready(); }));
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(orv::test::ReadFile(local / "later.txt"), "later");
    EXPECT_EQ(orv::test::ReadFile(local / "here.txt"), "here");
    // The removed row is not tried again (the engine may keep an empty file of the first try).
    EXPECT_TRUE(!fs::exists(local / "gone.txt") || fs::file_size(local / "gone.txt") == 0);
}

// Download Folders over a folder holding a file and a folder whose names hold a CR: the rest
// comes down, the end of the walk asks whether to see what failed, and the report names both.
TEST(FtpTreeView, AFolderDownloadReportsNamesWithLineBreaks) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub" / "cr\rfolder");
    fs::create_directories(root / "pub" / "sub");
    orv::test::WriteFile(root / "pub" / "ok.txt", "ok");
    orv::test::WriteFile(root / "pub" / "cr\rfile.txt", "cr");
    orv::test::WriteFile(root / "pub" / "cr\rfolder" / "x.txt", "x");
    orv::test::WriteFile(root / "pub" / "sub" / "y.txt", "y");
    orv::ftp::test::ServerProcess server;
    ASSERT_TRUE(orv::ftp::test::StartTestServer(server, serverDir.Path(), {"pyftpd", "--root", root.string()}));
    std::string question;
    std::vector<std::string> reported;
    orv::test::ScratchDir local;
    ViewFixture f;
    FtpSiteTree& m = f.view->Model();
    const SiteItemId site = f.ConnectedSite(server.port);
    ASSERT_NE(site, 0u);
    const SiteItemId pub = m.FindRemoteItem(site, "/pub");
    ASSERT_NE(pub, 0u);
    f.view->Select(pub);
    ASSERT_TRUE(PumpUntil([&] { return m.IsBold(pub) && m.Site(site)->Ready(); }));
    f.view->askText = [&](const std::string&, const std::string&, std::string& value) {
        value = local.Path().string();
        return true;
    };
    f.view->confirm = [&](const std::string& text) {
        question = text;
        return true;
    };
    f.view->showReport = [&](RemoteFolderList& failed) {
        for (const ReportRow& row : BuildReportRows(failed)) reported.push_back(row.name + " | " + row.error);
        return false;
    };
    ASSERT_TRUE(f.view->RunCommand(CMD_FTP_DOWNLOAD_FOLDERS));
    ASSERT_TRUE(PumpUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(question, ::LoadResourceText(10305));
    std::sort(reported.begin(), reported.end());
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], std::string("/pub/cr\rfile.txt | ") + kLineBreakInName);
    EXPECT_EQ(reported[1], std::string("/pub/cr\rfolder | ") + kLineBreakInName);
    // The rest came down, below the folder named after the one chosen.
    bool ok = false, y = false;
    for (const auto& e : fs::recursive_directory_iterator(local.Path())) {
        ok = ok || (e.path().filename() == "ok.txt" && orv::test::ReadFile(e.path()) == "ok");
        y = y || (e.path().filename() == "y.txt" && orv::test::ReadFile(e.path()) == "y");
    }
    EXPECT_TRUE(ok && y);
}

// The folder question of Download Folders, answered as a user would: the text its box started
// with kept, `typed` put in its place when set, then OK pressed on the dialog itself.
class FolderQuestionAnswers : public wxModalDialogHook {
public:
    std::vector<wxString> started;
    std::optional<wxString> typed;

protected:
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxTextCtrl*>(dialog->FindWindow("IDC_VALUE"));
        if (!box) return wxID_NONE;
        wxTheApp->CallAfter([this, dialog, box] {
            started.push_back(box->GetValue());
            if (typed) box->SetValue(*typed);
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dialog);
            dialog->GetEventHandler()->ProcessEvent(ok);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

class NoticeRecorder : public orv::Notifier {
public:
    std::vector<std::string> shown;
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    void AskAsync(orv::Question, orv::AnswerCallback reply) override { reply(orv::Answer{orv::NoticeAnswer::Yes, {}}); }
};

std::set<std::string> TreeBelow(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(fs::relative(e.path(), root).native());
    return out;
}

// Names that are not UTF-8 on a server and in a remembered local folder: F2 on the server's
// dossier\xe9 starts from the name's bytes and "-old" typed after it renames the folder to
// dossier\xe9-old; Download Folders proposes the remembered local dossier\xe9 (not an empty box)
// and downloads into it, nothing made beside it; an emptied answer says so and moves nothing.
TEST(FtpTreeView, NamesThatAreNotUtf8KeepTheirBytesInTheRenameAndTheFolderQuestion) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub" / "dossier\xe9");
    orv::test::WriteFile(root / "pub" / "dossier\xe9" / "r\xe9sum\xe9.txt", "resume");
    fs::create_directories(root / "pub" / "docs");
    orv::test::WriteFile(root / "pub" / "docs" / "a.txt", "aaa");
    orv::ftp::test::ServerProcess server;
    ASSERT_TRUE(
        orv::ftp::test::StartTestServer(server, serverDir.Path(), {"pyftpd", "--writable", "--root", root.string()}));
    orv::test::ScratchDir localDir;
    const fs::path local = localDir / "dossier\xe9";
    fs::create_directories(local);
    NoticeRecorder notices;
    orv::SetNotifier(&notices);
    FolderQuestionAnswers answers;
    answers.Register();

    ViewFixture f;
    FtpSiteTree& m = f.view->Model();
    const SiteItemId site = f.ConnectedSite(server.port);
    ASSERT_NE(site, 0u);
    const SiteItemId pub = m.FindRemoteItem(site, "/pub");
    ASSERT_NE(pub, 0u);
    f.view->Select(pub);
    ASSERT_TRUE(PumpUntil([&] { return m.IsBold(pub) && m.Site(site)->Ready(); }));
    const SiteItemId old = m.FindRemoteItem(site, "/pub/dossier\xe9");
    ASSERT_NE(old, 0u);
    // (The test server cannot enter a folder whose name is not UTF-8: it is renamed unlisted.)
    f.view->Select(old);
    ASSERT_TRUE(PumpUntil([&] { return m.Site(site)->Ready(); }));

    // F2: the box holds the name's bytes; "-old" typed after them.
    ASSERT_TRUE(f.view->RunCommand(CMD_FTP_RENAME));
    wxTextCtrl* edit = f.view->Tree()->GetEditControl();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetValue(), orv::gui::ToolkitFileName("dossier\xe9"));
    edit->SetInsertionPointEnd();
    edit->WriteText("-old");
    f.view->Tree()->EndEditLabel(f.view->TreeItemOf(old), false);
    ASSERT_TRUE(PumpUntil([&] { return fs::is_directory(root / "pub" / "dossier\xe9-old"); }));
    EXPECT_FALSE(fs::exists(root / "pub" / "dossier\xe9"));
    EXPECT_EQ(TreeBelow(root / "pub"),
              (std::set<std::string>{"dossier\xe9-old", "dossier\xe9-old/r\xe9sum\xe9.txt", "docs", "docs/a.txt"}));
    ASSERT_TRUE(
        PumpUntil([&] { return m.FindRemoteItem(site, "/pub/dossier\xe9-old") != 0 && m.Site(site)->Ready(); }));
    const SiteItemId renamed = m.FindRemoteItem(site, "/pub/dossier\xe9-old");
    // The item shows the readable text again.
    EXPECT_EQ(f.view->Tree()->GetItemText(f.view->TreeItemOf(renamed)), orv::gui::ShownText("dossier\xe9-old"));

    // Download Folders of docs with the local dossier\xe9 remembered: the question proposes it, OK
    // downloads into it.
    f.view->confirm = [](const std::string&) { return true; };
    f.profile.WriteString("APP", "Download dir", local.string());
    const SiteItemId docs = m.FindRemoteItem(site, "/pub/docs");
    ASSERT_NE(docs, 0u);
    f.view->Select(docs);
    ASSERT_TRUE(PumpUntil([&] { return m.IsBold(docs) && m.Site(site)->Ready(); }));
    ASSERT_TRUE(f.view->RunCommand(CMD_FTP_DOWNLOAD_FOLDERS));
    ASSERT_EQ(answers.started.size(), 1u);
    EXPECT_EQ(answers.started[0], orv::gui::ToolkitFileName(local));
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& name : TreeBelow(local))
            if (fs::path(name).filename() == "a.txt") return m.Site(site)->Ready();
        return false;
    }));
    EXPECT_EQ(TreeBelow(localDir.Path()),
              (std::set<std::string>{"dossier\xe9", "dossier\xe9/docs", "dossier\xe9/docs/a.txt"}));
    EXPECT_EQ(orv::test::ReadFile(local / "docs" / "a.txt"), "aaa");
    EXPECT_EQ(f.profile.GetString("APP", "Download dir"), local.string());

    // An emptied answer: told, nothing moved.
    const auto before = TreeBelow(localDir.Path());
    answers.typed = wxString();
    notices.shown.clear();
    EXPECT_FALSE(f.view->RunCommand(CMD_FTP_DOWNLOAD_FOLDERS));
    ASSERT_EQ(answers.started.size(), 2u);
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_NE(notices.shown[0].find("no local folder"), std::string::npos) << notices.shown[0];
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(TreeBelow(localDir.Path()), before);
    answers.Unregister();
    orv::SetNotifier(nullptr);
}

// A progress window whose Cancel the user presses as soon as the first bytes arrive, in the
// first window only.
class CancelOnFirstBytes final : public FtpTransferProgress {
public:
    explicit CancelOnFirstBytes(std::shared_ptr<std::atomic<int>> windows) : number_(++*windows) {}
    void SetRange(int64_t, int64_t) override {}
    void SetPos(int64_t) override { cancelled_ = number_ == 1; }
    void SetStatus(const std::string&) override {}
    bool IsCancelled() const override { return cancelled_; }
    void StartBatch(int64_t, const std::string&) override {}
    void StartFile(int64_t, const std::string&) override {}
    void SkipFile(int64_t, const std::string&) override {}

private:
    int number_;
    std::atomic<bool> cancelled_{false};
};

// The user's Cancel is no failure: the end of the transfer asks nothing about failed
// transfers, and Resume brings what was left, whole.
TEST(FtpTreeView, ACancelledDownloadAsksNothingAndResumes) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub");
    std::string big(600000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    orv::test::WriteFile(root / "pub" / "big.bin", big);
    orv::ftp::test::ServerProcess server;
    ASSERT_TRUE(orv::ftp::test::StartTestServer(server, serverDir.Path(),
                                                {"pyftpd", "--root", root.string(), "--throttle", "300000"}));
    auto windows = std::make_shared<std::atomic<int>>(0);
    CFTPTreeView::SetProgressWindowFactory([windows](int, wxWindow*, bool) {
        return std::unique_ptr<orv::ProgressSink>(std::make_unique<CancelOnFirstBytes>(windows));
    });
    bool asked = false;
    orv::test::ScratchDir local;
    {
        ViewFixture f;
        FtpSiteTree& m = f.view->Model();
        SiteItemId site = f.AddSite("", "pyftpdlib", server.port);
        ASSERT_TRUE(f.view->ConnectSite(site));
        ASSERT_TRUE(
            PumpUntil([&] { return m.ServerRoot(site) && m.IsBold(m.ServerRoot(site)) && m.Site(site)->Ready(); }));
        f.view->confirm = [&](const std::string&) {
            asked = true;
            return false;  // no retry: the test goes on with Resume
        };
        RemoteFolder record;
        record.isDownload = 1;
        record.sourceFolder = "/pub";
        record.targetFolder = local.Path().string();
        RemoteItem item;
        item.name = "big.bin";
        item.size = big.size();
        record.items.push_back(item);
        RemoteFolderList list;
        list.push_back(std::move(record));
        m.Site(site)->connection->StartTransfer(std::move(list));
        ASSERT_TRUE(PumpUntil([&] { return m.Site(site)->retryList.has_value() && m.Site(site)->Ready(); }));
        Pump(200);
        EXPECT_FALSE(asked);
        EXPECT_FALSE(fs::exists(local / "big.bin"));
        const std::vector<ReportRow> rows = BuildReportRows(*m.Site(site)->retryList);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].error, ::LoadResourceText(65150));  // "User cancel the operation "
        f.view->Select(m.ServerRoot(site));
        ASSERT_TRUE(f.view->IsCommandEnabled(CMD_FTP_RESUME));
        ASSERT_TRUE(f.view->RunCommand(CMD_FTP_RESUME));
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(local / "big.bin") && m.Site(site)->Ready(); }));
        EXPECT_TRUE(orv::test::ReadFile(local / "big.bin") == big);
        EXPECT_FALSE(asked);
    }
    CFTPTreeView::SetProgressWindowFactory(nullptr);
}

TEST(FtpTreeView, KeepAliveNoopAfterTwoMinutesOnTheInjectedClock) {
    if (!orv::ftp::test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd missing";
    orv::test::ScratchDir serverDir;
    fs::create_directories(serverDir / "root" / "pub");
    orv::ftp::test::ServerProcess server;
    ASSERT_TRUE(orv::ftp::test::StartVsftpd(server, serverDir.Path(), serverDir / "root"));
    int64_t now = 1000;
    orv::test::ScratchDir scratch;
    plat::Profile profile(scratch / "t.ini");
    plat::MemorySecretStore keyring;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "FTP sites", wxPoint(0, 0), wxSize(420, 520));
    FtpTreeViewOptions options;
    options.siteFile = scratch / "s.kst";
    options.secrets = &keyring;
    options.clock = [&] { return now; };
    auto* view = new CFTPTreeView(frame, profile, options);
    frame->Show();
    FtpSiteRecord r;
    r.name = "vsftpd";
    r.address = "127.0.0.1";
    r.port = server.port;
    r.anonymous = 1;
    r.password = "guest@example.org";
    r.passive = 1;
    SiteItemId site = view->Model().InsertSite(r, view->Model().Root());
    ASSERT_TRUE(view->ConnectSite(site));
    ASSERT_TRUE(PumpUntil([&] { return StartFolderShown(*view, site); }));
    Shot("site-vsftpd");
    auto noops = [&] {
        auto commands = orv::ftp::test::VsftpdCommands(serverDir / "vsftpd.log");
        return std::count(commands.begin(), commands.end(), std::string("NOOP"));
    };
    now += 60;
    Pump(400);
    EXPECT_EQ(noops(), 0);
    now += 61;
    EXPECT_TRUE(PumpUntil([&] { return noops() == 1; }, 5000));
    frame->Destroy();
    Pump(50);
}

// Keys typed in the tree: Delete is the tree's command (it asks first); every other key moves
// the selection as in any tree.
TEST(FtpTreeView, KeysMoveTheSelectionAndDeleteAsks) {
    ViewFixture f;
    const SiteItemId a = f.AddSite("Clients", "Alpha", 21);
    const SiteItemId b = f.AddSite("Clients", "Beta", 21);
    FtpSiteTree& m = f.view->Model();
    const SiteItemId clients = m.Parent(a);
    wxTreeCtrl* tree = f.view->Tree();
    // As the toolkit delivers a key: the key-down event, and its character unless that was handled.
    auto press = [&](int code, bool shift = false) {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = code;
        down.m_shiftDown = shift;
        down.SetEventObject(tree);
        if (!tree->GetEventHandler()->ProcessEvent(down)) {
            wxKeyEvent character(down);
            character.SetEventType(wxEVT_CHAR);
            tree->GetEventHandler()->ProcessEvent(character);
        }
        Pump(20);
    };
    auto selected = [&] { return f.view->ItemOf(tree->GetSelection()); };
    f.view->Select(a);
    ASSERT_EQ(selected(), a);
    struct Step {
        int key;
        SiteItemId after;
    };
    for (const Step& step :
         {Step{WXK_DOWN, b}, Step{WXK_UP, a}, Step{WXK_UP, clients}, Step{WXK_END, b}, Step{WXK_HOME, m.Root()}}) {
        press(step.key);
        EXPECT_EQ(selected(), step.after) << "key " << step.key;
    }

    std::vector<std::string> asked;
    f.view->confirm = [&](const std::string& text) {
        asked.push_back(text);
        return false;
    };
    f.view->Select(b);
    press(WXK_DELETE);
    press(WXK_DELETE, true);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(m.Exists(b));
    EXPECT_EQ(selected(), b);
}

// Stop in the site tree's menu ends the listing of a folder in the file lists: enabled only
// while one is being listed, and off where the program gives no answer.
TEST(FtpTreeView, StopEndsTheFileListsListing) {
    ViewFixture f;
    const std::vector<int> menu = FtpTreeMenuCommands();
    EXPECT_NE(std::find(menu.begin(), menu.end(), CMD_FTP_STOP), menu.end()) << "no Stop in the menu";
    EXPECT_FALSE(f.view->IsCommandEnabled(CMD_FTP_STOP));
    bool listing = true;
    int stops = 0;
    f.view->browsing = [&] { return listing; };
    f.view->stopBrowsing = [&] {
        ++stops;
        listing = false;
    };
    EXPECT_TRUE(f.view->IsCommandEnabled(CMD_FTP_STOP));
    EXPECT_TRUE(f.view->RunCommand(CMD_FTP_STOP));
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(f.view->IsCommandEnabled(CMD_FTP_STOP));
    EXPECT_FALSE(f.view->RunCommand(CMD_FTP_STOP));
    EXPECT_EQ(stops, 1);
}

TEST(FtpSiteDialogs, OpenWithWhatTheyShow) {
    orv::test::ScratchDir scratch;
    plat::Profile profile(scratch / "d.ini");

    RemoteFolderList failed(2);
    failed[0].sourceFolder = "/pub";
    failed[0].reportCode = 550;
    failed[0].items.resize(2);
    failed[0].items[0].name = "a.iso";
    failed[0].items[1].name = "b.iso";
    failed[1].sourceFolder = "/pub/empty";
    failed[1].reportCode = REPORT_COLLIDE_WITH_FOLDER;
    {
        auto* report = new CTransferReportDlg(nullptr, failed);
        report->Show();
        wxListCtrl* list = report->List();
        ASSERT_EQ(list->GetItemCount(), 3);
        EXPECT_EQ(list->GetItemText(0, 2), "550");
        Shot("dialog-transfer-report");
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        report->RemoveSelected();
        EXPECT_EQ(list->GetItemCount(), 2);
        EXPECT_EQ(failed[0].items.size(), 1u);
        report->Destroy();
    }
    {
        auto* perm = new CFtpPermissionDlg(nullptr, profile);
        perm->Show();
        EXPECT_EQ(XRCCTRL(*perm, "IDC_MODE", wxTextCtrl)->GetValue(), "555");
        Shot("dialog-permission");
        perm->SetBox(1, true);
        EXPECT_EQ(XRCCTRL(*perm, "IDC_MODE", wxTextCtrl)->GetValue(), "755");
        perm->Destroy();
    }
    {
        CFtpFindDlg::Host host;
        auto* find = new CFtpFindDlg(nullptr, profile, "/pub", host);
        find->Show();
        RemoteItemList items(3);
        items[0].name = "big.iso", items[0].size = 3000000000ull;
        items[1].name = "small.iso", items[1].size = 2000000000ull;
        items[2].name = "sub", items[2].isFolder = 1;
        find->AddMatches("/pub", items);
        EXPECT_EQ(find->Rows().size(), 2u);
        find->SortBy(1);
        EXPECT_EQ(find->Rows().front().name, "small.iso");
        find->SortBy(1);
        EXPECT_EQ(find->Rows().front().name, "big.iso");
        Shot("dialog-find");
        find->Destroy();
    }
    {
        orv::test::WriteFile(scratch / "ftp.log",
                             "220 Welcome\r\nUSER anonymous\r\n331 Please specify the password.\r\n");
        auto* log = new CFtpLogDlg(nullptr, scratch / "ftp.log", {});
        log->Show();
        Shot("dialog-log");
        EXPECT_TRUE(log->SaveCopy(scratch / "copy.log"));
        EXPECT_EQ(orv::test::ReadFile(scratch / "copy.log"), orv::test::ReadFile(scratch / "ftp.log"));
        log->Destroy();
    }
    {
        auto* pw = new CFtpPasswordDlg(nullptr, false, "bob", true,
                                       "No desktop keyring answers: the password lasts until Orvella ends.");
        pw->Show();
        EXPECT_FALSE(XRCCTRL(*pw, "IDC_SAVE", wxCheckBox)->IsEnabled());
        EXPECT_FALSE(pw->Save());
        Shot("dialog-password-no-keyring");
        pw->Destroy();
    }
    Pump(50);
}

}  // namespace
