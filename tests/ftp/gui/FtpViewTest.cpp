// The FTP file view under a display, fed by a real site tree connected to a server on 127.0.0.1:
// the listing shows sorted with folders first, the filter and caption follow the pane's filter,
// the log has the conversation with the password masked, and the commands act on the server's
// files (download, open into the private temporary folder, rename, delete after one question,
// moves into a folder itself refused, the saved list).
#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/splitter.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "common/FileTypeCodes.h"
#include "common/Notifier.h"
#include "common/gui/ShownText.h"
#include "common/TempFolder.h"
#include "browser/DropRules.h"
#include "filelist/ListPaneState.h"
#include "filelist/gui/BaseListCtrl.h"
#include "filelist/gui/ListPane.h"
#include "ftp/FtpDragPayload.h"
#include "ftp/gui/FtpTreeView.h"
#include "ftp/gui/FtpView.h"
#include "platform/profile/Profile.h"
#include "platform/secrets/SecretStore.h"
#include "tests/ftp/FtpTestSupport.h"
#include "tests/ftp/gui/FtpGuiTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace orv::ftp;
using namespace orv::ftp::gui;
using namespace orv::ftp::gui::test;
namespace fs = std::filesystem;

namespace {

// Answers every question with the next scripted button (No when the script is empty).
class ScriptedNotifier : public orv::Notifier {
public:
    std::vector<orv::NoticeAnswer> answers;
    std::vector<std::string> asked, shown;
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    void AskAsync(orv::Question q, orv::AnswerCallback reply) override {
        asked.push_back(q.text);
        orv::Answer a;
        a.button = answers.empty() ? orv::NoticeAnswer::No : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        reply(a);
    }
};

struct Fixture {
    orv::ftp::test::ServerProcess server;  // outlives the tree's connections
    orv::test::ScratchDir scratch;
    plat::Profile profile{scratch / "test.ini"};
    plat::MemorySecretStore keyring;
    ScriptedNotifier notifier;
    wxFrame* frame = nullptr;
    CFTPTreeView* tree = nullptr;
    CFTPView* view = nullptr;
    std::string filter = "*.*";
    std::string caption;
    bool preview = false;  // the "no preview" option off
    std::vector<std::string> opened;

