// The map of commands: every command a handler of the program answers is sent by something a
// user can reach (a menu item, a bar button, a key), unless it stands in one of the lists below
// with the reason; every command the panes' and views' own menus and bars send is answered; and
// each viewer window, opened on a real file in the main frame, answers every item and button it
// shows enabled. Handlers and senders come from the program's own tables and windows: the
// frame's commands, the viewers', the list pane's, the folder tree's, the FTP views' and the
// archive view's command lists; the menu bar, the accelerator table, the bars, the viewers' Edit
// menus, the panes' and views' menus.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <wx/aui/auibar.h>
#include <wx/image.h>
#include <wx/menu.h>

#include "app/MainFrame.h"
#include "app/PlaceholderViewer.h"
#include "app/core/AppContext.h"
#include "app/core/CommandIds.h"
#include "app/core/Dispatcher.h"
#include "app/core/SplitLayout.h"
#include "app/core/FrameBars.h"
#include "app/core/FrameCommands.h"
#include "app/core/MainMenu.h"
#include "app/core/TrayIconModel.h"
#include "app/core/Viewers.h"
#include "app/frames/ViewerFrames.h"
#include "archives/ZipEngine.h"
#include "archives/gui/ZipListView.h"
#include "common/Process.h"
#include "browser/TreeCommands.h"
#include "docviewers/gui/HexView.h"
#include "docviewers/gui/HexViewer.h"
#include "docviewers/gui/ResourceViewer.h"
#include "docviewers/gui/RtfViewer.h"
#include "docviewers/gui/WordPadView.h"
#include "filelist/ListCommands.h"
#include "filelist/PaneCommandRoutes.h"
#include "filelist/gui/ListPane.h"
#include "ftp/gui/FtpTreeView.h"
#include "ftp/gui/FtpView.h"
#include "imaging/formats/OpeningFilters.h"
#include "photo/gui/ImageView.h"
#include "photo/gui/ImageViewer.h"
#include "platform/profile/Profile.h"
#include "preview/gui/HtmlView.h"
#include "preview/gui/PreviewView.h"
#include "tests/platform/ResViewFixtures.h"
#include "tests/app/gui/ViewerSampleFiles.h"
#include "tests/support/TestSupport.h"
#include "texteditor/gui/SourceViewer.h"
#include "texteditor/view/CrystalEditView.h"

using namespace orv::app;

namespace {

// Commands of the design left out on purpose, with why: nothing sends them and nothing answers
// them.
const std::map<int, const char*> kLeftOutOnPurpose = {
    {43673, "Dial-up: Linux has no dial-up connection service for the program to call"},
    {57857, "the RTF window's Links: Linux has no linked-object service behind a document"},
    {57858, "the RTF window's object verbs: Linux has no embedded-object service to run them"},
};

// Commands a handler answers that no menu, bar or key sends in the design itself; kept, as the
// design keeps them, and named here so that no other one slips in.
const std::map<int, const char*> kNoSenderInTheDesign = {
    {cmd::kFtpTransferDrop, "the transfer-mode drop-down button: the design puts it on no bar"},
    {orv::ID_DOC_READ_ONLY, "the editor's read-only toggle: the design gives it no menu text, key or button"},
};

// A command some handlers answer under a second number besides the one their senders use: it
// counts as sent when its first number is.
const std::map<int, int> kSecondNumbers = {
    {997, 43523},  // the FTP view's Open As Default
};

// The panes' own keys, which they turn into commands themselves (the frame's table does not hold
// them).
const std::map<int, const char*> kPanesOwnKeys = {
    {41349, "Shift+Delete in a file list, the folder tree and the FTP site tree"},
};

void AddMenu(std::multimap<int, std::string>& sent, wxMenu* menu, const std::string& where) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        if (wxMenu* sub = item->GetSubMenu()) {
            AddMenu(sent, sub, where);
            continue;
        }
        sent.emplace(ProgramCommandIds().CommandOf(item->GetId()), where);
    }
}

// What the panes' and views' own menus and bars send, by whose they are.
std::multimap<int, std::string> OwnMenuCommands() {
    std::multimap<int, std::string> sent;
    for (int c : orv::CListPane::OwnSentCommands()) sent.emplace(c, "the list pane's bars and menus");
    for (int c : orv::ftp::gui::FtpViewMenuCommands()) sent.emplace(c, "the FTP view's menus");
    for (int c : orv::ftp::gui::FtpTreeMenuCommands())
        if (c) sent.emplace(c, "the FTP site tree's menu");
    for (int c : orv::archives::gui::ArchiveViewMenuCommands())
        if (c) sent.emplace(c, "the archive view's menu");
    return sent;
}

