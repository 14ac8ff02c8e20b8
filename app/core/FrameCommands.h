// The main frame's own commands: their ids, the state each one shows (enabled, checked, text)
// computed from one snapshot of the frame, and the small decisions the command handlers make
// (which list pane a step goes to, what the tree-mode commands do, what Maximize Editor hides).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::app::cmd {

// Files and viewer windows.
inline constexpr int kOpen = 57601;
inline constexpr int kClose = 57602;
inline constexpr int kCloseActive = 43394;
inline constexpr int kCloseAll = 43396;
inline constexpr int kSaveAll = 42865;
inline constexpr int kPreviousWindow = 43890;
inline constexpr int kNextWindow = 43892;
inline constexpr int kPrintFile = 57607;
inline constexpr int kOwner = 43944;
inline constexpr int kCreateShortcut = 43524;
inline constexpr int kPreference = 41049;
inline constexpr int kConfigureFilters = 40961;
// Stepping through a list.
inline constexpr int kFirst = 43893;
inline constexpr int kPrevious = 41063;
inline constexpr int kNext = 41062;
inline constexpr int kEnd = 43894;
// Panes and modes.
inline constexpr int kFolders = 43385;
inline constexpr int kSearch = 10834;
inline constexpr int kServer = 43865;
inline constexpr int kImageBrowser = 10842;
inline constexpr int kFileList = 43393;
inline constexpr int kDoubleFileLists = 43581;
inline constexpr int kRefreshFileList = 40998;
inline constexpr int kFindCurrentFolder = 41073;
inline constexpr int kMaximizeEditor = 43547;
inline constexpr int kSingleClickOpen = 43839;
inline constexpr int kZipClickOpen = 57368;
inline constexpr int kCleanAddressList = 43533;
inline constexpr int kListViews = 42800;
inline constexpr int kSlideshow = 10880;
inline constexpr int kReload = 43064;
// Bars and labels.
inline constexpr int kNavigationToolbar = 40964;
inline constexpr int kToolsToolbar = 43896;
inline constexpr int kFileListToolbar = 43897;
inline constexpr int kEditorToolbar = 43582;
inline constexpr int kEditorStatusBar = 43899;
inline constexpr int kViewerStatusBar = 43751;  // sent to the active viewer window
inline constexpr int kTextOnRight = 43606;
inline constexpr int kTextOnBottom = 43609;
inline constexpr int kNoText = 43608;
inline constexpr int kCustomizeButtons = 41031;
inline constexpr int kShowDefaultButtons = 41032;
// Layouts.
inline constexpr int kVerticalFileList = 43624;
inline constexpr int kTopHorizontalFileList = 43915;
inline constexpr int kBottomHorizontalFileList = 43943;
inline constexpr int kSaveLayout = 43918;
inline constexpr int kLoadLayout = 43917;
// Back to the layout the frame was built with: a command of the program's own, numbered in the
// toolkit's user range so that it meets no command of the frame's numbering.
inline constexpr int kDefaultLayout = 6005;
// FTP.
inline constexpr int kFtpStop = 43656;
inline constexpr int kFtpDisconnect = 43105;
inline constexpr int kFtpAscii = 43881;
inline constexpr int kFtpBinary = 43882;
inline constexpr int kFtpAuto = 43883;
inline constexpr int kFtpTransferDrop = 10848;
inline constexpr int kFtpRememberFolder = 43850;
inline constexpr int kFtpConnectionStatus = 10762;
// The FTP log in a window (its lines, a copy saved elsewhere, or the log emptied): a command of
// the program's own, in the toolkit's user range like kDefaultLayout.
inline constexpr int kFtpShowLog = 6006;
// Notification area and exit.
inline constexpr int kTrayRestore = 41026;
inline constexpr int kTrayMaximize = 41046;
inline constexpr int kTrayExit = 41027;
inline constexpr int kToggleTrayIcon = 10782;
inline constexpr int kCloseApp = 57665;
inline constexpr int kExit = 41028;
// Help and scanning.
inline constexpr int kHomePage = 41012;
inline constexpr int kHelpTopics = 57670;
inline constexpr int kAbout = 57664;
inline constexpr int kCheckUpdate = 8788;
inline constexpr int kSupportPage = 8736;
inline constexpr int kSelectSource = 32771;
inline constexpr int kAcquire = 32772;
// The file lists' Zip and Unzip dialogs over the selected rows.
inline constexpr int kZipFiles = 43074;
// Print Files over the focused list's selected rows (the print sheet).
inline constexpr int kPrintFiles = 43628;
inline constexpr int kUnzipFiles = 43590;
// The file batch tools over the selected rows (Rename Files and Change File Properties also
// without a selection while an undo file of theirs is there).
inline constexpr int kRenameFiles = 41316;
inline constexpr int kOrganizeWizard = 43925;
inline constexpr int kChangeFileProperties = 41089;
// The Burn wizard over the focused list's selected rows.
inline constexpr int kBurnWizard = 43924;
// Photo Print over the focused list's selected pictures.
inline constexpr int kPhotoPrint = 43889;
// The file lists' commands of the File menu, for the selected rows of a list.
inline constexpr int kCopyToFolder = 43597;
inline constexpr int kMoveToFolder = 43598;
inline constexpr int kCreateShortcuts = 43366;
inline constexpr int kMark = 43938;
inline constexpr int kUnmark = 43940;
inline constexpr int kListMenuCommands[] = {kCopyToFolder, kMoveToFolder, kCreateShortcuts, kMark, kUnmark};

