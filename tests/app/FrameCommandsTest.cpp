// The main frame's commands without a display: their update answers, the keys and menus, the
// step and tree-mode decisions, band state, the navigation toolbar's table and button set, the
// file-type menu's ids, and what opening a shortcut opens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

#include "app/core/BandState.h"
#include "app/core/FileTypeMenu.h"
#include "app/core/FrameCommands.h"
#include "app/core/MainMenu.h"
#include "app/core/ShortcutTarget.h"
#include "app/core/SpecialFolders.h"
#include "app/core/ToolBarDescriptor.h"
#include "common/AppSharedState.h"
#include "common/FileTypeCodes.h"
#include "common/Process.h"
#include "common/ResourceText.h"
#include "common/UserFolders.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

using namespace orv::app;
namespace fs = std::filesystem;

namespace {

// An unset optional is part of the expected answer: it says the command must leave that property
// of the menu item alone. The fields are compared as whole optionals, so an expected false does
// not match an answer that leaves the value unset.
struct Answer {
    std::optional<bool> enable, check;
    std::optional<unsigned> text;
};

}  // namespace

// One row per situation: a change to the snapshot, the command, and the answer it must give.
TEST(FrameCommands, UpdateAnswersFollowTheSnapshot) {
    using namespace cmd;
    // The set function changes a default snapshot just before the command is asked. Each row names
    // only the fields that matter to it, and the rest keep the defaults of CommandSnapshot.
    struct Row {
        const char* name;
        std::function<void(CommandSnapshot&)> set;
        int command;
        Answer want;
    };
    // Rows using this also pin the snapshot's defaults: the editor status bar is on, the transfer
    // mode is binary, the window is shown and there is no tray. Changing a default in
    // CommandSnapshot can therefore break rows that never mention the field.
    auto none = [](CommandSnapshot&) {};
    // In the want column, {} means the command is known but its item is left as it is, which
    // differs from an unknown command, where UpdateCommand returns no value at all. The order
    // inside the braces is enable, check, text.
    const Row rows[] = {
        {"close active without windows", none, kCloseActive, {false, {}, {}}},
        {"close active with a window", [](auto& s) { s.openWindows = 1; }, kCloseActive, {true, {}, {}}},
        {"close all while maximised",
         [](auto& s) { s.openWindows = 2, s.maximizeEditor = true; },
         kCloseAll,
         {false, {}, {}}},
        {"close follows close active", [](auto& s) { s.openWindows = 1; }, kClose, {true, {}, {}}},
        {"save all needs an active viewer", none, kSaveAll, {false, {}, {}}},
        {"previous window with one window", [](auto& s) { s.openWindows = 1; }, kPreviousWindow, {false, {}, {}}},
        {"previous window with two", [](auto& s) { s.openWindows = 2; }, kPreviousWindow, {true, {}, {}}},
        {"next window with one window", [](auto& s) { s.openWindows = 1; }, kNextWindow, {false, {}, {}}},
        {"next window with two", [](auto& s) { s.openWindows = 2; }, kNextWindow, {true, {}, {}}},
        {"print without focus in a view", none, kPrintFile, {false, {}, {}}},
        {"print in the word processor asks it",
         [](auto& s) { s.focus = FocusKind::RtfView, s.rtfPrintAnswer = 0; },
         kPrintFile,
         {false, {}, {}}},
        {"print in the hex view", [](auto& s) { s.focus = FocusKind::HexView; }, kPrintFile, {true, {}, {}}},
        {"print in another view leaves it", [](auto& s) { s.focus = FocusKind::OtherView; }, kPrintFile, {}},
        {"owner of an archive member", [](auto& s) { s.activeHasOwner = true; }, kOwner, {true, {}, {}}},
        {"owner of a plain file", none, kOwner, {false, {}, {}}},
        {"create shortcut without a selected folder", none, kCreateShortcut, {false, {}, {}}},
        {"previous without a step file", none, kPrevious, {false, {}, {}}},
        {"next with a step file", [](auto& s) { s.hasStepFile = true; }, kNext, {true, {}, {}}},
        {"first always", none, kFirst, {true, {}, {}}},
        {"end always", none, kEnd, {true, {}, {}}},
        {"folders checked in folder mode",
         [](auto& s) { s.treeShown = true, s.treeMode = 0; },
         kFolders,
         {true, true, {}}},
        {"search not checked in folder mode",
         [](auto& s) { s.treeShown = true, s.treeMode = 0; },
         kSearch,
         {true, false, {}}},
        {"server checked in FTP mode", [](auto& s) { s.treeShown = true, s.treeMode = 2; }, kServer, {true, true, {}}},
        {"folders not checked with the tree hidden", [](auto& s) { s.treeMode = 0; }, kFolders, {true, false, {}}},
        {"file list", [](auto& s) { s.list1Shown = true; }, kFileList, {true, true, {}}},
        {"double file lists", [](auto& s) { s.list2Shown = true; }, kDoubleFileLists, {true, true, {}}},
        {"find folder with two viewers", [](auto& s) { s.openWindows = 2; }, kFindCurrentFolder, {true, {}, {}}},
        {"find folder in search mode",
         [](auto& s) { s.openWindows = 1, s.folderMode = 1; },
         kFindCurrentFolder,
         {false, {}, {}}},
        {"single click open on", [](auto& s) { s.noPreview = 0; }, kSingleClickOpen, {true, true, {}}},
        {"zip click open off", none, kZipClickOpen, {true, false, {}}},
        {"clean address list leaves the item", none, kCleanAddressList, {}},
        {"maximize editor", [](auto& s) { s.maximizeEditor = true; }, kMaximizeEditor, {true, true, {}}},
        {"navigation toolbar hidden",
         [](auto& s) { s.navigationBandShown = false; },
         kNavigationToolbar,
         {true, false, {}}},
        {"editor status bar", none, kEditorStatusBar, {true, true, {}}},
        {"text on bottom in mode 1", [](auto& s) { s.textLabelMode = 1; }, kTextOnBottom, {true, true, {}}},
        {"text on right for a bad mode", [](auto& s) { s.textLabelMode = 3; }, kTextOnRight, {true, true, {}}},
        {"no text for mode -1 off", [](auto& s) { s.textLabelMode = -1; }, kNoText, {true, false, {}}},
        {"FTP stop without the site tree", [](auto& s) { s.ftpTreeCanStop = true; }, kFtpStop, {false, {}, {}}},
        {"FTP stop asks the tree",
         [](auto& s) { s.ftpTreeExists = true, s.ftpTreeCanStop = true; },
         kFtpStop,
         {true, {}, {}}},
        {"ASCII mode", [](auto& s) { s.ftpTransferMode = 1; }, kFtpAscii, {true, true, {}}},
        {"binary mode", none, kFtpBinary, {true, true, {}}},
        {"remember folder outside FTP mode",
         [](auto& s) { s.ftpViewExists = true, s.ftpViewCanRemember = true; },
         kFtpRememberFolder,
         {false, {}, {}}},
        {"remember folder in FTP mode",
         [](auto& s) { s.folderMode = 2, s.ftpViewExists = true, s.ftpViewCanRemember = true; },
         kFtpRememberFolder,
         {true, {}, {}}},
        {"restore while shown reads hide", none, kTrayRestore, {true, {}, kTextHideWindow}},
        {"restore while hidden reads show",
         [](auto& s) { s.shown = false; },
         kTrayRestore,
         {true, {}, kTextShowWindow}},
        {"close app without the tray icon", [](auto& s) { s.trayAvailable = true; }, kCloseApp, {false, {}, {}}},
        {"close app with the tray icon",
         [](auto& s) { s.trayAvailable = true, s.trayIcon = true; },
         kCloseApp,
         {true, {}, {}}},
        {"tray icon on a desktop without a tray", none, kToggleTrayIcon, {false, false, {}}},
        {"exit always", none, kExit, {true, {}, {}}},
        {"scanner commands without a scanner", none, kSelectSource, {false, {}, {}}},
        {"acquire without a source", [](auto& s) { s.scannerReady = true; }, kAcquire, {false, {}, {}}},
        {"zip without selected rows", none, kZipFiles, {false, {}, {}}},
        {"zip over selected rows", [](auto& s) { s.listHasSelection = true; }, kZipFiles, {true, {}, {}}},
        {"zip while its dialog is open",
         [](auto& s) { s.listHasSelection = true, s.zipDialogOpen = true; },
         kZipFiles,
         {false, {}, {}}},
        {"zip from the folder tree", [](auto& s) { s.treeCanZip = true; }, kZipFiles, {true, {}, {}}},
        {"zip from the folder tree while its dialog is open",
         [](auto& s) { s.treeCanZip = true, s.zipDialogOpen = true; },
         kZipFiles,
         {false, {}, {}}},
        {"unzip is not the folder tree's", [](auto& s) { s.treeCanZip = true; }, kUnzipFiles, {false, {}, {}}},
        {"unzip beside an open zip dialog",
         [](auto& s) { s.listHasSelection = true, s.zipDialogOpen = true; },
         kUnzipFiles,
         {true, {}, {}}},
        {"unzip while its dialog is open",
         [](auto& s) { s.listHasSelection = true, s.unzipDialogOpen = true; },
         kUnzipFiles,
         {false, {}, {}}},
        // The batch file tools: over selected rows, and the two with undo files without them.
        {"rename files without rows or undo", none, kRenameFiles, {false, {}, {}}},
        {"rename files with a rename undo",
         [](auto& s) { s.renameUndoAvailable = true; },
         kRenameFiles,
         {true, {}, {}}},
        {"rename files with only a property undo",
         [](auto& s) { s.propUndoAvailable = true; },
         kRenameFiles,
         {false, {}, {}}},
        {"properties with a property undo",
         [](auto& s) { s.propUndoAvailable = true; },
         kChangeFileProperties,
         {true, {}, {}}},
        {"properties over selected rows",
         [](auto& s) { s.listHasSelection = true; },
         kChangeFileProperties,
         {true, {}, {}}},
        {"organize needs rows, not an undo",
         [](auto& s) { s.renameUndoAvailable = s.propUndoAvailable = true; },
         kOrganizeWizard,
         {false, {}, {}}},
        {"organize over selected rows", [](auto& s) { s.listHasSelection = true; }, kOrganizeWizard, {true, {}, {}}},
    };
    // A new snapshot is built for each row, so no setting leaks into the next and rows can be
    // added or reordered freely.
    for (const Row& r : rows) {
        CommandSnapshot s;
        r.set(s);
        std::optional<CommandUpdate> u = UpdateCommand(r.command, s);
        // This must stop the test, because the lines below dereference u. The rows after a failing
        // one are then not run, while a wrong enable, check or text only reports and goes on.
        ASSERT_TRUE(u) << r.name;
        EXPECT_EQ(u->enable, r.want.enable) << r.name;
        EXPECT_EQ(u->check, r.want.check) << r.name;
        EXPECT_EQ(u->textId, r.want.text) << r.name;
    }
    // An id the frame does not handle yields an empty optional. The loop after it checks the
    // opposite: every id listed by FrameUpdateCommands must get an answer even from a default
    // snapshot, so an id added to that list without a case in UpdateCommand fails here.
    EXPECT_FALSE(UpdateCommand(12345, CommandSnapshot{}));
    for (int c : FrameUpdateCommands()) EXPECT_TRUE(UpdateCommand(c, CommandSnapshot{})) << c;
}

