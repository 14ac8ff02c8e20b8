// Dropping on the FTP site tree and the quick-connect form, under a display against vsftpd on
// 127.0.0.1 (its protocol log shows what reached the server): local files dropped on a folder
// arrive, a tree folder dragged onto another moves there, rows of a view move, a folder is never
// moved into itself, payloads this process did not make for a running drag are refused; the
// tree's QUOTE, HELP and Download Folders reach the server. The form connects a typed-in site,
// keeps a saved password in the keyring only, and stops on a bad port.
// With ORV_FTP_SHOTS set to a folder, screenshots are left there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <wx/checkbox.h>
#include <wx/collpane.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <deque>
#include <filesystem>

#include "common/Notifier.h"
#include "common/gui/ShownText.h"
#include "common/Process.h"
#include "ftp/FtpDragPayload.h"
#include "ftp/FtpSiteFile.h"
#include "ftp/gui/FtpTreeView.h"
#include "ftp/gui/QuickConnect.h"
#include "platform/profile/Profile.h"
#include "platform/secrets/SecretStore.h"
#include "tests/ftp/FtpTestSupport.h"
#include "tests/ftp/gui/FtpGuiTestSupport.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestSupport.h"
#include "ui/SmallDialogs.h"

using namespace orv::ftp;
using namespace orv::ftp::gui;
using namespace orv::ftp::gui::test;
namespace fs = std::filesystem;

namespace {

class RecordingNotifier : public orv::Notifier {
public:
    std::vector<std::string> shown;
    orv::NoticeAnswer answer = orv::NoticeAnswer::No;
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    void AskAsync(orv::Question, orv::AnswerCallback reply) override { reply(orv::Answer{answer, {}}); }
};

// A vsftpd over a scratch root with a site tree (and, when asked, the form below it) connected to it.
struct ServerTree {
    orv::test::ScratchDir serverDir;
    fs::path root = serverDir / "root";
    orv::ftp::test::ServerProcess server;
    orv::test::ScratchDir scratch;
    plat::Profile profile{scratch / "test.ini"};
    plat::MemorySecretStore keyring;
    RecordingNotifier notifier;
    wxFrame* frame = nullptr;
    CFTPTreeView* view = nullptr;