// Everything the program's tables send: command -> where from.
std::multimap<int, std::string> SentCommands() {
    std::multimap<int, std::string> sent;
    for (const MenuEntry& e : FrameMenu())
        if (e.command) sent.emplace(e.command, "the menu bar");
    for (const AccelEntry& a : FrameAccelerators()) sent.emplace(a.command, "key " + KeyText(a.key));
    for (int kind : {kContextImage, kContextText, kContextMedia, kContextArchive, kContextPlain})
        for (const ToolButton& b : ContextToolBarButtons(kind))
            if (b.command) sent.emplace(b.command, "context toolbar " + std::to_string(kind));
    for (const NavButton& b : NavigationButtons()) sent.emplace(b.command, "navigation toolbar");
    for (int c : kTrayMenuCommands) sent.emplace(c, "the tray icon's menu");
    for (const auto& entry : OwnMenuCommands()) sent.insert(entry);
    for (const auto& [command, key] : kPanesOwnKeys) sent.emplace(command, key);
    for (const auto& [second, first] : kSecondNumbers)
        if (sent.count(first)) sent.emplace(second, "as " + std::to_string(first));
    // The viewers' context menus, made as the views make them.
    std::unique_ptr<wxMenu> sourceMenu(orv::MakeSourceContextMenu(true, {}));
    AddMenu(sent, sourceMenu.get(), "the editor's context menu");
    std::unique_ptr<wxMenu> hexMenu(orv::docviewers::CHexView::MakeContextMenu());
    AddMenu(sent, hexMenu.get(), "the hex viewer's context menu");
    // The viewers' own Edit menus, made as the program makes them.
    ViewerRegistry viewers;
    orv::RegisterSourceViewer(viewers, {});
    orv::docviewers::RegisterHexViewer(viewers, {});
    for (int k = 0; k < kViewerKindCount; ++k) {
        const ViewerKindEntry& entry = viewers[static_cast<ViewerKind>(k)];
        if (!entry.makeEditMenu) continue;
        std::unique_ptr<wxMenu> menu(static_cast<wxMenu*>(entry.makeEditMenu()));
        if (menu) AddMenu(sent, menu.get(), std::string("Edit menu of ") + ViewerKindName(static_cast<ViewerKind>(k)));
    }
    return sent;
}

// Everything the program's handler tables answer: command -> whose.
std::multimap<int, std::string> AnsweredCommands() {
    std::multimap<int, std::string> answered;
    for (int c : FrameUpdateCommands()) answered.emplace(c, "the main frame");
    for (int c : orv::docviewers::hexcmd::HexCommands()) answered.emplace(c, "the hex viewer");
    for (int c : orv::SourceDocumentCommands()) answered.emplace(c, "the source editor");
    for (int c : orv::CListPane::ListCommands()) answered.emplace(c, "the list pane");
    for (int c : orv::CListPane::BackgroundMenuOwnCommands()) answered.emplace(c, "the list's background menu");
    for (int c : orv::TreeCommands()) answered.emplace(c, "the folder tree");
    for (int c : orv::ftp::gui::FtpViewCommands()) answered.emplace(c, "the FTP view");
    for (int c : orv::ftp::gui::FtpTreeCommands()) answered.emplace(c, "the FTP site tree");
    for (int c : orv::archives::gui::ArchiveViewCommands()) answered.emplace(c, "the archive view");
    return answered;
}

TEST(CommandMap, EveryAnsweredCommandIsSentBySomethingAUserReaches) {
    const auto sent = SentCommands();
    const auto answered = AnsweredCommands();
    std::string unsent;
    for (const auto& [command, who] : answered) {
        if (sent.count(command) || kNoSenderInTheDesign.count(command)) continue;
        unsent += "\n  " + std::to_string(command) + " (" + who + ")";
    }
    EXPECT_TRUE(unsent.empty()) << "answered, but no menu, bar or key sends them:" << unsent;
}