    Fixture() {
        orv::SetNotifier(&notifier);
        frame = new wxFrame(nullptr, wxID_ANY, "FTP view", wxPoint(0, 0), wxSize(900, 600));
        auto* split = new wxSplitterWindow(frame);
        FtpTreeViewOptions options;
        options.siteFile = scratch / "Orvixsite.kst";
        options.secrets = &keyring;
        tree = new CFTPTreeView(split, profile, options);
        FtpViewHost host;
        host.typeFilter = [this] { return filter; };
        host.setCaption = [this](const std::string& text) { caption = text; };
        host.noPreview = [this] { return !preview; };
        view = new CFTPView(split, profile, 0, std::move(host));
        split->SplitVertically(tree, view, 260);
        tree->SetTargetView([this](SiteItemId item, const std::string& path, SharedListing listing) {
            view->ShowFolder(tree, item, path, std::move(listing));
        });
        tree->onStatusRows = [this](std::vector<StatusRow> rows) { view->AddStatusRows(std::move(rows)); };
        tree->onOpenFile = [this](const OpenFileRequest& r) { opened.push_back(r.localPath); };
        frame->Show();
        Pump(100);
    }
    ~Fixture() {
        frame->Destroy();
        Pump(50);
        orv::SetNotifier(nullptr);
    }
    SiteItemId AddSite(int port) {
        FtpSiteRecord r;
        r.name = "Server";
        r.address = "127.0.0.1";
        r.port = port;
        r.anonymous = 1;
        r.password = "guest@example.org";
        r.passive = 1;
        return tree->Model().InsertSite(r, tree->Model().Root());
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (size_t r = 0; r < view->Model().RowCount(); ++r) names.push_back(view->Model().Row(r).name);
        return names;
    }
    std::string LogText() const {
        std::string t;
        for (size_t i = 0; i < view->Log().Size(); ++i)
            t += std::to_string(int(view->Log().Row(i).kind)) + " " + view->Log().Row(i).code + " " +
                 view->Log().Row(i).message + "\n";
        return t;
    }
    long RowOf(const std::string& name) const { return view->Model().FindRow(name); }
    void SelectRows(std::initializer_list<const char*> names) {
        view->List().SelectAllRows(false);
        for (const char* n : names) view->List().SetItemState(RowOf(n), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // Serves `root` with a writable pyftpdlib, connects and shows /pub; the site, 0 on failure.
    SiteItemId ServeAndShowPub(const fs::path& serverScratch, const fs::path& root) {
        if (!orv::ftp::test::StartTestServer(server, serverScratch, {"pyftpd", "--writable", "--root", root.string()}))
            return 0;
        const SiteItemId site = AddSite(server.port);
        if (!tree->ConnectSite(site)) return 0;
        if (!PumpUntil([&] { return Ready(site) && tree->Model().FindRemoteItem(site, "/pub"); })) return 0;
        tree->Select(tree->Model().FindRemoteItem(site, "/pub"));
        return PumpUntil([&] { return view->RemotePath() == "/pub" && Ready(site); }) ? site : 0;
    }
    bool Ready(SiteItemId site) { return tree->Model().Site(site) && tree->Model().Site(site)->Ready(); }
    // Waits until the folder on show lists `name` (or no longer lists it).
    bool WaitListed(SiteItemId site, const std::string& name, bool listed) {
        return PumpUntil([&] {
            if (Ready(site) && (RowOf(name) >= 0) != listed) view->RunCommand(43651);  // Refresh
            Pump(200);
            return (RowOf(name) >= 0) == listed;
        });
    }
};

TEST(FtpView, ListsSortsFiltersAndLogs) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub" / "docs" / "inner");
    fs::create_directories(root / "pub" / "Beta");
    orv::test::WriteFile(root / "pub" / "b.txt", std::string(20, 'b'));
    orv::test::WriteFile(root / "pub" / "A.txt", "a");
    orv::test::WriteFile(root / "pub" / "README", "readme");
    orv::test::WriteFile(root / "pub" / "with space ü.txt", "sp");
    orv::test::WriteFile(root / "pub" / "docs" / "inner" / "deep.txt", "deep");
    Fixture f;
    const SiteItemId site = f.ServeAndShowPub(serverDir.Path(), root);
    ASSERT_TRUE(site) << f.view->RemotePath() << f.LogText();

    // Folders first, then files, each by name without case.
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"Beta", "docs", "A.txt", "b.txt", "README", "with space ü.txt"}));
    EXPECT_EQ(f.caption, "Server - /pub");
    // Size sorts by value (20 after 6 after 2 after 1), descending puts folders last.
    f.view->RunCommand(CMD_FTPV_SORT_SIZE);
    f.view->RunCommand(CMD_FTPV_REVERSE);
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"b.txt", "README", "with space ü.txt", "A.txt", "Beta", "docs"}));
    f.view->RunCommand(CMD_FTPV_SORT_NAME);
    f.view->List().ClickColumn(0);  // the sorted column reverses
    EXPECT_EQ(f.Names().front(), "with space ü.txt");
    f.view->List().ClickColumn(0);

    // The pane's filter: files of the type and every folder.
    f.filter = "*.txt";
    f.view->FillList();
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"Beta", "docs", "A.txt", "b.txt", "with space ü.txt"}));
    EXPECT_EQ(f.caption, "Server - /pub [filtered]");
    Shot("ftp-view-filtered");

    // The log: connecting, the commands sent, the replies; never the password.
    bool connecting = false, user = false, reply = false;
    for (size_t i = 0; i < f.view->Log().Size(); ++i) {
        const StatusRow& r = f.view->Log().Row(i);
        connecting |= r.kind == StatusRowKind::Connecting && r.message.find("127.0.0.1") != std::string::npos;
        user |= r.kind == StatusRowKind::Command && r.code == "USER" && r.site == "Server";
        reply |= r.kind == StatusRowKind::Reply && r.code == "230";
        EXPECT_EQ(r.message.find("guest@example.org"), std::string::npos);
    }
    EXPECT_TRUE(connecting);
    EXPECT_TRUE(user);
    EXPECT_TRUE(reply);
    EXPECT_EQ(f.view->StatusList().GetItemCount(), long(f.view->Log().Size()));

    // Save File List: the bytes of the rows as shown; a folder that is not there is reported.
    const fs::path list = f.scratch / "list.txt";
    ASSERT_TRUE(f.view->SaveFileList(list.string()));
    EXPECT_EQ(orv::test::ReadFile(list), "/pub\t\r\nBeta\r\ndocs\r\nA.txt\r\nb.txt\r\nwith space ü.txt\r\n");
    EXPECT_EQ(f.profile.GetString("List", "Name"), "list.txt");
    EXPECT_FALSE(f.view->SaveFileList((f.scratch / "missing" / "list.txt").string()));
    ASSERT_EQ(f.notifier.shown.size(), 1u);
    EXPECT_NE(f.notifier.shown[0].find("Error writing file"), std::string::npos);

    // Download a file and a folder: the copies are equal.
    orv::test::ScratchDir local;
    f.SelectRows({"b.txt", "docs"});
    ASSERT_TRUE(f.view->DownloadSelection(local.Path().string()));
    ASSERT_TRUE(
        PumpUntil([&] { return fs::exists(local / "docs" / "inner" / "deep.txt") && fs::exists(local / "b.txt"); }));
    EXPECT_EQ(orv::test::ReadFile(local / "b.txt"), std::string(20, 'b'));
    EXPECT_EQ(orv::test::ReadFile(local / "docs" / "inner" / "deep.txt"), "deep");

    // Opening a row downloads it into the private temporary folder and asks to open it there.
    ASSERT_TRUE(PumpUntil([&] { return f.Ready(site); }));
    ASSERT_TRUE(f.view->OpenRow(f.RowOf("with space ü.txt"), 0));
    const fs::path openedPath = orv::ProgramTempFolder() / "Orvix90" / "pub" / "with space ü.txt";
    ASSERT_TRUE(PumpUntil([&] { return !f.opened.empty(); })) << f.LogText();
    EXPECT_EQ(f.opened.back(), openedPath.string());
    EXPECT_EQ(orv::test::ReadFile(openedPath), "sp");
}

// A folder whose name holds a CR, listed by a real server: a double-click on its row says in
// the view that FTP cannot send the name, and the view stays where it was.
TEST(FtpView, AFolderNameWithALineBreakIsSaidOnDoubleClick) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub" / "cr\rname");
    orv::test::WriteFile(root / "pub" / "a.txt", "a");
    Fixture f;
    const SiteItemId site = f.ServeAndShowPub(serverDir.Path(), root);
    ASSERT_TRUE(site) << f.view->RemotePath() << f.LogText();
    const long row = f.RowOf("cr\rname");
    ASSERT_GE(row, 0) << testing::PrintToString(f.Names());
    f.notifier.shown.clear();
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, f.view->List().GetId());
    activate.m_itemIndex = row;
    activate.SetEventObject(&f.view->List());
    f.view->List().GetEventHandler()->ProcessEvent(activate);
    ASSERT_TRUE(PumpUntil([&] { return !f.notifier.shown.empty() && f.Ready(site); })) << f.LogText();
    EXPECT_NE(f.notifier.shown[0].find("The folder name holds a line break, which FTP cannot send"), std::string::npos)
        << f.notifier.shown[0];
    EXPECT_EQ(f.view->RemotePath(), "/pub");
}