// Checks decisions that are plain functions of flags and numbers, so no window is needed.
// MaximizeEditorModel is the exception: it remembers state between Begin and End, and its calls
// below depend on their order.
TEST(FrameCommands, StepPaneAndTreeModeDecisions) {
    // A pane already chosen keeps the command; else list 1 when it is the only visible list.
    EXPECT_EQ(ChooseStepPane(true, false, false), -1);
    // The arguments are whether a pane is already chosen, then whether list 1 and list 2 are
    // visible. The result 1 picks list 1, 0 picks nothing and -1 leaves the present choice alone.
    EXPECT_EQ(ChooseStepPane(false, true, false), 1);
    EXPECT_EQ(ChooseStepPane(false, true, true), 0) << "both panes: which one is unclear";
    EXPECT_EQ(ChooseStepPane(false, false, false), 0) << "no pane";
    EXPECT_EQ(StepCodeOf(cmd::kEnd), 4);
    EXPECT_EQ(StepCodeOf(cmd::kFirst), 3);
    EXPECT_EQ(StepCodeOf(cmd::kPrevious), 2);
    EXPECT_EQ(StepCodeOf(cmd::kNext), 1);

    // F4 shows the search form, F4 again hides the tree pane, F6 then shows folders.
    TreeModeChange a = ToggleTreeMode(true, 0, 1);
    // The arguments are whether the tree pane is shown, its current mode and the requested mode.
    // Going from folders (0) to search (1) with the pane open switches the mode but does not ask
    // for the tree to be filled.
    EXPECT_TRUE(a.showTree && a.setMode);
    EXPECT_EQ(a.folderMode, 1);
    EXPECT_FALSE(a.fillTree);
    TreeModeChange b = ToggleTreeMode(true, 1, 1);
    // Asking for the mode already on show closes the pane, and folderMode becomes -1, which is
    // neither of the modes used here.
    EXPECT_FALSE(b.showTree);
    EXPECT_EQ(b.folderMode, -1);
    TreeModeChange c = ToggleTreeMode(false, 1, 0);
    // The pane was hidden in search mode, so asking for folders must show it, set the mode and
    // also fill the tree.
    EXPECT_TRUE(c.showTree && c.setMode && c.fillTree);
    EXPECT_EQ(c.folderMode, 0);

    // Maximize Editor hides only docked visible panes and shows them again last first.
    MaximizeEditorModel m;
    // Each of the middle three panes has exactly one of its three flags false, a different one
    // each time. Any single false flag is thus shown to keep a pane out, and only tree and other,
    // with all three true, are hidden.
    auto hid = m.Begin({{"tree", true, true, true},
                        {"list1", true, false, true},
                        {"list2", true, true, false},
                        {"list3", false, true, true},
                        {"other", true, true, true}},
                       false);
    EXPECT_EQ(hid, (std::vector<std::string>{"tree", "other"})) << "floating, hidden and missing panes stay";
    EXPECT_TRUE(m.On());
    // End returns the names Begin gave, in reverse order, and switches the mode off. The list
    // comes from the model's memory, so panes that Begin skipped are not shown by mistake.
    EXPECT_EQ(m.End(), (std::vector<std::string>{"other", "tree"}));
    EXPECT_FALSE(m.On());
    EXPECT_TRUE(m.Begin({}, true).empty()) << "on even when nothing was docked";
    EXPECT_TRUE(m.On());
}