TEST(CommandMap, EveryCommandOfThePanesAndViewsMenusIsAnswered) {
    // An item or button whose command no handler takes would do nothing when chosen.
    const auto answered = AnsweredCommands();
    std::string dead;
    for (const auto& [command, where] : OwnMenuCommands())
        if (!answered.count(command)) dead += "\n  " + std::to_string(command) + " (" + where + ")";
    EXPECT_TRUE(dead.empty()) << "sent, but no handler answers them:" << dead;
}

TEST(CommandMap, TheFolderTreeAnswersTheCommandsItsEnableRuleKnows) {
    // The tree's table, what its enable rule lets through and what it runs are one list: an id
    // the rule enables but the table lacks would never run, and the other way round.
    orv::TreeCommandState on;
    on.commandItemAttributes = ~0u;
    on.hasSelectedItem = on.hasCurrentItem = on.focusIsFileSystem = on.clipboardHasFiles = true;
    on.programFolderKnown = on.zipAvailable = true;
    const auto table = orv::TreeCommands();
    for (int id = 1; id < 65536; ++id) {
        const bool inTable = std::find(table.begin(), table.end(), id) != table.end();
        EXPECT_EQ(orv::TreeCommandEnabled(id, on), inTable) << id;
    }
}

TEST(CommandMap, TheListsOfExceptionsHoldOnlyWhatTheyMust) {
    // A row stays only while it is needed: a command that something sends now, or that no
    // handler answers any more, leaves its list; the commands left out stay unbuilt.
    const auto sent = SentCommands();
    const auto answered = AnsweredCommands();
    for (const auto& [command, why] : kNoSenderInTheDesign) {
        EXPECT_EQ(sent.count(command), 0u) << command << " is sent now: " << why;
        EXPECT_NE(answered.count(command), 0u) << command << " is answered by no handler: " << why;
    }
    for (const auto& [command, why] : kLeftOutOnPurpose) {
        EXPECT_EQ(sent.count(command), 0u) << command << " is sent: " << why;
        EXPECT_EQ(answered.count(command), 0u) << command << " is answered: " << why;
    }
}

TEST(CommandMap, TheEditorsFileCommandsAndSpellingAreInItsEditMenu) {
    // Send via E-mail, Publish, Update ZIP and Check Spelling of the source editor.
    const auto sent = SentCommands();
    for (int command : {orv::ID_DOC_SEND_MAIL, orv::ID_DOC_PUBLISH, orv::ID_DOC_UPDATE_ZIP, orv::ID_SPELL_CHECK}) {
        bool inEditMenu = false;
        for (auto [it, end] = sent.equal_range(command); it != end; ++it)
            inEditMenu |= it->second == "Edit menu of Source";
        EXPECT_TRUE(inEditMenu) << command;
    }
}

}  // namespace

// ---- every window of the program, walked as it stands on the screen ----