TEST(FtpView, CommandsActOnTheServerAfterTheirChecks) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub" / "docs" / "sub");
    orv::test::WriteFile(root / "pub" / "old.txt", "o");
    orv::test::WriteFile(root / "pub" / "keep.txt", "k");
    Fixture f;
    const SiteItemId site = f.ServeAndShowPub(serverDir.Path(), root);
    ASSERT_TRUE(site) << f.view->RemotePath() << f.LogText();
    // The password is sent masked in the log.
    bool pass = false;
    for (size_t i = 0; i < f.view->Log().Size(); ++i) {
        const StatusRow& r = f.view->Log().Row(i);
        pass |= r.kind == StatusRowKind::Command && r.code == "PASS" && r.message == "PASS ********";
    }
    EXPECT_TRUE(pass);

    // Rename through the row's label.
    ASSERT_TRUE(f.view->RenameRow(f.RowOf("old.txt"), "new name.txt"));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(root / "pub" / "new name.txt"); }));
    ASSERT_TRUE(f.WaitListed(site, "new name.txt", true));

    // Remember Folder on a selected folder row keeps that folder with the site.
    f.SelectRows({"docs"});
    ASSERT_TRUE(f.view->RunCommand(43850));
    EXPECT_EQ(f.tree->Model().Site(site)->ftpFolder, "/pub/docs/");
    EXPECT_EQ(f.tree->Model().Site(site)->address, "127.0.0.1/pub/docs/");

    // A folder moved into its own subfolder is refused before anything is sent.
    f.SelectRows({"docs"});
    EXPECT_FALSE(f.view->MoveSelectionTo("/pub/docs/sub"));
    EXPECT_FALSE(f.view->MoveSelectionTo("/pub/docs"));
    EXPECT_TRUE(fs::is_directory(root / "pub" / "docs"));

    // Delete asks once (count and first name); No keeps the file, Yes removes it.
    f.SelectRows({"keep.txt"});
    ASSERT_TRUE(f.view->DeleteSelection());
    ASSERT_EQ(f.notifier.asked.size(), 1u);
    EXPECT_NE(f.notifier.asked[0].find("1 item(s)"), std::string::npos);
    EXPECT_NE(f.notifier.asked[0].find("keep.txt"), std::string::npos);
    Pump(300);
    EXPECT_TRUE(fs::exists(root / "pub" / "keep.txt"));
    f.notifier.answers = {orv::NoticeAnswer::Yes};
    ASSERT_TRUE(PumpUntil([&] { return f.Ready(site); }));
    f.SelectRows({"keep.txt"});
    ASSERT_TRUE(f.view->DeleteSelection());
    ASSERT_TRUE(PumpUntil([&] { return !fs::exists(root / "pub" / "keep.txt"); }));

    // Back returns to the folder shown before.
    ASSERT_TRUE(PumpUntil([&] { return f.Ready(site); }));
    ASSERT_TRUE(f.view->FollowAddress("docs"));
    ASSERT_TRUE(PumpUntil([&] { return f.view->RemotePath() == "/pub/docs"; }));
    EXPECT_TRUE(f.view->CanGoBack());
    ASSERT_TRUE(PumpUntil([&] { return f.Ready(site); }));
    ASSERT_TRUE(f.view->GoBack());
    ASSERT_TRUE(PumpUntil([&] { return f.view->RemotePath() == "/pub"; }));
    EXPECT_TRUE(f.view->CanGoForward());
}

// F2 on a server's file whose name is not UTF-8: the in-place box starts from the name's bytes and
// "2" typed before the extension renames caf\xe9.jpg to caf\xe92.jpg on the server, nothing else.
TEST(FtpView, AnInPlaceRenameKeepsTheBytesOfTheNameTypedAround) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub");
    orv::test::WriteFile(root / "pub" / "caf\xe9.jpg", "jpeg");
    orv::test::WriteFile(root / "pub" / "keep.txt", "k");
    Fixture f;
    const SiteItemId site = f.ServeAndShowPub(serverDir.Path(), root);
    ASSERT_TRUE(site) << f.view->RemotePath() << f.LogText();
    ASSERT_TRUE(f.WaitListed(site, "caf\xe9.jpg", true));
    f.SelectRows({"caf\xe9.jpg"});
    ASSERT_TRUE(f.view->RunCommand(43024));
    wxTextCtrl* edit = f.view->List().GetEditControl();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetValue(), orv::gui::ToolkitFileName("caf\xe9.jpg"));
    edit->SetInsertionPoint(long(orv::gui::ToolkitFileName("caf\xe9").length()));
    edit->WriteText("2");
    f.view->List().EndEditLabel(false);
    ASSERT_TRUE(PumpUntil([&] {
        return fs::exists(root / "pub" /
                          "caf\xe9"
                          "2.jpg");
    }));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(root / "pub")) names.insert(e.path().filename().native());
    EXPECT_EQ(names, (std::set<std::string>{"caf\xe9"
                                            "2.jpg",
                                            "keep.txt"}));
    EXPECT_EQ(orv::test::ReadFile(root / "pub" /
                                  "caf\xe9"
                                  "2.jpg"),
              "jpeg");
    ASSERT_TRUE(f.WaitListed(site,
                             "caf\xe9"
                             "2.jpg",
                             true));
    EXPECT_EQ(f.view->List().GetItemText(f.RowOf("caf\xe9"
                                                 "2.jpg"),
                                         0),
              orv::gui::ShownText("caf\xe9"
                                  "2.jpg"));
}