// Compares three tables with one another: the accelerators, the menu entries and the menu texts
// from the string table. A key added or changed in one of them without the others fails here.
TEST(FrameKeys, EveryKeyAMenuShowsIsBoundToItsCommandAndNoKeyTwice) {
    // Must come before the loop over the menu, which loads its texts from this table.
    res::RegisterStringTable(OrvixStringTable());
    // Filled from the accelerator table first. emplace refuses a key that is already present, so
    // the second binding of a chord is what gets reported.
    std::map<KeyChord, int> bound;
    for (const AccelEntry& a : FrameAccelerators())
        EXPECT_TRUE(bound.emplace(a.key, a.command).second) << KeyText(a.key) << " is bound twice";
    // Counts the menu items that show a key, so that the loop cannot pass merely because no item
    // was recognised as having one.
    int shown = 0;
    std::set<int> commands;
    for (const MenuEntry& e : FrameMenu()) {
        // These two kinds only give the menu its structure and have no text to load. Popups do
        // have a text, so they are skipped later, after that text has been checked but before the
        // command checks.
        if (e.kind == MenuKind::Separator || e.kind == MenuKind::EndPopup) continue;
        const std::string text = LoadResourceText(MenuTextId(e));
        EXPECT_FALSE(text.empty()) << "menu text " << MenuTextId(e);
        if (e.kind == MenuKind::Popup) continue;
        // Each command may appear in only one menu item. Popups never reach this line, so their
        // command field does not count as a duplicate.
        EXPECT_TRUE(commands.insert(e.command).second) << e.command << " in the menu twice";
        MenuText t = SplitMenuText(text);
        if (t.key.empty()) continue;
        ++shown;
        // The key is read back from the text the user sees, for example "Ctrl+Shift+W", and looked
        // up as a chord. The two tables are thus compared by meaning and not by spelling.
        std::optional<KeyChord> k = ParseKeyText(t.key);
        ASSERT_TRUE(k) << t.key;
        auto it = bound.find(*k);
        ASSERT_NE(it, bound.end()) << t.key << " shown by " << t.label << " is not bound";
        EXPECT_EQ(it->second, e.command) << t.key;
    }
    // A lower bound, not an exact count: menus may gain key texts freely, but falling under 20
    // means that many were lost or that SplitMenuText no longer finds them.
    EXPECT_GE(shown, 20);
    // The keys the menus name but the old table did not carry, and keys nothing answers.
    EXPECT_EQ(bound.at(*ParseKeyText("F1")), cmd::kHelpTopics);
    EXPECT_EQ(bound.at(*ParseKeyText("Ctrl+Shift+W")), cmd::kOwner);
    EXPECT_EQ(bound.at(*ParseKeyText("Ctrl+Shift+O")), cmd::kCloseActive);
    // Both texts parse to valid chords, which is why they can be dereferenced; they are simply not
    // bound. Binding either one to a command means changing these lines too.
    EXPECT_FALSE(bound.count(*ParseKeyText("F9")));
    EXPECT_FALSE(bound.count(*ParseKeyText("Ctrl+N")));
    // Key texts round-trip; texts that name no key are refused.
    for (const AccelEntry& a : FrameAccelerators()) EXPECT_EQ(ParseKeyText(KeyText(a.key)), a.key);
    // A modifier without a key, an unknown key name, two letters together and the function keys F0
    // and F13 must all give no value, not some nearby chord.
    for (const char* bad : {"", "Ctrl+", "F13", "F0", "Shift+Foo", "Ctrl+AB"}) EXPECT_FALSE(ParseKeyText(bad)) << bad;
}