    bool Start() {
        orv::SetNotifier(&notifier);
        for (const char* d : {"pub/linux/deep", "incoming", "docs"}) fs::create_directories(root / d);
        orv::test::WriteFile(root / "pub" / "readme.txt", "read me\n");
        orv::test::WriteFile(root / "docs" / "a.txt", "aaa");
        orv::test::WriteFile(root / "docs" / "b file.txt", "bb");
        // The anonymous session may run as another user: the scratch folders are open to it.
        fs::permissions(serverDir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
        for (const fs::path& d : {root, root / "pub", root / "pub" / "linux", root / "pub" / "linux" / "deep",
                                  root / "incoming", root / "docs"})
            fs::permissions(d, fs::perms::all);
        if (!orv::ftp::test::StartVsftpd(server, serverDir.Path(), root, true)) return false;
        frame = new wxFrame(nullptr, wxID_ANY, "FTP sites", wxPoint(0, 0), wxSize(420, 760));
        FtpTreeViewOptions options;
        options.siteFile = scratch / "Orvixsite.kst";
        options.secrets = &keyring;
        view = new CFTPTreeView(frame, profile, options);
        return true;
    }
    ~ServerTree() {
        if (frame) frame->Destroy();
        Pump(50);
        orv::SetNotifier(nullptr);
    }
    FtpSiteTree& M() { return view->Model(); }
    std::vector<std::string> Commands() { return orv::ftp::test::VsftpdCommands(serverDir / "vsftpd.log"); }
    bool Sent(const std::string& command) {
        auto c = Commands();
        return std::find(c.begin(), c.end(), command) != c.end();
    }
    // The client point of an item's label (made visible first).
    wxPoint At(SiteItemId item) {
        wxTreeItemId id = view->TreeItemOf(item);
        view->Tree()->EnsureVisible(id);
        Pump(30);
        wxRect r;
        view->Tree()->GetBoundingRect(id, r, true);
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    }
    bool Ready(SiteItemId site) {
        return PumpUntil([&] { return M().Site(site) && M().Site(site)->Ready(); });
    }
    // Shows the tree, adds an anonymous site for the server and connects it; 0 when that fails.
    SiteItemId ConnectAnonymous() {
        frame->Show();
        FtpSiteRecord r;
        r.name = "vsftpd";
        r.address = r.host = "127.0.0.1";
        r.port = server.port;
        r.anonymous = 1;
        r.password = "guest@example.org";
        r.passive = 1;
        const SiteItemId site = M().InsertSite(r, M().Root());
        if (!view->ConnectSite(site) || !PumpUntil([&] { return StartFolderShown(*view, site); })) return 0;
        return site;
    }
    // The server's path of a folder below the scratch root (vsftpd serves the whole file system
    // to its launching user: the root is only where a session starts).
    std::string R(const std::string& rel) { return fs::canonical(root).string() + rel; }
    // Selects each folder down to `path` and waits for its listing.
    bool List(SiteItemId site, const std::string& path) {
        size_t at = 0;
        do {
            at = path.find('/', at + 1);
            const std::string step = path.substr(0, at);
            SiteItemId item = M().FindRemoteItem(site, step);
            if (!item || !Ready(site)) {
                SiteItemId up = M().FindRemoteItem(site, path.substr(0, path.rfind('/', at - 1)));
                ADD_FAILURE() << "no folder " << step << " up " << up << " bold " << (up && M().IsBold(up))
                              << " children " << (up ? M().Children(up).size() : 0) << " listed "
                              << (up && M().Listing(up) ? M().Listing(up)->size() : 0);
                return false;
            }
            view->Select(item);
            if (!PumpUntil([&] {
                    SiteItemId now = M().FindRemoteItem(site, step);
                    return now && M().IsBold(now) && M().Site(site)->Ready();
                }))
                return false;
        } while (at != std::string::npos);
        return true;
    }
};

TEST(FtpTreeDrops, FilesUploadFoldersMoveAndForeignPayloadsAreRefused) {
    if (!orv::ftp::test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd missing";
    ServerTree t;
    ASSERT_TRUE(t.Start());
    const SiteItemId site = t.ConnectAnonymous();
    ASSERT_NE(site, 0u);
    ASSERT_TRUE(t.List(site, t.R("/pub/linux")));
    ASSERT_TRUE(t.List(site, t.R("/incoming")));
    ASSERT_TRUE(t.List(site, t.R("/docs")));
    auto item = [&](const char* rel) { return t.M().FindRemoteItem(site, t.R(rel)); };
    FtpDropTarget* target = t.view->DropTarget();
    ASSERT_NE(target, nullptr);

    // Local files dropped on a folder arrive there; a FIFO and a vanished file are passed over.
    orv::test::ScratchDir local;
    orv::test::WriteFile(local / "one.txt", "1");
    orv::test::WriteFile(local / "two words.txt", "22");
    ASSERT_EQ(::mkfifo((local / "pipe").c_str(), 0600), 0);
    ASSERT_TRUE(t.Ready(site));
    EXPECT_TRUE(target->DeliverFiles(t.At(item("/incoming")).x, t.At(item("/incoming")).y,
                                     {(local / "one.txt").string(), (local / "pipe").string(),
                                      (local / "gone.txt").string(), (local / "two words.txt").string()},
                                     false));
    ASSERT_TRUE(PumpUntil([&] {
        return fs::exists(t.root / "incoming" / "one.txt") && fs::exists(t.root / "incoming" / "two words.txt") &&
               fs::file_size(t.root / "incoming" / "two words.txt") == 2;
    }));
    EXPECT_FALSE(fs::exists(t.root / "incoming" / "pipe"));
    // Dropped on no item: nothing.
    EXPECT_FALSE(target->DeliverFiles(5, 2000, {(local / "one.txt").string()}, false));
    // With Alt the drop asks; only Upload Files uploads. (After an upload the engine lists the
    // folder again: the next request waits for that.)
    ASSERT_TRUE(PumpUntil([&] {
        auto l = t.M().Listing(item("/incoming"));
        return l && l->size() == 2 && t.M().Site(site)->Ready();
    }));
    t.view->chooseDropCommand = [](SiteItemId) { return 0; };
    EXPECT_FALSE(
        target->DeliverFiles(t.At(item("/docs")).x, t.At(item("/docs")).y, {(local / "one.txt").string()}, true));
    SiteItemId asked = 0;
    t.view->chooseDropCommand = [&](SiteItemId target) {
        asked = target;
        return int(CMD_FTP_UPLOAD_FILES);
    };
    EXPECT_TRUE(
        target->DeliverFiles(t.At(item("/docs")).x, t.At(item("/docs")).y, {(local / "one.txt").string()}, true));
    EXPECT_EQ(asked, item("/docs"));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(t.root / "docs" / "one.txt"); }))
        << orv::test::ReadFile(t.serverDir / "vsftpd.log");