// The view's Open As commands download the first selected row and hand it on with the type code
// of the viewer asked for (the name's type for Open As Default); Open in HTML Editor without a row
// starts the editor on its own, the others need a row.
TEST(FtpView, OpenAsCommandsHandTheirTypeCodes) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub");
    orv::test::WriteFile(root / "pub" / "page.htm", "<p>x</p>");
    Fixture f;
    const SiteItemId site = f.ServeAndShowPub(serverDir.Path(), root);
    ASSERT_TRUE(site) << f.view->RemotePath() << f.LogText();
    std::vector<std::pair<std::string, uint16_t>> opened;
    f.tree->onOpenFile = [&](const OpenFileRequest& r) { opened.emplace_back(r.localPath, r.fileType); };
    int editors = 0;
    f.view->startEditor = [&] { return ++editors, true; };
    EXPECT_FALSE(f.view->RunCommand(43791)) << "no row selected";
    EXPECT_TRUE(f.view->RunCommand(43661));
    EXPECT_EQ(editors, 1);
    const uint16_t fileTypeCommand = 45904 + 80 + 3;  // the file-type submenu: second group, fourth entry
    const struct {
        int command;
        uint16_t code;
    } cases[] = {{43523, orv::FileTypeOf("page.htm")},
                 {997, orv::FileTypeOf("page.htm")},
                 {43381, 500},
                 {40962, 501},
                 {43383, 502},
                 {43791, 219},
                 {43792, 550},
                 {43790, 306},
                 {43846, 557},
                 {43834, 504},
                 // (Open and Edit hand the file to the desktop's programs: journey ftp_open_edit.)
                 {fileTypeCommand, orv::CommandIdToFileType(fileTypeCommand)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(PumpUntil([&] { return f.Ready(site); }));
        f.SelectRows({"page.htm"});
        EXPECT_TRUE(f.view->IsCommandEnabled(c.command));
        const size_t before = opened.size();
        ASSERT_TRUE(f.view->RunCommand(c.command));
        ASSERT_TRUE(PumpUntil([&] { return opened.size() > before; })) << f.LogText();
        EXPECT_EQ(opened.back().second, c.code);
        EXPECT_EQ(orv::test::ReadFile(opened.back().first), "<p>x</p>");
    }
    EXPECT_NE(orv::CommandIdToFileType(fileTypeCommand), 0);
    EXPECT_EQ(editors, 1);

    // In the program the downloaded file goes to the viewer of its code.
    std::vector<std::pair<std::string, uint16_t>> typed;
    AttachTreeToPane(
        f.tree, [] { return nullptr; },
        [&](const std::string& path, uint16_t code) { typed.emplace_back(path, code); });
    OpenFileRequest request;
    request.localPath = "/tmp/x.htm";
    request.fileType = 557;
    f.tree->onOpenFile(request);
    EXPECT_EQ(typed, (std::vector<std::pair<std::string, uint16_t>>{{"/tmp/x.htm", 557}}));
}

// The sessions the tree starts take the stored FTP options, and a change of them reaches the
// connected site; a download onto an existing file asks first and follows the answer.
TEST(FtpView, DownloadsAskBeforeReplacingAndTakeTheStoredTransferMode) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub");
    orv::test::WriteFile(root / "pub" / "a.txt", "from the server");
    Fixture f;
    f.profile.WriteInt("FTP", "Trans Mode", 1);  // ASCII
    const SiteItemId site = f.ServeAndShowPub(serverDir.Path(), root);
    ASSERT_TRUE(site) << f.view->RemotePath() << f.LogText();
    orv::test::ScratchDir local;
    f.view->askFolder = [&](std::string& folder) {
        folder = local.Path().string();
        return true;
    };
    std::vector<std::string> asked;
    int32_t answer = REPLACE_NO;
    f.tree->askReplace = [&](const ReplaceQuestion& q) {
        asked.push_back(q.existingPath);
        return answer;
    };
    // The type command sent for the download that starts with the log's row `from`.
    auto typeOfDownload = [&](size_t from) {
        std::string type;
        for (size_t i = from; i < f.view->Log().Size(); ++i) {
            const std::string& m = f.view->Log().Row(i).message;
            if (m.rfind("TYPE ", 0) == 0) type = m;
            if (m.rfind("RETR ", 0) == 0) return type;
        }
        return std::string("no RETR");
    };
    const struct {
        const char* what;
        int mode;  // stored before the download (-1: unchanged)
        int32_t answer;
        const char* type;
        const char* contents;
        size_t asked;
    } steps[] = {
        {"ASCII from the stored options, nothing to replace", -1, REPLACE_NO, "TYPE A", "from the server", 0},
        {"No keeps the user's file", -1, REPLACE_NO, "no RETR", "the user's own", 1},
        {"binary after the toggle, Yes replaces", 0, REPLACE_YES, "TYPE I", "from the server", 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.asked > asked.size()) orv::test::WriteFile(local / "a.txt", "the user's own");
        if (step.mode >= 0) {
            f.profile.WriteInt("FTP", "Trans Mode", step.mode);
            f.tree->ReloadSettings();
        }
        answer = step.answer;
        ASSERT_TRUE(PumpUntil([&] { return f.Ready(site); }));
        const size_t from = f.view->Log().Size();
        f.SelectRows({"a.txt"});
        ASSERT_TRUE(f.view->RunCommand(CMD_FTPV_DOWNLOAD));
        ASSERT_TRUE(PumpUntil([&] {
            return asked.size() == step.asked && f.Ready(site) && orv::test::ReadFile(local / "a.txt") == step.contents;
        })) << f.LogText();
        Pump(200);
        EXPECT_EQ(typeOfDownload(from), step.type) << f.LogText();
        EXPECT_FALSE(fs::exists(local / "a.txt.orvidex"));
    }
    EXPECT_EQ(asked, std::vector<std::string>(2, (local / "a.txt").string()));
}

// Links to files chosen in the view come down whole under their names, though the listing's size
// of a link is that of its target's name.
TEST(FtpView, LinksToFilesDownloadWhole) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub");
    orv::test::WriteFile(root / "pub" / "a-rather-long-target-name.txt", "short");
    const std::string big(300000, 'b');
    orv::test::WriteFile(root / "pub" / "big.bin", big);
    fs::create_symlink("a-rather-long-target-name.txt", root / "pub" / "to-small");
    fs::create_symlink("big.bin", root / "pub" / "to-big");
    Fixture f;
    const SiteItemId site = f.ServeAndShowPub(serverDir.Path(), root);
    ASSERT_TRUE(site) << f.view->RemotePath() << f.LogText();
    orv::test::ScratchDir local;
    f.view->askFolder = [&](std::string& folder) {
        folder = local.Path().string();
        return true;
    };
    f.SelectRows({"to-small", "to-big"});
    ASSERT_TRUE(f.view->RunCommand(CMD_FTPV_DOWNLOAD));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(local / "to-big") && f.Ready(site); })) << f.LogText();
    EXPECT_EQ(orv::test::ReadFile(local / "to-small"), "short");
    EXPECT_TRUE(orv::test::ReadFile(local / "to-big") == big);
    EXPECT_FALSE(fs::exists(local / "to-small.orvidex"));
}