// Covers the saved form of the bands and how it is applied to bands that have since changed. Each
// band has an id, a width and style bits; the order of the vector is the order on the bar.
TEST(BandState, RoundTripsAndRestoresReorderedBands) {
    // The expected text shows how the bits combine: 0x204 with the break bit becomes 00000205, and
    // the hidden bit alone is 00000008. Ids and styles are written in hex, widths in decimal.
    const std::vector<BandInfo> saved = {{1, 100, 0x204}, {2, 200, 0x204 | kBandBreak}, {3, 300, kBandHidden}};
    const std::string text = FormatBandState(saved);
    EXPECT_EQ(text,
              "wID=0001,cx=100,fStyle=00000204\nwID=0002,cx=200,fStyle=00000205\n"
              "wID=0003,cx=300,fStyle=00000008");
    // The user reordered them, moved the break and showed the hidden one; other bits stay.
    std::vector<BandInfo> now = {{3, 50, 0x40}, {1, 60, kBandBreak}, {2, 70, 0x204}};
    // Order and width come from the text. Band 1 loses its present break bit and gets 0x204 from
    // the saved style. Band 3 keeps its own 0x40 and gains the saved hidden bit 0x08, which makes
    // 0x48.
    std::vector<BandInfo> back = RestoreBands(now, text);
    EXPECT_EQ(back, (std::vector<BandInfo>{{1, 100, 0x204}, {2, 200, 0x205}, {3, 300, 0x48}}));
    // The id field is four upper-case hex digits wide. The mask here cuts 0xABCDE down to 0xBCDE
    // so that it fits.
    EXPECT_EQ(FormatBandLine({0xABCDE & 0xFFFF, 0, 0}), "wID=BCDE,cx=0,fStyle=00000000");
}

