// The map of commands: every command a handler of the program answers is sent by something a
// user can reach (a menu item, a bar button, a key), unless it stands in the list below with the
// reason; and every command the panes' and views' own menus and bars send is answered. Handlers
// and senders both come from the program's own tables: the frame's commands, the viewers', the
// list pane's, the folder tree's, the FTP views' and the archive view's command lists; the menu
// bar, the accelerator table, the bars, the viewers' Edit menus, the panes' and views' menus.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <wx/menu.h>

#include "app/core/CommandIds.h"
#include "app/core/FrameBars.h"
#include "app/core/FrameCommands.h"
#include "app/core/MainMenu.h"
#include "app/core/TrayIconModel.h"
#include "app/core/Viewers.h"
#include "archives/gui/ZipListView.h"
#include "browser/TreeCommands.h"
#include "docviewers/gui/HexView.h"
#include "docviewers/gui/HexViewer.h"
#include "filelist/gui/ListPane.h"
#include "ftp/gui/FtpTreeView.h"
#include "ftp/gui/FtpView.h"
#include "texteditor/gui/SourceViewer.h"

using namespace orv::app;

namespace {

// Commands that a handler answers and nothing in the menus, bars or keys sends, each with why.
// (A command counts as sent when any menu, bar or key sends its number: the hex viewer's First
// Page and Last Page share theirs with the editor's Go to menu, its Print without dialog with the
// archive view's Print Directly.)
// README.md's "What it does not do yet" names the ones that wait for work.
const std::map<int, const char*> kUnsentOnPurpose = {
    {cmd::kFtpTransferDrop, "the transfer-mode drop-down button: no bar of the program shows it yet"},
    {orv::ID_DOC_READ_ONLY, "the editor's read-only toggle has no menu text, key or button in the design"},
    {41349, "Delete for good: the file lists and both trees run it from their own Shift+Delete key"},
    {997, "Open As Default's second number in the FTP view: its menu and Alt+V send the first"},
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
        if (sent.count(command) || kUnsentOnPurpose.count(command)) continue;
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

TEST(CommandMap, TheListOfUnsentCommandsHoldsNoSentOrUnansweredOne) {
    // An entry stays only while it is needed: a command that something sends now, or that no
    // handler answers any more, leaves the list.
    const auto sent = SentCommands();
    const auto answered = AnsweredCommands();
    for (const auto& [command, why] : kUnsentOnPurpose) {
        EXPECT_EQ(sent.count(command), 0u) << command << " is sent now: " << why;
        EXPECT_NE(answered.count(command), 0u) << command << " is answered by no handler: " << why;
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