// The log shows its newest row as rows come, from the first rows of a view not laid out yet and
// several at a time between two paints; a user who scrolled back keeps the place.
TEST(FtpView, TheLogFollowsItsEndUnlessReadBack) {
    orv::test::ScratchDir scratch;
    plat::Profile profile{scratch / "test.ini"};
    auto* frame = new wxFrame(nullptr, wxID_ANY, "FTP view", wxPoint(0, 0), wxSize(600, 500));
    auto* view = new CFTPView(frame, profile, 0, FtpViewHost{});
    wxListCtrl& log = view->StatusList();
    auto add = [&](int n) {
        for (int i = 0; i < n; ++i) view->AddStatusRows(MakeReplyRows("200;S", "row " + std::to_string(i)));
    };
    add(6);
    frame->Show();
    Pump(150);
    auto showsEnd = [&] { return log.GetTopItem() + log.GetCountPerPage() >= log.GetItemCount(); };
    for (int burst = 0; burst < 8; ++burst) {
        add(5);
        Pump(30);
    }
    ASSERT_GT(log.GetItemCount(), log.GetCountPerPage() + 5);
    EXPECT_TRUE(showsEnd()) << log.GetTopItem() << " " << log.GetCountPerPage() << " " << log.GetItemCount();
    log.EnsureVisible(0);
    Pump(50);
    add(5);
    Pump(50);
    EXPECT_EQ(log.GetTopItem(), 0);
    frame->Destroy();
    Pump(50);
}

}  // namespace

namespace {

TEST(FtpView, TheSplitIsKeptAcrossARestart) {
    orv::test::ScratchDir scratch;
    plat::Profile profile{scratch / "test.ini"};
    profile.WriteString("Settings", "Ratio", "1e999");
    auto make = [&](wxFrame*& frame) {
        frame = new wxFrame(nullptr, wxID_ANY, "FTP view", wxPoint(0, 0), wxSize(600, 500));
        auto* view = new CFTPView(frame, profile, 0, FtpViewHost{});
        frame->Show();
        Pump(150);
        return view;
    };
    wxFrame* frame = nullptr;
    CFTPView* view = make(frame);
    // An invalid setting gives 2/3 and is written back.
    EXPECT_DOUBLE_EQ(view->Ratio(), 2.0 / 3.0);
    EXPECT_EQ(profile.GetString("Settings", "Ratio"), "0.666667");
    auto* splitter = dynamic_cast<wxSplitterWindow*>(view->GetChildren().GetFirst()->GetData());
    ASSERT_TRUE(splitter);
    const int height = splitter->GetClientSize().GetHeight();
    ASSERT_GT(height, 200);
    // The user drags the sash to a quarter of the height.
    splitter->SetSashPosition(height / 4);
    wxSplitterEvent moved(wxEVT_SPLITTER_SASH_POS_CHANGED, splitter);
    moved.SetSashPosition(height / 4);
    splitter->GetEventHandler()->ProcessEvent(moved);
    Pump(100);
    const double kept = view->Ratio();
    EXPECT_NEAR(kept, 0.25, 0.05);
    EXPECT_EQ(profile.GetString("Settings", "Ratio"), FormatStatusRatio(kept));
    // The log's column widths are kept too.
    view->StatusList().SetColumnWidth(3, 333);
    frame->Destroy();
    Pump(50);

    view = make(frame);
    EXPECT_NEAR(view->Ratio(), kept, 1e-6);
    splitter = dynamic_cast<wxSplitterWindow*>(view->GetChildren().GetFirst()->GetData());
    EXPECT_NEAR(splitter->GetSashPosition(), height / 4, 4);
    EXPECT_EQ(view->StatusList().GetColumnWidth(3), 333);
    // Turned off, the log is hidden and the list fills the view; rows that come meanwhile are dropped.
    view->SetStatusShown(false);
    EXPECT_FALSE(splitter->IsSplit());
    view->AddStatusRows(MakeReplyRows("200;S", "ok"));
    EXPECT_EQ(view->Log().Size(), 0u);
    frame->Destroy();
    Pump(50);
}

}  // namespace

namespace {

TEST(FtpView, ListPaneModeTwoShowsTheViewAndItsAddressBox) {
    orv::test::ScratchDir home;
    orv::test::ScopedEnv env("HOME", home.Path().string());
    fs::create_directories(home / "folder");
    plat::Profile profile{home / "test.ini"};
    RegisterFtpPaneView(profile);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(600, 500));
    auto* pane = new orv::CListPane(frame, 1, profile, nullptr);
    frame->Show();
    Pump(100);
    EXPECT_EQ(FtpViewOfPane(pane, false), nullptr);

    CFTPView* view = FtpViewOfPane(pane, true);
    ASSERT_NE(view, nullptr);
    Pump(50);
    EXPECT_EQ(pane->State().PaneMode(), orv::kPaneFtp);
    EXPECT_TRUE(view->IsShown());
    EXPECT_TRUE(pane->FtpAddressBox()->IsShown());
    EXPECT_FALSE(pane->AddressBox()->IsShown());
    // Remote folders differ by case: both stay in the box, the newest on top and in the field.
    pane->AddFtpAddress("/pub");
    pane->AddFtpAddress("/Pub");
    EXPECT_EQ(pane->FtpAddressBox()->GetCount(), 2u);
    EXPECT_EQ(pane->FtpAddressBox()->GetValue(), "/Pub");
    pane->SetFtpCaption("Server - /Pub");
    EXPECT_EQ(pane->Caption(), "Server - /Pub");
    Shot("ftp-pane-mode2");

    // A local folder leaves the mode; the view stays made for the next time.
    ASSERT_TRUE(pane->ShowFolder((home / "folder").string()));
    EXPECT_EQ(pane->State().PaneMode(), orv::kPaneFolder);
    EXPECT_FALSE(view->IsShown());
    EXPECT_FALSE(pane->FtpAddressBox()->IsShown());
    EXPECT_EQ(FtpViewOfPane(pane, false), view);
    delete frame;
    // The box's items last to the next start.
    orv::ListPaneState state(0);
    state.Load(profile);
    ASSERT_EQ(state.FtpAddresses().Items().size(), 2u);
    EXPECT_EQ(state.FtpAddresses().Items()[0].text, "/Pub");
}

}  // namespace