namespace walk {

bool In(std::span<const int> list, int command) { return std::find(list.begin(), list.end(), command) != list.end(); }

// What the frame runs itself, or hands to the pane it routes the command to. (Print File it
// hands to the window: the window answers it or nothing does.)
bool FrameAnswers(int c) {
    if (c == cmd::kPrintFile) return false;
    if (In(FrameUpdateCommands(), c) || In(orv::PaneRoutedCommands(), c) || In(orv::CListPane::ListCommands(), c) ||
        In(orv::TreeCommands(), c) || In(cmd::kListMenuCommands, c))
        return true;
    // Open in Textavo of a window without its own answer; the split windows' layout commands.
    return c == orv::listcmd::kOpenInEditor || (c >= kCmdShowBothViews && c <= kCmdToggleOrientation);
}

bool SourceAnswers(int c) {
    static const orv::CCrystalEditView view;
    return In(orv::SourceDocumentCommands(), c) || view.QueryCommandState(c).handled;
}

struct WindowRow {
    const char* name;
    const char* file;
    ViewerKind kind;
    int bar;
    std::function<bool(int)> answers;   // the window's own handlers
    std::span<const int> ownList = {};  // what it answers, where each must have a sender
    uint16_t code = 0;                  // the kind of file it is opened as (View As), when chosen
    bool inPage = false;                // the focus in the HTML window's rendered page
};

// The rendered page of the HTML window answers printing and its reload besides what the
// source pane answers.
bool HtmlPageAnswers(int c) {
    return SourceAnswers(c) || c == cmd::kPrintFile || c == 57608 || c == 57609 || c == orv::preview::kCmdHtmlReload;
}

template <class T>
T* Find(wxWindow* w) {
    if (auto* t = dynamic_cast<T*>(w)) return t;
    for (wxWindow* child : w->GetChildren())
        if (T* t = Find<T>(child)) return t;
    return nullptr;
}

// The window's context menu as the user gets it, when it has one of its own making.
std::unique_ptr<wxMenu> ContextMenuOf(ViewerKind kind, wxWindow* view) {
    if (kind == ViewerKind::Rtf) return orv::docviewers::CWordPadView::MakeContextMenu();
    if (kind == ViewerKind::Image)
        if (auto* canvas = Find<photo::ImageCanvas>(view)) return canvas->MakeContextMenu();
    return nullptr;
}

// Whether an item shows enabled, asked as the toolkit asks: a menu's item through the frame
// (which offers it to the active window first), a bar's button from the bar.
bool ShownEnabled(CMainFrame& frame, int uiId, wxEvtHandler* source) {
    wxUpdateUIEvent u(uiId);
    u.SetEventObject(source);
    if (auto* bar = dynamic_cast<wxWindow*>(source))
        bar->GetEventHandler()->ProcessEvent(u);
    else
        frame.ProcessWindowEvent(u);
    return !u.GetSetEnabled() || u.GetEnabled();
}

void MenuItems(wxMenu* menu, std::vector<std::pair<int, wxMenu*>>& out) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        if (wxMenu* sub = item->GetSubMenu())
            MenuItems(sub, out);
        else
            out.emplace_back(item->GetId(), menu);
    }
}

}  // namespace walk