// A damaged or outdated text must never lose a band or add one: each result holds the same three
// ids as now. A rejected line is dropped whole, so a bad width or style does not let the rest of
// that line through.
TEST(BandState, BadLinesLeaveTheirBandUnchanged) {
    const std::vector<BandInfo> now = {{1, 10, 0}, {2, 20, 0}, {3, 30, 0}};
    struct Row {
        const char* name;
        const char* text;
        std::vector<BandInfo> want;
    };
    const Row rows[] = {
        {"empty", "", now},
        {"garbage", "hello\nworld", now},
        {"missing lines", "wID=0003,cx=5,fStyle=00000000", {{3, 5, 0}, {1, 10, 0}, {2, 20, 0}}},
        {"non-hex id",
         "wID=00G1,cx=5,fStyle=00000000\nwID=0003,cx=6,fStyle=00000000",
         {{1, 10, 0}, {3, 6, 0}, {2, 20, 0}}},
        {"a band kept at an earlier position stays", "wID=00G1,cx=5,fStyle=0\nwID=0001,cx=6,fStyle=0", now},
        {"unknown id", "wID=0009,cx=5,fStyle=00000000", now},
        {"duplicate id",
         "wID=0002,cx=5,fStyle=00000000\nwID=0002,cx=7,fStyle=00000000",
         {{2, 5, 0}, {1, 10, 0}, {3, 30, 0}}},
        {"width -1", "wID=0001,cx=-1,fStyle=00000000", now},
        {"width 2^31", "wID=0001,cx=2147483648,fStyle=00000000", now},
        {"trailing junk", "wID=0001,cx=5,fStyle=00000000x", now},
        {"more lines than bands",
         "wID=0003,cx=1,fStyle=0\nwID=0002,cx=2,fStyle=0\nwID=0001,cx=3,fStyle=0\nwID=0004,cx=4,fStyle=0",
         {{3, 1, 0}, {2, 2, 0}, {1, 3, 0}}},
    };
    for (const Row& r : rows) EXPECT_EQ(RestoreBands(now, r.text), r.want) << r.name;
}