// The first command of the file-type menu and the size of a group's block.
inline constexpr int kFirstFileTypeCommand = 45904;
inline constexpr int kFileTypeCommandsPerGroup = 80;

}  // namespace orv::app::cmd

namespace orv::app {

// Where the keyboard focus is, as far as the focus-routed commands care.
enum class FocusKind : uint8_t {
    None,         // no viewer, or the focus outside the active viewer's view
    RtfView,      // the word processor view (answers Print itself)
    HexView,      //
    TextView,     // the text editor view
    ArchiveView,  // the archive list view
    ImageView,    //
    OtherView,    // another kind of viewer view (preview, resource viewer)
};

// Everything the update answers read, taken once per idle pass.
struct CommandSnapshot {
    int openWindows = 0;        // viewer windows open
    bool viewerActive = false;  // a viewer window is the active child
    FocusKind focus = FocusKind::None;
    int rtfPrintAnswer = 1;         // the word processor's own answer to Print (1 enabled)
    bool activeHasOwner = false;    // the active view's document came from a container
    bool treeHasSelection = false;  // the folder tree has a selected item
    bool hasStepFile = false;       // the step path is not empty
    bool maximizeEditor = false;

    bool treeShown = false;
    int treeMode = 0;  // 0 folders, 1 search, 2 FTP sites
    bool list1Shown = false;
    bool list2Shown = false;
    int folderMode = 0;
    int noPreview = 1;
    int noZipPreview = 1;

    bool navigationBandShown = true;
    bool toolsBar = false;
    bool showListBar = true;
    bool previewBar = true;
    bool editorStatusBar = true;
    int textLabelMode = 0;

    bool ftpTreeExists = false;
    bool ftpTreeCanStop = false;        // the site tree's own answers
    bool ftpTreeCanDisconnect = false;  //
    int ftpTransferMode = 0;            // 0 binary, 1 ASCII, 2 automatic
    bool ftpViewExists = false;
    bool ftpViewCanRemember = false;  // the FTP file view's own answer
    bool ftpStatusWindow = true;

    bool shown = true;           // the frame is meant to be visible
    bool trayIcon = false;       // minimise and close hide into the notification area
    bool trayAvailable = false;  // the desktop shows a notification area
    bool scannerReady = false;   // the scanner manager is loaded
    bool scannerSourceSelected = false;

    bool listHasSelection = false;  // the file list with the focus has selected rows
    bool treeCanZip = false;        // the folder tree has the focus and its Zip is enabled
    bool zipDialogOpen = false;
    bool unzipDialogOpen = false;
    bool printSheetOpen = false;
    bool renameUndoAvailable = false;  // Rename Files wrote an undo file in this run
    bool propUndoAvailable = false;    // Change File Properties did
};

// An update answer. Unset fields leave the item as it is.
struct CommandUpdate {
    std::optional<bool> enable;
    std::optional<bool> check;
    std::optional<unsigned> textId;  // string-table text for the item
};

// The answer for a command of the frame; nullopt for a command the frame does not answer.
std::optional<CommandUpdate> UpdateCommand(int command, const CommandSnapshot& s);
// Every command UpdateCommand answers, in menu order (for binding and tests).
const std::vector<int>& FrameUpdateCommands();

// Notification-area menu texts of Restore.
inline constexpr unsigned kTextHideWindow = 65332;
inline constexpr unsigned kTextShowWindow = 65331;

// Which list pane a step command goes to: the pane already chosen, else list pane 1 when it is
// the only visible list pane. 0: no pane, the command does nothing; 1 or 2: that pane;
// -1: the pane already chosen.
int ChooseStepPane(bool havePane, bool list1Visible, bool list2Visible);
// The step code of a step command (1 next, 2 previous, 3 first, 4 last); 0 for other commands.
int StepCodeOf(int command);

// Folders, Search and Server: what the tree pane does.
struct TreeModeChange {
    int folderMode = 0;  // new process-wide folder mode (-1 tree hidden)
    bool showTree = false;
    bool setMode = false;   // the tree pane switches to `wanted`
    bool fillTree = false;  // the folder tree fills itself when empty (Folders only)
};
// `wanted`: 0 folders, 1 search, 2 FTP sites.
TreeModeChange ToggleTreeMode(bool treeShown, int treeMode, int wanted);

// Maximize Editor: the docked panes it hid, and showing them again in the reverse order.
struct PaneFacts {
    std::string name;
    bool exists = true;
    bool docked = true;
    bool visible = true;
};
class MaximizeEditorModel {
public:
    // Turning on: the names of the panes to hide (docked and visible ones; floating panes stay).
    std::vector<std::string> Begin(const std::vector<PaneFacts>& panes, bool childWasZoomed);
    // Turning off: the names to show again, last hidden first.
    std::vector<std::string> End();
    bool On() const { return on_; }
    bool ChildWasZoomed() const { return childWasZoomed_; }

private:
    bool on_ = false;
    bool childWasZoomed_ = false;
    std::vector<std::string> hidden_;
};

// The label mode of a stored setting: 0, 1 or 2; anything else reads as 0 (labels right).
int NormalizeLabelMode(int mode);
// The label mode of a label command (43606, 43609, 43608); -1 for other commands.
int LabelModeOfCommand(int command);

}  // namespace orv::app