namespace {

// A point on `row` of the list in the coordinates its drop target gets (-1: on no row).
wxPoint PointOnRow(orv::CBaseListCtrl& list, long row) {
    const wxSize size = list.GetClientSize();
    for (int y = 1; y < size.y; ++y) {
        int flags = 0;
        if (list.HitTest(wxPoint(20, y), flags) == row) return {20, y};
    }
    return {-1, -1};
}

// A connect lists the start folder after the logon: the view and the tree end there (on the
// server's root when the start folder cannot be entered), and nothing moves them on afterwards.
TEST(FtpView, ConnectingEndsOnTheStartFolder) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub" / "docs");
    orv::test::WriteFile(root / "pub" / "docs" / "d.txt", "d");
    Fixture f;
    ASSERT_TRUE(orv::ftp::test::StartTestServer(f.server, serverDir.Path(), {"pyftpd", "--root", root.string()}));
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {{"127.0.0.1", "/"}, {"127.0.0.1/pub/docs", "/pub/docs"}, {"127.0.0.1/nowhere", "/"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        FtpSiteRecord r = LoopbackSite(f.server.port, "site " + std::to_string(n++));
        r.address = c.address;
        const SiteItemId site = f.tree->Model().InsertSite(r, f.tree->Model().Root());
        ASSERT_TRUE(f.tree->ConnectSite(site));
        ASSERT_TRUE(PumpUntil([&] { return StartFolderShown(*f.tree, site) && f.view->RemotePath() == c.shown; }))
            << f.view->RemotePath() << f.LogText();
        Pump(300);
        EXPECT_EQ(f.view->RemotePath(), c.shown);
        EXPECT_EQ(f.tree->ItemOf(f.tree->Tree()->GetSelection()), f.tree->Model().FindRemoteItem(site, c.shown));
        EXPECT_TRUE(f.tree->Model().Site(site)->Ready());
    }
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"pub"}));
}

// The wait window of a connect goes when the server has greeted; it does not wait for the logon
// and the listing of the start folder behind it.
TEST(FtpView, TheConnectWaitWindowGoesAtTheGreeting) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3 missing";
    orv::test::ScratchDir serverDir;
    orv::test::WriteFile(serverDir / "script.json",
                         R"({"listing": "drwxr-xr-x 1 u g 0 Jan 01 2020 pub\r\n", "list_delay": 2})");
    Fixture f;
    ASSERT_TRUE(orv::ftp::test::StartTestServer(
        f.server, serverDir.Path(),
        {"script", "--script", (serverDir / "script.json").string(), "--record", (serverDir / "record.txt").string()}));
    const SiteItemId site = f.AddSite(f.server.port);
    ASSERT_TRUE(f.tree->ConnectSite(site));
    EXPECT_NE(wxWindow::FindWindowByName("FtpConnectWait"), nullptr);
    ASSERT_TRUE(PumpUntil([] { return wxWindow::FindWindowByName("FtpConnectWait") == nullptr; }, 1500));
    EXPECT_FALSE(f.Ready(site)) << "the listing is still on its way";
    ASSERT_TRUE(PumpUntil([&] { return StartFolderShown(*f.tree, site); })) << f.LogText();
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"pub"}));
}