// Each viewer window of the program, opened on a real file in the main frame: every item of the
// menu bar, of its context menu and every button of its bar that shows enabled there reaches a
// handler of that window or of the frame.
TEST(CommandMap, EachViewerWindowAnswersEveryEnabledItemAndButton) {
    using namespace walk;
    orv::test::ScratchDir scratch;
    orv::test::ScopedEnv config{"XDG_CONFIG_HOME", (scratch / "config").string()};
    plat::Profile profile;
    AppContext ctx{profile, scratch.Path()};
    orv::OpeningFilterDatabase filters{{scratch / "userdata", scratch / "program"}, true};
    filters.LoadOpeningFilters();
    orv::archives::RegisterFileTypeTests();
    // The windows as the program registers them.
    orv::RegisterSourceViewer(ctx.viewers, {});
    orv::docviewers::RegisterRtfViewer(ctx.viewers);
    orv::docviewers::RegisterHexViewer(ctx.viewers);
    orv::docviewers::RegisterResourceViewer(ctx.viewers);
    photo::RegisterImageViewer(ctx.viewers);
    orv::preview::RegisterPreviewViewer(ctx.viewers, {});
    InstallPlaceholderViews(ctx.viewers);
    const auto pump = [] {
        for (int i = 0; i < 10; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
        }
    };
    auto* frame = new CMainFrame(ctx);
    struct Closer {
        CMainFrame* frame;
        std::function<void()> pump;
        ~Closer() {
            frame->Destroy();
            pump();
        }
    } closer{frame, pump};
    frame->Show();
    const std::filesystem::path d = scratch.Path();
    ASSERT_NO_FATAL_FAILURE(orv::test::WriteViewerSampleFiles(d));
    ASSERT_TRUE(orv::test::HaveResViewTools()) << "mingw-w64 binutils, icoutils or ImageMagick missing";
    std::filesystem::create_directories(d / "res");
    std::filesystem::rename(orv::test::MakeResViewDll(d / "res", true), d / "icons.dll");

    const auto archiveAnswers = [](int c) { return In(orv::archives::gui::ArchiveViewCommands(), c); };
    const WindowRow rows[] = {
        {"text", "notes.txt", ViewerKind::Source, kContextText, SourceAnswers},
        {"HTML", "page.html", ViewerKind::Html, kContextText, SourceAnswers},
        {"HTML page", "page.html", ViewerKind::Html, kContextText, HtmlPageAnswers, {}, 0, true},
        {"RTF", "letter.rtf", ViewerKind::Rtf, kContextText,
         [](int c) { return In(orv::docviewers::rtfcmd::Commands(), c); }, orv::docviewers::rtfcmd::Commands()},
        {"hex", "blob", ViewerKind::Hex, kContextText,
         [](int c) { return In(orv::docviewers::hexcmd::HexCommands(), c); }},
        {"picture", "picture.png", ViewerKind::Image, kContextImage, photo::IsImageViewCommand,
         photo::ImageViewCommands()},
        {"preview", "prog.exe", ViewerKind::Preview, kContextPlain,
         [](int c) { return In(orv::preview::PreviewCommands(), c); }, orv::preview::PreviewCommands()},
        {"archive", "pack.zip", ViewerKind::Preview, kContextArchive, archiveAnswers},
        {"resource",
         "icons.dll",
         ViewerKind::Resource,
         kContextPlain,
         [](int c) { return c == cmd::kPrintFile; },
         {},
         kCodeResources},
    };
    const auto sentAnywhere = SentCommands();
    std::string dead, unsent;
    for (const WindowRow& row : rows) {
        ctx.state.scratchPath = ctx.state.currentPath = d / row.file;
        ViewerDocument* doc = row.code ? frame->OpenInViewer(d / row.file, {}, kOpenOrdinary, row.code)
                                       : frame->OpenCurrentFile(false, false);
        pump();
        ASSERT_TRUE(doc) << row.name;
        ASSERT_EQ(doc->Kind(), row.kind) << row.name;
        ASSERT_EQ(frame->ContextToolBarKind(), row.bar) << row.name;
        ViewerView* firstView = frame->FrameOf(doc)->FirstView();
        ASSERT_TRUE(firstView) << row.name;
        auto* view = static_cast<wxWindow*>(firstView->Window());
        if (row.inPage) {
            auto* html = dynamic_cast<CHtmlChildWnd*>(frame->FrameOf(doc));
            ASSERT_TRUE(html && html->HtmlView()) << row.name;
            view = html->HtmlView();
            if (!view->GetChildren().empty()) view = view->GetChildren().front();
        }
        view->SetFocus();
        pump();
        std::set<int> sentHere;
        // `source` asks the item's state; a menu made enabled as it shows passes none.
        const auto check = [&](int uiId, wxEvtHandler* source, const char* where, bool shownEnabled = true) {
            const int c = ProgramCommandIds().CommandOf(uiId);
            sentHere.insert(c);
            if (!shownEnabled || (source && !ShownEnabled(*frame, uiId, source))) return;
            if (row.answers(c) || FrameAnswers(c)) return;
            dead += std::string("\n  ") + row.name + " window, " + where + ": " + std::to_string(c);
        };
        // Its bar, as the frame shows it.
        auto* bar = dynamic_cast<wxAuiToolBar*>(frame->Aui().GetPane(kPaneContextBar).window);
        ASSERT_TRUE(bar) << row.name;
        for (size_t i = 0; i < bar->GetToolCount(); ++i)
            if (wxAuiToolBarItem* tool = bar->FindToolByIndex(int(i)); tool && tool->GetKind() != wxITEM_SEPARATOR)
                check(tool->GetId(), bar, "bar button");
        // The menu bar while the window is active (its Edit menu among the frame's menus).
        std::vector<std::pair<int, wxMenu*>> items;
        for (size_t m = 0; m < frame->GetMenuBar()->GetMenuCount(); ++m)
            MenuItems(frame->GetMenuBar()->GetMenu(m), items);
        for (const auto& [id, menu] : items) check(id, menu, "menu bar");
        // Its context menu, enabled as the window shows it when it pops up.
        if (std::unique_ptr<wxMenu> context = ContextMenuOf(row.kind, view)) {
            std::vector<std::pair<int, wxMenu*>> contextItems;
            MenuItems(context.get(), contextItems);
            for (const auto& [id, menu] : contextItems)
                check(id, row.kind == ViewerKind::Image ? nullptr : view, "context menu", menu->IsEnabled(id));
        }
        // The other way round: what the window answers, something here or anywhere sends.
        for (int c : row.ownList)
            if (!sentHere.count(c) && !sentAnywhere.count(c) && !kNoSenderInTheDesign.count(c))
                unsent += std::string("\n  ") + row.name + " window: " + std::to_string(c);
    }
    EXPECT_TRUE(dead.empty()) << "shown enabled, but no handler of the window or the frame answers:" << dead;
    EXPECT_TRUE(unsent.empty()) << "answered, but no menu, bar, key or context menu sends them:" << unsent;
}