    // Payloads: another process's, an unknown id, garbage, and a valid stamp without a running
    // drag are all refused; nothing reaches the server.
    FtpDragRegistry& reg = FtpDragRegistry::Get();
    const uint64_t tree = t.view->DragSourceId();
    auto deliver = [&](FtpDragKind kind, const std::vector<uint8_t>& block, wxPoint at) {
        return target->DeliverPayload(at.x, at.y, kind, block.data(), block.size(), wxDragCopy);
    };
    reg.BeginDrag(tree, FtpDragRecord{FtpDragKind::TreeFolder, item("/pub/linux"), {t.R("/pub/linux")}, false});
    EXPECT_FALSE(deliver(FtpDragKind::TreeFolder, EncodeFtpDragPayload({tree, reg.Pid() + 1, reg.Token()}),
                         t.At(item("/incoming"))));
    EXPECT_FALSE(deliver(FtpDragKind::TreeFolder, EncodeFtpDragPayload({tree, reg.Pid(), reg.Token() + 1}),
                         t.At(item("/incoming"))));
    EXPECT_FALSE(deliver(FtpDragKind::TreeFolder, EncodeFtpDragPayload({999999, reg.Pid(), reg.Token()}),
                         t.At(item("/incoming"))));
    const std::string garbage = "not a payload at all";
    const wxPoint incoming = t.At(item("/incoming"));
    EXPECT_FALSE(target->DeliverPayload(incoming.x, incoming.y, FtpDragKind::TreeFolder, garbage.data(), garbage.size(),
                                        wxDragCopy));
    // The right id under the other kind's format.
    EXPECT_FALSE(
        deliver(FtpDragKind::ViewRows, EncodeFtpDragPayload({tree, reg.Pid(), reg.Token()}), t.At(item("/incoming"))));
    // A folder into itself and into its own subfolder: refused before RNFR.
    reg.BeginDrag(tree, FtpDragRecord{FtpDragKind::TreeFolder, item("/pub"), {t.R("/pub")}, false});
    EXPECT_FALSE(deliver(FtpDragKind::TreeFolder, EncodeFtpDragPayload({tree, reg.Pid(), reg.Token()}),
                         t.At(item("/pub/linux/deep"))));
    EXPECT_FALSE(
        deliver(FtpDragKind::TreeFolder, EncodeFtpDragPayload({tree, reg.Pid(), reg.Token()}), t.At(item("/pub"))));
    reg.EndDrag(tree);
    EXPECT_FALSE(deliver(FtpDragKind::TreeFolder, EncodeFtpDragPayload({tree, reg.Pid(), reg.Token()}),
                         t.At(item("/incoming"))));
    Pump(200);
    for (const std::string& c : t.Commands()) EXPECT_NE(c.rfind("RNFR", 0), 0u) << c;

    // A tree folder dropped on another folder of the same server moves there.
    ASSERT_TRUE(t.Ready(site));
    reg.BeginDrag(tree, FtpDragRecord{FtpDragKind::TreeFolder, item("/pub/linux"), {t.R("/pub/linux")}, false});
    EXPECT_TRUE(deliver(FtpDragKind::TreeFolder, EncodeFtpDragPayload({tree, reg.Pid(), reg.Token()}),
                        t.At(item("/incoming"))));
    reg.EndDrag(tree);
    ASSERT_TRUE(PumpUntil([&] { return fs::is_directory(t.root / "incoming" / "linux" / "deep"); }));
    EXPECT_TRUE(t.Sent("RNFR " + t.R("/pub/linux")));
    EXPECT_TRUE(t.Sent("RNTO " + t.R("/incoming/linux")));

    // Rows of a file view (another drag source) move into a tree folder.
    const uint64_t viewId = reg.AddSource();
    ASSERT_TRUE(t.Ready(site));
    reg.BeginDrag(
        viewId,
        FtpDragRecord{FtpDragKind::ViewRows, item("/docs"), {t.R("/docs/a.txt"), t.R("/docs/b file.txt")}, false});
    EXPECT_TRUE(
        deliver(FtpDragKind::ViewRows, EncodeFtpDragPayload({viewId, reg.Pid(), reg.Token()}), t.At(item("/pub"))));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(t.root / "pub" / "b file.txt"); }));
    EXPECT_TRUE(fs::exists(t.root / "pub" / "a.txt"));
    // The view's window goes during a drag: its id is refused from then on.
    reg.RemoveSource(viewId);
    EXPECT_FALSE(deliver(FtpDragKind::ViewRows, EncodeFtpDragPayload({viewId, reg.Pid(), reg.Token()}),
                         t.At(item("/incoming"))));
    Shot("site-tree-after-drops");
}