TEST(FtpView, RowsDragOutAndLocalFilesDropIn) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub" / "docs");
    fs::create_directories(root / "pub" / "target");
    orv::test::WriteFile(root / "pub" / "a.txt", "alpha");
    orv::test::WriteFile(root / "pub" / "b file.txt", std::string(3000, 'b'));
    Fixture f;
    const SiteItemId site = f.ServeAndShowPub(serverDir.Path(), root);
    ASSERT_TRUE(site) << f.view->RemotePath() << f.LogText();
    FtpDropTarget* target = f.view->DropTarget();
    ASSERT_NE(target, nullptr);
    const wxPoint background = PointOnRow(f.view->List(), -1);
    const wxPoint docs = PointOnRow(f.view->List(), f.RowOf("docs"));
    ASSERT_GE(background.y, 0);
    ASSERT_GE(docs.y, 0);

    // Local files dropped on the background go into the folder on show, on a folder row into it.
    orv::test::ScratchDir local;
    orv::test::WriteFile(local / "up one.txt", "1");
    orv::test::WriteFile(local / "up two.txt", "22");
    EXPECT_TRUE(target->DeliverFiles(background.x, background.y, {(local / "up one.txt").string()}, false));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(root / "pub" / "up one.txt") && f.Ready(site); }));
    EXPECT_TRUE(target->DeliverFiles(docs.x, docs.y, {(local / "up two.txt").string()}, false));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(root / "pub" / "docs" / "up two.txt") && f.Ready(site); }));
    EXPECT_EQ(orv::test::ReadFile(root / "pub" / "docs" / "up two.txt"), "22");
    // The tree lists the folder it uploaded into: that listing fills the tree's cache, and the
    // view stays on the folder selected.
    const SiteItemId docsItem = f.tree->Model().FindRemoteItem(site, "/pub/docs");
    ASSERT_TRUE(PumpUntil([&] {
        const SharedListing docsListing = f.tree->Model().Listing(docsItem);
        return docsListing && std::any_of(docsListing->begin(), docsListing->end(),
                                          [](const RemoteItem& i) { return i.name == "up two.txt"; });
    }));
    Pump(100);
    EXPECT_EQ(f.view->RemotePath(), "/pub");
    EXPECT_EQ(f.tree->CurrentItem(), f.tree->Model().FindRemoteItem(site, "/pub"));
    // With the menu asked for, the tree's drop menu decides, over the row's folder.
    SiteItemId asked = 0;
    f.tree->chooseDropCommand = [&](SiteItemId item) {
        asked = item;
        return 0;
    };
    EXPECT_FALSE(target->DeliverFiles(docs.x, docs.y, {(local / "up one.txt").string()}, true));
    EXPECT_EQ(asked, f.tree->Model().FindRemoteItem(site, "/pub/docs"));
    ASSERT_TRUE(f.WaitListed(site, "up one.txt", true));

    // Rows dragged out: their full paths travel; dropped on a local folder they are downloaded.
    FtpDragRegistry& reg = FtpDragRegistry::Get();
    const uint64_t id = f.view->DragSourceId();
    f.SelectRows({"a.txt", "b file.txt"});
    FtpDragRecord record = f.view->PrepareDrag(false);
    EXPECT_EQ(record.paths, (std::vector<std::string>{"/pub/a.txt", "/pub/b file.txt"}));
    reg.BeginDrag(id, record);
    const std::vector<uint8_t> payload = EncodeFtpDragPayload({id, reg.Pid(), reg.Token()});
    orv::test::ScratchDir downloads;
    EXPECT_EQ(DropFtpRowsIntoFolder(payload.data(), payload.size(), downloads.Path().string()), orv::kDropEffectCopy);
    ASSERT_TRUE(PumpUntil([&] {
        return fs::exists(downloads / "b file.txt") && fs::file_size(downloads / "b file.txt") == 3000 &&
               fs::exists(downloads / "a.txt") && f.Ready(site);
    }));
    EXPECT_EQ(orv::test::ReadFile(downloads / "a.txt"), "alpha");
    // Short, foreign and unknown payloads download nothing.
    const std::vector<uint8_t> unknown = EncodeFtpDragPayload({id + 1000, reg.Pid(), reg.Token()});
    const std::vector<uint8_t> foreign = EncodeFtpDragPayload({id, reg.Pid() + 1, reg.Token()});
    EXPECT_EQ(DropFtpRowsIntoFolder(unknown.data(), unknown.size(), downloads.Path().string()), orv::kDropEffectNone);
    EXPECT_EQ(DropFtpRowsIntoFolder(foreign.data(), foreign.size(), downloads.Path().string()), orv::kDropEffectNone);
    EXPECT_EQ(DropFtpRowsIntoFolder(payload.data(), 19, downloads.Path().string()), orv::kDropEffectNone);

    // On the folder they are in already nothing moves; on a folder row of the view they move there.
    auto deliver = [&](FtpDropTarget* t, wxPoint at) {
        return t->DeliverPayload(at.x, at.y, FtpDragKind::ViewRows, payload.data(), payload.size(), wxDragCopy);
    };
    EXPECT_FALSE(deliver(target, background));
    f.SelectRows({"a.txt"});
    reg.BeginDrag(id, f.view->PrepareDrag(false));
    EXPECT_TRUE(deliver(target, PointOnRow(f.view->List(), f.RowOf("target"))));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(root / "pub" / "target" / "a.txt") && f.Ready(site); }));
    EXPECT_FALSE(fs::exists(root / "pub" / "a.txt"));
    // Dropped on a folder of the site tree they move there too.
    ASSERT_TRUE(f.WaitListed(site, "a.txt", false));
    f.SelectRows({"b file.txt"});
    reg.BeginDrag(id, f.view->PrepareDrag(false));
    wxTreeItemId docsNode = f.tree->TreeItemOf(docsItem);
    ASSERT_TRUE(docsNode.IsOk());
    f.tree->Tree()->EnsureVisible(docsNode);
    Pump(30);
    wxRect rect;
    f.tree->Tree()->GetBoundingRect(docsNode, rect, true);
    EXPECT_TRUE(deliver(f.tree->DropTarget(), rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(root / "pub" / "docs" / "b file.txt") && f.Ready(site); }));

    // The site closes while rows are dragged: the drag's copies are there, the drops are refused.
    ASSERT_TRUE(f.WaitListed(site, "b file.txt", false));
    f.SelectRows({"up one.txt"});
    reg.BeginDrag(id, f.view->PrepareDrag(false));
    f.tree->Model().SiteClosed(site);
    EXPECT_EQ(f.view->Model().RowCount(), 0u) << "the folder on show went with its site";
    EXPECT_EQ(f.view->RemotePath(), "");
    orv::test::ScratchDir late;
    EXPECT_EQ(DropFtpRowsIntoFolder(payload.data(), payload.size(), late.Path().string()), orv::kDropEffectNone);
    EXPECT_FALSE(deliver(f.tree->DropTarget(), rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)));
    EXPECT_FALSE(deliver(target, background));
    reg.EndDrag(id);
    Pump(200);
    EXPECT_TRUE(fs::is_empty(late.Path()));
    EXPECT_TRUE(fs::exists(root / "pub" / "up one.txt"));
}

}  // namespace

namespace {

TEST(FtpView, KeysPreviewRowsAfterTheirDelays) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) orv::test::WriteFile(root / "pub" / name, name);
    Fixture f;
    const SiteItemId site = f.ServeAndShowPub(serverDir.Path(), root);
    ASSERT_TRUE(site) << f.view->RemotePath() << f.LogText();
    int64_t now = 1000;
    f.view->clock = [&] { return now; };
    f.preview = true;
    // Whether the key opens the row after `early` + `late` ms (not after `early`); a key expected
    // to open nothing is given less time to show it does.
    auto opensAfter = [&](int key, bool ctrl, int64_t early, int64_t late, bool expected = true) {
        const size_t before = f.opened.size();
        f.view->HandleListKey(key, false, ctrl, false);
        now += early;
        f.view->OnShowTimer();
        Pump(100);
        if (f.opened.size() != before) return false;  // opened too soon
        now += late;
        f.view->OnShowTimer();
        return PumpUntil([&] { return f.opened.size() > before && f.Ready(site); }, expected ? 5000 : 700);
    };
    struct Case {
        int key;
        bool ctrl;
        int64_t early, late;
        bool opens;
    };
    // Paging keys wait 100 ms, typing 500 ms; a shortcut with Ctrl is no typing.
    const Case cases[] = {
        {WXK_PAGEDOWN, false, 90, 10, true},
        {WXK_END, false, 99, 1, true},
        {'x', false, 450, 50, true},
        {'x', true, 450, 50, false},
    };
    for (const Case& c : cases) {
        f.SelectRows({"b.txt"});
        EXPECT_EQ(opensAfter(c.key, c.ctrl, c.early, c.late, c.opens), c.opens) << c.key << " " << c.ctrl;
        if (c.opens) {
            EXPECT_EQ(fs::path(f.opened.back()).filename(), "b.txt");
        }
    }
    // An arrow opens the row it reaches at once.
    f.SelectRows({"a.txt"});
    f.view->List().SetItemState(f.RowOf("c.txt"), wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    const size_t before = f.opened.size();
    EXPECT_FALSE(f.view->HandleListKey(WXK_DOWN, false, false, false));
    ASSERT_TRUE(PumpUntil([&] { return f.opened.size() > before; }, 5000));
    EXPECT_EQ(fs::path(f.opened.back()).filename(), "c.txt");
    // With the preview option off the keys only select.
    ASSERT_TRUE(PumpUntil([&] { return f.Ready(site); }));
    f.preview = false;
    f.SelectRows({"a.txt"});
    EXPECT_FALSE(opensAfter(WXK_PAGEUP, false, 50, 100, false));
    EXPECT_FALSE(f.view->ShowTimerPending());
}

}  // namespace