// Follows the toolbar table from labels to button widths, then to the user's own button set and
// its saved text. The first half edits its copy of the descriptor step by step, so those checks
// depend on their order.
TEST(NavigationToolBar, LabelsWidthsAndButtonSets) {
    ToolBarDescriptor d = NavigationToolBarDescriptor();
    // Stops the test here if the table changes size, because the code below indexes entries and
    // button sets by the positions 0 to 4.
    ASSERT_EQ(d.entries.size(), 5u);
    d.entries[1].alwaysLabelled = 0x100;  // only the low 8 bits count
    d.entries[2].labelId = 0;
    auto text = [](unsigned id) { return "L" + std::to_string(id); };
    // Position 0 of the pool is the empty label, so labelIndex 0 means no text. In mode 0 entry 1
    // drops out because 0x100 has no low bits set, and entry 2 because its label id is 0. That
    // leaves three labels, and entry 3 gets index 2.
    std::vector<std::string> pool = AssignLabelIndexes(d, 0, text);
    EXPECT_EQ(pool, (std::vector<std::string>{"", "L42910", "L48370", "L65481"}));
    EXPECT_EQ(d.entries[1].labelIndex, 0);
    EXPECT_EQ(d.entries[3].labelIndex, 2);
    // Indexes are assigned afresh on each call. Entry 1 now has a label and takes index 2, the
    // pool grows to the empty label plus four, and only entry 2 stays without text.
    pool = AssignLabelIndexes(d, 1, text);
    EXPECT_EQ(pool.size(), 5u) << "mode 1 labels every entry that has a label";
    EXPECT_EQ(d.entries[1].labelIndex, 2);
    pool = AssignLabelIndexes(d, 2, text);
    EXPECT_EQ(pool.size(), 1u);
    // Mode 2 must also clear the indexes left by the mode 1 call, or buttons would point past the
    // end of a pool that holds just the empty label.
    for (const auto& e : d.entries) EXPECT_EQ(e.labelIndex, 0);

    int asked = 0;
    // Counts its calls before giving the width, 70 here. Measuring labels is left to a callback so
    // that it happens only when needed: in mode 2 the answer is 30 and the count must still be 0.
    auto labelWidth = [&] { return ++asked, LabelButtonWidth(61, 1); };
    EXPECT_EQ(ToolButtonWidth(d, 2, labelWidth), 30);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ToolButtonWidth(d, 1, labelWidth), 70);
    d.imageWidth = 0;
    EXPECT_EQ(ToolButtonWidth(d, 0, labelWidth), 44);
    // The same mode 0 gives 44 without this style and the label width of 70 with it, so in mode 0
    // the list style decides whether the label counts towards the width.
    d.controlStyle |= kToolbarListStyle;
    EXPECT_EQ(ToolButtonWidth(d, 0, labelWidth), 70);
    EXPECT_TRUE(MayChangeButtons(false));
    EXPECT_FALSE(MayChangeButtons(true));
    // Modes 0 to 2 are the valid ones; a value outside them, such as a damaged setting, falls back
    // to 0.
    EXPECT_EQ(NormalizeLabelMode(3), 0);
    EXPECT_EQ(NormalizeLabelMode(-1), 0);
    EXPECT_EQ(NormalizeLabelMode(2), 2);

    // A fresh table, since d has been altered above.
    const ToolBarDescriptor nav = NavigationToolBarDescriptor();
    const ButtonSet def = DefaultButtonSet(nav);
    // Each pair is an index into the table and whether that button is shown; the order of the
    // pairs is the order on the bar. The saved text holds command ids instead of indexes, with a
    // minus sign for a hidden button: {0, false} is written as -43385.
    ButtonSet mine = {{4, true}, {0, false}, {1, true}, {2, true}, {3, false}};
    EXPECT_EQ(FormatButtonSet(nav, mine), "43547,-43385,10834,43865,-10880");
    EXPECT_EQ(ParseButtonSet(nav, FormatButtonSet(nav, mine)), mine);
    const ButtonSet noneShown = {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}};
    // Hidden buttons are written out and not left off. That is what separates a bar the user
    // emptied from an empty text, which gives the default set in the next check.
    EXPECT_EQ(ParseButtonSet(nav, FormatButtonSet(nav, noneShown)), noneShown) << "a bar with every button removed";
    EXPECT_EQ(ParseButtonSet(nav, ""), def);
    EXPECT_EQ(ParseButtonSet(nav, "x,,--5"), def);
    // 10880 is entry 3 and is shown; 999 matches no entry and the second 10880 is a repeat, so
    // both are skipped. -43385 hides entry 0, and the unmentioned entries 1, 2 and 4 follow in
    // table order.
    EXPECT_EQ(ParseButtonSet(nav, "10880,999,10880,-43385"),
              (ButtonSet{{3, true}, {0, false}, {1, false}, {2, false}, {4, false}}))
        << "unknown and repeated commands skipped, the rest follow hidden";

    // Kept in the profile; the default set leaves no value behind.
    const fs::path dir = fs::path(::testing::TempDir()) / "orv_navbuttons";
    fs::create_directories(dir);
    plat::Profile p(dir / "p.ini");
    ASSERT_TRUE(SaveButtonSet(p, nav, mine, kNavButtonsSection, kNavButtonsKey));
    EXPECT_EQ(LoadButtonSet(p, nav, kNavButtonsSection, kNavButtonsKey), mine);
    SaveButtonSet(p, nav, def, kNavButtonsSection, kNavButtonsKey);
    // The fallback "none" comes back only if the key is absent, so this shows that saving the
    // default set removed the earlier value and did not write the default out.
    EXPECT_EQ(p.GetString(kNavButtonsSection, kNavButtonsKey, "none"), "none");
    fs::remove_all(dir);
}