TEST(FtpTreeDrops, QuoteHelpAndDownloadFoldersReachTheServer) {
    if (!orv::ftp::test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd missing";
    ServerTree t;
    ASSERT_TRUE(t.Start());
    const SiteItemId site = t.ConnectAnonymous();
    ASSERT_NE(site, 0u);
    ASSERT_TRUE(t.List(site, t.R("/docs")));

    orv::test::ScratchDir local;
    std::vector<std::string> answers = {"MKD " + t.R("/quoted"), local.Path().string()};
    t.view->askText = [&](const std::string&, const std::string&, std::string& value) {
        value = answers.front();
        answers.erase(answers.begin());
        return true;
    };
    ASSERT_TRUE(t.view->RunCommand(CMD_FTP_QUOTE));
    ASSERT_TRUE(PumpUntil([&] { return fs::is_directory(t.root / "quoted"); }));
    ASSERT_TRUE(t.Ready(site));
    ASSERT_TRUE(t.view->RunCommand(CMD_FTP_HELP));
    ASSERT_TRUE(PumpUntil([&] { return t.Sent("HELP"); }));
    ASSERT_TRUE(t.Ready(site));
    // Download Folders of /docs: the folder and its files arrive under the chosen local folder.
    ASSERT_TRUE(t.view->RunCommand(CMD_FTP_DOWNLOAD_FOLDERS));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(local / "docs" / "b file.txt") && t.M().Site(site)->Ready(); }));
    EXPECT_EQ(orv::test::ReadFile(local / "docs" / "a.txt"), "aaa");
    EXPECT_EQ(orv::test::ReadFile(local / "docs" / "b file.txt"), "bb");
    // QUOTE refuses a second command smuggled in with a line break.
    answers = {"NOOP\r\nDELE " + t.R("/docs/a.txt")};
    EXPECT_FALSE(t.view->RunCommand(CMD_FTP_QUOTE));
    Pump(300);
    EXPECT_TRUE(fs::exists(t.root / "docs" / "a.txt"));
}

// The tree's questions are the program's Get Folder Name dialog: New Folder presets its name,
// refuses a line break (which would carry a second command to the server) and makes the folder
// typed after that; a cancelled QUOTE sends nothing.
TEST(FtpTreeDrops, NewFolderAndQuoteAskThroughGetFolderName) {
    if (!orv::ftp::test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd missing";
    using orv::ui::CFolderNameDlg;
    ServerTree t;
    ASSERT_TRUE(t.Start());
    const SiteItemId site = t.ConnectAnonymous();
    ASSERT_NE(site, 0u);
    ASSERT_TRUE(t.List(site, t.R("/docs")));

    wxString caption, preset, prompt;
    std::vector<wxString> messages;
    bool stayedOpen = false;
    auto value = [](CFolderNameDlg& dlg) { return XRCCTRL(dlg, "IDC_VALUE", wxTextCtrl); };
    {
        orv::test::AnswerModal<CFolderNameDlg> answer({
            [&](CFolderNameDlg& dlg) {
                caption = dlg.GetTitle();
                prompt = XRCCTRL(dlg, "IDC_PROMPT", wxStaticText)->GetLabel();
                preset = value(dlg)->GetValue();
                dlg.showMessage = [&](wxWindow*, const wxString& text, long) { messages.push_back(text); };
                value(dlg)->ChangeValue("x\r\nRMD " + wxString::FromUTF8(t.R("/docs")));
                orv::test::ClickButton(dlg, wxID_OK);
            },
            [&](CFolderNameDlg& dlg) {
                stayedOpen = dlg.IsModal();
                value(dlg)->ChangeValue("made here");
                orv::test::ClickButton(dlg, wxID_OK);
            },
        });
        ASSERT_TRUE(t.view->RunCommand(CMD_FTP_NEW_FOLDER));
        EXPECT_EQ(answer.StepsRun(), 2u);
    }
    EXPECT_EQ(caption, "New Folder");
    EXPECT_EQ(prompt, "Folder name:");
    EXPECT_EQ(preset, "New Folder");
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return fs::is_directory(t.root / "docs" / "made here"); }));
    EXPECT_TRUE(fs::is_directory(t.root / "docs"));
    for (const std::string& c : t.Commands()) EXPECT_NE(c.rfind("RMD", 0), 0u) << c;

    ASSERT_TRUE(t.Ready(site));
    {
        orv::test::AnswerModal<CFolderNameDlg> answer({[&](CFolderNameDlg& dlg) {
            caption = dlg.GetTitle();
            value(dlg)->ChangeValue("NOOP");
            orv::test::ClickButton(dlg, wxID_CANCEL);
        }});
        EXPECT_FALSE(t.view->RunCommand(CMD_FTP_QUOTE));
        EXPECT_EQ(answer.StepsRun(), 1u);
    }
    EXPECT_EQ(caption, "Get Command Pass to Server");
    Pump(300);
    EXPECT_FALSE(t.Sent("NOOP"));
}