namespace {

// The command of a context menu's item by its label (searched in submenus too); 0 when missing.
int MenuCommand(wxMenu& menu, const std::vector<int>& commands, const wxString& label) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (wxMenu* sub = item->GetSubMenu()) {
            if (const int c = MenuCommand(*sub, commands, label)) return c;
        } else if (item->GetItemLabelText() == label) {
            const int index = item->GetId() - CFTPView::kFirstMenuItemId;
            return index >= 0 && size_t(index) < commands.size() ? commands[size_t(index)] : 0;
        }
    }
    return 0;
}

wxMenuItem* MenuItemLabelled(wxMenu& menu, const wxString& label) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (wxMenu* sub = item->GetSubMenu())
            if (wxMenuItem* found = MenuItemLabelled(*sub, label)) return found;
        if (item->GetItemLabelText() == label) return item;
    }
    return nullptr;
}

}  // namespace

// The view's menus as the user gets them: a row's Open As offers ActiveX (the web view's code); the
// background's View submenu turns the grid and full-row selection on and off with their check
// marks; the header's menu shows and hides the Type, Size, Modified and Attributes columns, keeps
// Name, has no Folder or Image Size to offer, and Default puts the columns back.
TEST(FtpView, ContextAndHeaderMenusReachTheirCommands) {
    if (!orv::ftp::test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir serverDir;
    const fs::path root = serverDir / "root";
    fs::create_directories(root / "pub");
    orv::test::WriteFile(root / "pub" / "page.htm", "<p>x</p>");
    Fixture f;
    const SiteItemId site = f.ServeAndShowPub(serverDir.Path(), root);
    ASSERT_TRUE(site) << f.view->RemotePath() << f.LogText();
    std::vector<uint16_t> codes;
    f.tree->onOpenFile = [&](const OpenFileRequest& r) { codes.push_back(r.fileType); };

    // A row: Open As > ActiveX downloads it for the web view.
    f.SelectRows({"page.htm"});
    std::vector<int> commands;
    std::unique_ptr<wxMenu> rowMenu = f.view->MakeListMenu(commands);
    const int activeX = MenuCommand(*rowMenu, commands, "ActiveX");
    ASSERT_EQ(activeX, 40962);
    ASSERT_TRUE(MenuItemLabelled(*rowMenu, "ActiveX")->IsEnabled());
    f.view->RunMenuChoice(activeX);
    ASSERT_TRUE(PumpUntil([&] { return !codes.empty(); })) << f.LogText();
    EXPECT_EQ(codes.back(), 501);

    // The background: View > Show Grid and Full Row Selection, checked as they are.
    f.view->List().SelectAllRows(false);
    orv::CBaseListCtrl& list = f.view->List();
    for (const char* label : {"Show Grid", "Full Row Selection"}) {
        SCOPED_TRACE(label);
        auto on = [&] { return std::string(label) == "Show Grid" ? list.Grid() : list.FullRow(); };
        for (int round = 0; round < 2; ++round) {
            const bool before = on();
            std::unique_ptr<wxMenu> menu = f.view->MakeListMenu(commands);
            wxMenuItem* item = MenuItemLabelled(*menu, label);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->IsChecked(), before);
            f.view->RunMenuChoice(MenuCommand(*menu, commands, label));
            EXPECT_NE(on(), before);
        }
    }

    // The header: each column it offers toggles; Name stays; Default brings the columns back.
    const struct {
        const char* label;
        int column;
    } columns[] = {{"Type", 1}, {"Size", 2}, {"Modified", 3}, {"Attributes", 4}};
    for (const auto& c : columns) {
        SCOPED_TRACE(c.label);
        const bool before = list.IsColumnShown(c.column);
        std::unique_ptr<wxMenu> menu = f.view->MakeColumnMenu(commands);
        wxMenuItem* item = MenuItemLabelled(*menu, c.label);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->IsEnabled());
        EXPECT_EQ(item->IsChecked(), before);
        f.view->RunMenuChoice(MenuCommand(*menu, commands, c.label));
        EXPECT_NE(list.IsColumnShown(c.column), before);
    }
    std::unique_ptr<wxMenu> header = f.view->MakeColumnMenu(commands);
    for (const char* label : {"Name", "Folder", "Image Size"}) {
        wxMenuItem* item = MenuItemLabelled(*header, label);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_FALSE(item->IsEnabled()) << label;
    }
    EXPECT_TRUE(MenuItemLabelled(*header, "Name")->IsChecked());
    f.view->RunMenuChoice(MenuCommand(*header, commands, "Default"));
    for (int column : {1, 2, 3}) EXPECT_TRUE(list.IsColumnShown(column)) << column;
    EXPECT_FALSE(list.IsColumnShown(4)) << "Attributes is hidden by default";
}
