// The map of commands: every command a handler of the program answers is sent by something a
// user can reach (a menu item, a bar button, a key), unless it stands in the list below with the
// reason. Handlers and senders both come from the program's own tables: the frame's commands, the
// viewers' command lists; the menu bar, the accelerator table, the bars, the viewers' Edit menus.
#include <gtest/gtest.h>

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
#include "docviewers/gui/HexView.h"
#include "docviewers/gui/HexViewer.h"
#include "texteditor/gui/SourceViewer.h"

using namespace orv::app;

namespace {

// Commands that a handler answers and nothing in the menus, bars or keys sends, each with why.
// (A command counts as sent when any menu, bar or key sends its number: the hex viewer's First
// Page and Last Page share theirs with the editor's Go to menu.)
// README.md's "What it does not do yet" names the ones that wait for work.
const std::map<int, const char*> kUnsentOnPurpose = {
    {cmd::kFtpTransferDrop, "the transfer-mode drop-down button: no bar of the program shows it yet"},
    {orv::ID_DOC_READ_ONLY, "the editor's read-only toggle has no menu text, key or button in the design"},
    {orv::docviewers::hexcmd::kPrintDirect, "hex Print without dialog: no menu or bar of the program sends it yet"},
    {orv::docviewers::hexcmd::kPrintPreview, "hex Print Preview: no menu or bar of the program sends it yet"},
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