template <typename T>
T* Ctl(CQuickConnect* form, const char* name) {
    return dynamic_cast<T*>(form->Control(name));
}

// The local folder of a site, chosen with Browse, is a name that is not UTF-8: the box shows it
// as the toolkit's file-name text (never the readable \xE9 text), every other field typed keeps
// its bytes, a name typed around it keeps them too, and the site stores those bytes.
TEST(QuickConnectForm, TheLocalFolderKeepsItsBytes) {
    orv::test::ScratchDir scratch;
    plat::Profile profile{scratch / "test.ini"};
    plat::MemorySecretStore keyring;
    RecordingNotifier notifier;
    orv::SetNotifier(&notifier);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "FTP sites", wxPoint(0, 0), wxSize(420, 760));
    // The window and the notifier go however the test ends.
    struct Cleanup {
        wxFrame* frame;
        ~Cleanup() {
            frame->Destroy();
            Pump(50);
            orv::SetNotifier(nullptr);
        }
    } cleanup{frame};
    FtpTreeViewOptions options;
    options.siteFile = scratch / "Orvixsite.kst";
    options.secrets = &keyring;
    auto* view = new CFTPTreeView(frame, profile, options);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    auto* form = new CQuickConnect(frame, profile, *view);
    sizer->Add(form, 3, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return view->KeyringProbed(); }));
    form->InitFromSiteTree();
    const std::string folder = (scratch / "dossier\xe9").string();
    Ctl<wxTextCtrl>(form, "IDC_NAME")->SetValue("Here");
    Ctl<wxTextCtrl>(form, "IDC_ADDRESS")->SetValue("127.0.0.1");
    // What Browse does with the folder chosen.
    form->ReadForm();
    form->Model().fields.localFolder = folder;
    form->Model().Store();
    form->ShowFields();
    auto* box = Ctl<wxTextCtrl>(form, "IDC_LOCAL_FOLDER");
    EXPECT_EQ(box->GetValue(), orv::gui::ToolkitFileName(folder));
    // Another field typed: the form is read again, the folder with it.
    Ctl<wxTextCtrl>(form, "IDC_USER")->SetValue("bob");
    form->ReadForm();
    EXPECT_EQ(form->Model().fields.localFolder, folder);
    // "-b" typed after the name.
    box->SetInsertionPointEnd();
    box->WriteText("-b");
    form->ReadForm();
    EXPECT_EQ(form->Model().fields.localFolder, folder + "-b");
    // Connect adds the site (no server listens on the port: it stays, unconnected).
    Ctl<wxTextCtrl>(form, "IDC_PORT")->SetValue("9");
    form->OnConnect();
    const SiteItemId added = view->Model().FindItemByTreePath("FTP Neighborhood\\Here");
    ASSERT_NE(added, 0u);
    ASSERT_NE(view->Model().Site(added), nullptr);
    EXPECT_EQ(view->Model().Site(added)->localFolder, folder + "-b");
    PumpUntil([&] { return !view->Model().Site(added)->connection; });
}