// Item j of group i gets the id 45904 + 80 * i + j. With 200 names and no cap, item 80 of group 0
// would get 45984, which is the first id of group 1, and choosing it would select the wrong file
// type.
TEST(FileTypeMenu, GroupsAreCappedSoIdsStayInTheirBlock) {
    std::vector<std::string> titles = {"General", "Document", "Drawing", "Image", "Multimedia", "Language", "Extra"};
    std::vector<std::vector<std::string>> names(7);
    for (int j = 0; j < 200; ++j) names[0].push_back("r" + std::to_string(j));
    names[3] = {"bmp", "png"};
    auto groups = BuildFileTypeMenuModel(titles, names);
    ASSERT_EQ(groups.size(), 6u) << "six groups at most";
    ASSERT_EQ(groups[0].items.size(), 80u);
    EXPECT_EQ(groups[0].items.back().command, 45904 + 79);
    // Groups 1 and 2 have no names here, yet the second image type still gets 46145. The block
    // follows the group's position in the titles, so empty groups must keep their place.
    EXPECT_EQ(groups[3].items[1].command, 45904 + 80 * 3 + 1);
    // Every id maps back to its group's file-type block.
    for (size_t i = 0; i < groups.size(); ++i)
        for (size_t j = 0; j < groups[i].items.size(); ++j) {
            // Within a block, the file type must rise by one with each id, starting from the type
            // of the block's first id. The last check keeps every id below the start of the next
            // block.
            const int c = groups[i].items[j].command;
            EXPECT_EQ(orv::CommandIdToFileType(static_cast<uint32_t>(c)),
                      orv::CommandIdToFileType(static_cast<uint32_t>(cmd::kFirstFileTypeCommand + 80 * int(i))) + j);
            EXPECT_LT(c, cmd::kFirstFileTypeCommand + 80 * int(i + 1));
        }
}

// Gives each test a folder of real files, links and folders, because the planner's answers depend
// on what is on disk. Tests add their own entries to dir_, and TearDown removes the whole tree.
class ShortcutOpen : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folder. The
        // removal after it clears anything an earlier run with the same id left behind.
        dir_ = fs::path(::testing::TempDir()) / ("orv_shortcut_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        // A folder whose name ends like a shortcut, with an ordinary file inside, to show that
        // only the last part of a path decides whether it is one.
        fs::create_directories(dir_ / "Photos.LNK");
        orv::test::WriteFile(dir_ / "target.txt", "hello");
        orv::test::WriteFile(dir_ / "Photos.LNK" / "inside.txt", "x");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // A link entry written as a desktop would, checked by the desktop's own validator.
    fs::path DesktopLink(const std::string& name, const std::string& url) {
        fs::path p = dir_ / name;
        // The URL is written exactly as given, so callers must percent-encode it themselves.
        orv::test::WriteFile(p, "[Desktop Entry]\nType=Link\nName=" + name + "\nURL=" + url + "\n");
        return p;
    }
    void Ln(const fs::path& target, const fs::path& link) {
        // The target need not exist, which lets the test make dangling and looping links. A failed
        // assertion here returns only from this helper: the test is marked as failed but goes on.
        ASSERT_EQ(orv::RunProcess({"/bin/ln", "-s", "--", target.string(), link.string()}), 0);
    }
    fs::path dir_;
};