TEST(QuickConnectForm, TypedAddressConnectsAndPasswordsStayInTheKeyring) {
    if (!orv::ftp::test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd missing";
    ServerTree t;
    ASSERT_TRUE(t.Start());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(t.view, 1, wxEXPAND);
    auto* form = new CQuickConnect(t.frame, t.profile, *t.view);
    sizer->Add(form, 3, wxEXPAND);
    t.frame->SetSizer(sizer);
    t.frame->Show();
    t.frame->Layout();
    ASSERT_TRUE(PumpUntil([&] { return t.view->KeyringProbed(); }));
    form->InitFromSiteTree();

    // Both sections open; the password box masks what is typed.
    form->LogonSection()->Expand();
    form->FirewallSection()->Expand();
    Ctl<wxTextCtrl>(form, "IDC_ADDRESS")->SetValue("127.0.0.1");
    Ctl<wxTextCtrl>(form, "IDC_USER")->SetValue("bob");
    Ctl<wxTextCtrl>(form, "IDC_PASSWORD")->SetValue("s3cret-pass");
    EXPECT_TRUE(Ctl<wxTextCtrl>(form, "IDC_PASSWORD")->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(Ctl<wxTextCtrl>(form, "IDC_FW_PASSWORD")->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(Ctl<wxRadioButton>(form, "IDC_NAMED_LOGON")->GetValue());  // typing a user chose it
    EXPECT_TRUE(Ctl<wxCheckBox>(form, "IDC_SAVE_PASSWORD")->IsEnabled());
    form->Layout();
    Shot("quick-connect-sections-open");

    // A port out of range stops Connect with a message and adds nothing.
    Ctl<wxTextCtrl>(form, "IDC_PORT")->SetValue("70000");
    form->OnConnect();
    ASSERT_FALSE(t.notifier.shown.empty());
    EXPECT_EQ(t.notifier.shown.back(), "Please enter a port number from 1 to 65535.");
    EXPECT_EQ(t.M().Count(), 1u);

    // Named logon with Save: the password goes to the keyring, never into the site file.
    Ctl<wxTextCtrl>(form, "IDC_PORT")->SetValue(std::to_string(t.server.port));
    Ctl<wxCheckBox>(form, "IDC_SAVE_PASSWORD")->SetValue(true);
    form->ReadForm();
    form->Model().Store();
    form->OnConnect();
    ASSERT_EQ(form->Model().Entries().size(), 1u);
    EXPECT_EQ(form->Model().fields.siteIndex, 0);
    EXPECT_EQ(Ctl<wxComboBox>(form, "IDC_SITE_LIST")->GetSelection(), 0);
    t.view->FlushSave();
    EXPECT_EQ(t.keyring.Count(), 1u);
    // The site file is an encrypted, compressed ZIP: the password is looked for in its opened member.
    int rc = -1;
    const auto member = orv::RunProcessCapture(
        {"/usr/bin/unzip", "-P", kDefaultSiteFileZipPassword, "-p", (t.scratch / "Orvixsite.kst").string()}, &rc);
    ASSERT_TRUE(member.has_value());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(member->rfind("OrvidexFTP0200", 0), 0u);
    EXPECT_EQ(member->find("s3cret-pass"), std::string::npos);
    // (vsftpd takes anonymous logons only: this one fails; the site stays.)
    ASSERT_TRUE(PumpUntil([&] { return !t.M().Site(form->Model().Entries()[0].treeItem)->connection; }));

    // New, then an anonymous site typed in and Return in the address: it connects and lists.
    t.notifier.answer = orv::NoticeAnswer::No;
    form->OnNew();
    EXPECT_EQ(Ctl<wxTextCtrl>(form, "IDC_ADDRESS")->GetValue(), "");
    Ctl<wxTextCtrl>(form, "IDC_ADDRESS")->SetValue("127.0.0.1");
    Ctl<wxTextCtrl>(form, "IDC_NAME")->SetValue("Local vsftpd");
    Ctl<wxTextCtrl>(form, "IDC_PORT")->SetValue(std::to_string(t.server.port));
    Ctl<wxTextCtrl>(form, "IDC_FTP_FOLDER")->SetValue("/docs/");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, form->Control("IDC_ADDRESS")->GetId());
    enter.SetEventObject(form->Control("IDC_ADDRESS"));
    form->Control("IDC_ADDRESS")->GetEventHandler()->ProcessEvent(enter);
    const SiteItemId added = t.M().FindItemByTreePath("FTP Neighborhood\\Local vsftpd");
    ASSERT_NE(added, 0u);
    EXPECT_EQ(t.M().Site(added)->address, "127.0.0.1/docs/");
    EXPECT_EQ(t.M().Site(added)->user, "anonymous");
    ASSERT_TRUE(PumpUntil([&] { return t.M().ServerRoot(added) && t.M().Site(added)->Ready(); }));

    ASSERT_EQ(form->Model().Entries().size(), 2u);
    EXPECT_EQ(Ctl<wxComboBox>(form, "IDC_SITE_LIST")->GetStringSelection(), "Local vsftpd");
    Shot("quick-connect-connected");
}

}  // namespace