// Builds one entry of each kind on disk, then compares the plan for every one with the table
// below.
TEST_F(ShortcutOpen, LinksOpenTheirTargetsAndBrokenOnesOpenNothing) {
    const fs::path target = dir_ / "target.txt";
    // The URL says target%20x.txt while the file created next has a real space in its name, so the
    // plan can open it only if the path is decoded.
    const fs::path good = DesktopLink("good.desktop", "file://" + (dir_ / "target%20x.txt").string());
    orv::test::WriteFile(dir_ / "target x.txt", "spaced");
    const fs::path gone = DesktopLink("gone.desktop", "file://" + (dir_ / "missing.txt").string());
    const fs::path web = DesktopLink("web.desktop", "https://example.org/");
    if (orv::test::HaveTool("/usr/bin/desktop-file-validate")) {
        for (const fs::path& p : {good, gone, web})
            EXPECT_EQ(orv::RunProcess({"/usr/bin/desktop-file-validate", p.string()}), 0) << p;
    } else {
        ORV_NOTE_MISSING() << "desktop-file-validate missing";
    }
    // These two are written after the validator loop and are not given to it; the second lacks the
    // URL a link entry needs.
    orv::test::WriteFile(dir_ / "app.desktop", "[Desktop Entry]\nType=Application\nName=A\nExec=true\n");
    orv::test::WriteFile(dir_ / "broken.desktop", "[Desktop Entry]\nType=Link\nName=B\n");
    Ln(target, dir_ / "sym.txt");
    Ln(dir_ / "nowhere", dir_ / "dangling");
    // Each link points at the other, so resolving either one never reaches a file.
    Ln(dir_ / "loop2", dir_ / "loop1");
    Ln(dir_ / "loop1", dir_ / "loop2");
    orv::test::WriteFile(dir_ / "old.lnk", "not a link the reader knows");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A planner
    // that opened the file to look inside would hang this test.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);

    // Answers for old.lnk alone, whatever that file contains. If the plan names target.txt, the
    // planner must have asked this reader.
    auto lnk = [&](const fs::path& p) -> std::optional<fs::path> {
        if (p.filename() == "old.lnk") return dir_ / "target.txt";
        return std::nullopt;
    };
    struct Row {
        const char* name;
        fs::path path;
        OpenPlan::Result result;
        fs::path file;
        uint16_t mode;
    };
    // Mode 0 means the path is opened as itself, and kOpenShortcutTarget that another file was put
    // in its place. Symlinks belong to the first kind: the plan keeps the link's own path even
    // though the file behind it must exist. A missing link target is still named in the plan, so
    // the caller can say which file was not found.
    const Row rows[] = {
        {"desktop link", good, OpenPlan::Open, dir_ / "target x.txt", kOpenShortcutTarget},
        {"desktop link to a missing file", gone, OpenPlan::TargetMissing, dir_ / "missing.txt", kOpenShortcutTarget},
        {"desktop link to the web opens the entry", web, OpenPlan::Open, web, 0},
        {"application entry is a file", dir_ / "app.desktop", OpenPlan::Open, dir_ / "app.desktop", 0},
        {"link entry without URL is a file", dir_ / "broken.desktop", OpenPlan::Open, dir_ / "broken.desktop", 0},
        {"symlink followed", dir_ / "sym.txt", OpenPlan::Open, dir_ / "sym.txt", 0},
        {"dangling symlink", dir_ / "dangling", OpenPlan::TargetMissing, dir_ / "dangling", 0},
        {"looping symlink", dir_ / "loop1", OpenPlan::TargetMissing, dir_ / "loop1", 0},
        {".lnk resolved", dir_ / "old.lnk", OpenPlan::Open, target, kOpenShortcutTarget},
        {".LNK in a folder name is no shortcut", dir_ / "Photos.LNK" / "inside.txt", OpenPlan::Open,
         dir_ / "Photos.LNK" / "inside.txt", 0},
        {"FIFO goes on to the viewers (which read it without waiting)", dir_ / "fifo", OpenPlan::Open, dir_ / "fifo",
         0},
    };
    for (const Row& r : rows) {
        OpenPlan plan = PlanOpenCurrentFile(r.path, "shown", lnk);
        EXPECT_EQ(plan.result, r.result) << r.name;
        EXPECT_EQ(plan.file, r.file) << r.name;
        EXPECT_EQ(plan.mode, r.mode) << r.name;
        // When a shortcut was resolved, the displayed path is the target itself; otherwise it is
        // the text the caller passed in, here "shown".
        EXPECT_EQ(plan.display, r.mode ? r.file : fs::path("shown")) << r.name;
    }
    // Without a registered reader a ".lnk" opens as the file it is.
    EXPECT_EQ(PlanOpenCurrentFile(dir_ / "old.lnk", "shown", {}).file, dir_ / "old.lnk");
}

// Points the environment at scratch folders and checks which folders are found. The return value
// is 1 when there is a result and 0 when there is none.
TEST(SpecialFolders, SendToAndApplicationFolders) {
    orv::test::ScratchDir scratch;
    fs::create_directories(scratch / "a" / "applications");
    fs::create_directories(scratch / "b");
    fs::create_directories(scratch / "c" / "applications");
    {
        // Of the five parts between the colons, the relative one, the empty one and b, which has
        // no applications folder, are skipped. The two left keep the order of the variable.
        orv::test::ScopedEnv dirs("XDG_DATA_DIRS", (scratch / "a").string() + ":relative:" + (scratch / "b").string() +
                                                       "::" + (scratch / "c").string());
        std::vector<fs::path> apps;
        EXPECT_EQ(GetProgramFilesDir(apps), 1);
        EXPECT_EQ(apps, (std::vector<fs::path>{scratch / "a" / "applications", scratch / "c" / "applications"}));
    }
    {
        orv::test::ScopedEnv dirs("XDG_DATA_DIRS", (scratch / "b").string());
        // Starts with an old entry to show that the vector is cleared even when nothing is found,
        // so a caller may reuse it.
        std::vector<fs::path> apps{"stale"};
        EXPECT_EQ(GetProgramFilesDir(apps), 0);
        EXPECT_TRUE(apps.empty());
    }
    // Set before the call below so that the user's folders are looked up under the scratch folder
    // and not in the real home.
    orv::test::ScopedEnv home("HOME", (scratch / "home").string());
    orv::test::ScopedEnv docs("XDG_DOCUMENTS_DIR", (scratch / "docs").string());
    orv::AppSharedState state;
    // The path is handed back through state.scratchPath, not as the return value. The next check
    // needs the folder to exist on disk after the call, not merely to be named.
    ASSERT_EQ(GetSendToFolderPath(state), 1);
    EXPECT_TRUE(fs::is_directory(state.scratchPath));
    EXPECT_EQ(state.scratchPath.filename(), "SendTo");
    EXPECT_EQ(state.scratchPath.parent_path(), orv::GetUserDataFolder());
}
