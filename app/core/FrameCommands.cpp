/*
 * Turns one snapshot of the frame into the enabled, checked and text state of each menu or toolbar
 * command, and holds the small decisions behind some command handlers. UpdateCommand reads nothing
 * but its arguments, so equal snapshots give equal answers, and FrameUpdateCommands lists the ids
 * it answers. The step, tree-mode and label-mode functions are pure mappings whose results the
 * caller carries out. Only MaximizeEditorModel keeps state: Begin records which panes were hidden
 * and End hands them back once.
 */
#include "app/core/FrameCommands.h"

#include <algorithm>

namespace orv::app {
namespace {

// Leaves check and text unset, so an item updated this way keeps the check mark and text it
// already has.
CommandUpdate Enabled(bool on) { return CommandUpdate{on, std::nullopt, std::nullopt}; }
// A checkable command is always enabled here; the flag decides only the check mark.
CommandUpdate Checked(bool on) { return CommandUpdate{true, on, std::nullopt}; }

}  // namespace

// Three answers must be kept apart: Enabled(false) greys the item, an empty CommandUpdate claims
// the command but leaves the item as it is, and nullopt says the command is not answered here.
std::optional<CommandUpdate> UpdateCommand(int command, const CommandSnapshot& s) {
    using namespace cmd;
    switch (command) {
    // Files and viewer windows.
    case kOpen:
    case kPreference:
    case kConfigureFilters: return Enabled(true);
    case kClose:
    case kCloseActive:
    // While Maximize Editor is on, the close commands are disabled even with windows open.
    case kCloseAll: return Enabled(!s.maximizeEditor && s.openWindows != 0);
    case kSaveAll: return Enabled(s.viewerActive);
    // Previous and Next Window step through the viewer tabs in their order.
    case kPreviousWindow:
    // With a single window there is no other one to step to, so two are needed.
    case kNextWindow: return Enabled(s.openWindows > 1);
    case kPrintFile:
        switch (s.focus) {
        case FocusKind::None: return Enabled(false);
        // The word processor's own answer decides, so print can be disabled although its view has
        // the focus.
        case FocusKind::RtfView: return Enabled(s.rtfPrintAnswer != 0);
        case FocusKind::HexView:
        case FocusKind::TextView:
        case FocusKind::ArchiveView:
        case FocusKind::ImageView: return Enabled(true);
        case FocusKind::OtherView: return CommandUpdate{};
        }
        // Each enumerator returns inside the inner switch; this covers a value outside the
        // enumeration and keeps control from falling into the next case.
        return CommandUpdate{};
    case kOwner: return Enabled(s.activeHasOwner);
    case kCreateShortcut: return Enabled(s.treeHasSelection);
    // Stepping.
    case kFirst:
    // First and End do not depend on a current step file, while Previous and Next need one to step
    // from.
    case kEnd: return Enabled(true);
    case kPrevious:
    case kNext: return Enabled(s.hasStepFile);
    // Panes and modes.
    case kFolders: return Checked(s.treeShown && s.treeMode == 0);
    case kSearch: return Checked(s.treeShown && s.treeMode == 1);
    case kServer: return Checked(s.treeShown && s.treeMode == 2);
    case kImageBrowser:
    case kRefreshFileList:
    case kListViews:
    case kSlideshow:
    case kReload: return Enabled(true);
    case kFileList: return Checked(s.list1Shown);
    case kDoubleFileLists: return Checked(s.list2Shown);
    case kFindCurrentFolder: return Enabled(s.openWindows >= 1 && s.folderMode == 0);
    case kMaximizeEditor: return Checked(s.maximizeEditor);
    // The stored flag is negative: noPreview 0 shows the check mark, and the snapshot's default of
    // 1 shows none. The Zip setting below works the same way.
    case kSingleClickOpen: return Checked(s.noPreview == 0);
    case kZipClickOpen: return Checked(s.noZipPreview == 0);
    case kCleanAddressList: return CommandUpdate{};
    // Bars and labels.
    case kNavigationToolbar: return Checked(s.navigationBandShown);
    case kToolsToolbar: return Checked(s.toolsBar);
    case kFileListToolbar: return Checked(s.showListBar);
    case kEditorToolbar: return Checked(s.previewBar);
    case kEditorStatusBar: return Checked(s.editorStatusBar);
    // Normalising first means exactly one of the three label items is checked even for a bad
    // stored value: mode 7 reads as 0 and checks the labels-on-right item.
    case kTextOnRight: return Checked(NormalizeLabelMode(s.textLabelMode) == 0);
    case kTextOnBottom: return Checked(NormalizeLabelMode(s.textLabelMode) == 1);
    case kNoText: return Checked(NormalizeLabelMode(s.textLabelMode) == 2);
    case kCustomizeButtons:
    case kShowDefaultButtons: return Enabled(true);
    // Layouts.
    case kVerticalFileList:
    case kTopHorizontalFileList:
    case kBottomHorizontalFileList:
    case kSaveLayout:
    case kLoadLayout:
    case kDefaultLayout: return Enabled(true);
    // FTP.
    case kFtpStop: return Enabled(s.ftpTreeExists && s.ftpTreeCanStop);
    case kFtpDisconnect: return Enabled(s.ftpTreeExists && s.ftpTreeCanDisconnect);
    // The three transfer modes are one choice: each shows its check mark.
    case kFtpAscii: return Checked(s.ftpTransferMode == 1);
    case kFtpBinary: return Checked(s.ftpTransferMode == 0);
    case kFtpAuto: return Checked(s.ftpTransferMode == 2);
    case kFtpTransferDrop: return Enabled(true);
    case kFtpRememberFolder: return Enabled(s.folderMode == 2 && s.ftpViewExists && s.ftpViewCanRemember);
    case kFtpConnectionStatus: return Checked(s.ftpStatusWindow);
    case kFtpShowLog: return Enabled(true);
    // Notification area and exit. Without a notification area a hidden frame could not be
    // reached again: the tray commands that hide it are disabled there.
    case kTrayRestore: return CommandUpdate{true, std::nullopt, s.shown ? kTextHideWindow : kTextShowWindow};
    case kTrayMaximize:
    case kTrayExit:
    case kExit:
    case kAbout:
    case kCheckUpdate:
    case kSupportPage:
    case kHomePage:
    case kHelpTopics: return Enabled(true);
    // The check mark still shows the stored setting when no notification area exists; only the
    // enabling depends on the area.
    case kToggleTrayIcon: return CommandUpdate{s.trayAvailable, s.trayIcon, std::nullopt};
    case kCloseApp: return Enabled(s.trayIcon && s.trayAvailable);
    // Scanning.
    case kSelectSource: return Enabled(s.scannerReady);
    case kAcquire: return Enabled(s.scannerReady && s.scannerSourceSelected);
    // One dialog of each at a time.
    case kZipFiles: return Enabled((s.listHasSelection || s.treeCanZip) && !s.zipDialogOpen);
    case kUnzipFiles: return Enabled(s.listHasSelection && !s.unzipDialogOpen);
    case kPrintFiles: return Enabled(s.listHasSelection && !s.printSheetOpen);
    // An available undo keeps the command enabled without a selection, so the undo can still be
    // reached.
    case kRenameFiles: return Enabled(s.listHasSelection || s.renameUndoAvailable);
    case kOrganizeWizard: return Enabled(s.listHasSelection);
    case kChangeFileProperties: return Enabled(s.listHasSelection || s.propUndoAvailable);
    case kBurnWizard: return Enabled(s.listHasSelection);
    case kPhotoPrint: return Enabled(s.listHasSelection);
    // Ids such as kViewerStatusBar and the kListMenuCommands have no case and end here.
    default: return std::nullopt;
    }
}

// Nothing ties this list to the switch in UpdateCommand, so a case added there must be added here
// as well. The vector is built on the first call and shared by later ones.
const std::vector<int>& FrameUpdateCommands() {
    using namespace cmd;
    static const std::vector<int> all = {
        kOpen,
        kClose,
        kCloseActive,
        kCloseAll,
        kSaveAll,
        kPreviousWindow,
        kNextWindow,
        kPrintFile,
        kOwner,
        kCreateShortcut,
        kPreference,
        kConfigureFilters,
        kFirst,
        kPrevious,
        kNext,
        kEnd,
        kFolders,
        kSearch,
        kServer,
        kImageBrowser,
        kFileList,
        kDoubleFileLists,
        kRefreshFileList,
        kFindCurrentFolder,
        kMaximizeEditor,
        kSingleClickOpen,
        kZipClickOpen,
        kCleanAddressList,
        kListViews,
        kSlideshow,
        kReload,
        kNavigationToolbar,
        kToolsToolbar,
        kFileListToolbar,
        kEditorToolbar,
        kEditorStatusBar,
        kTextOnRight,
        kTextOnBottom,
        kNoText,
        kCustomizeButtons,
        kShowDefaultButtons,
        kVerticalFileList,
        kTopHorizontalFileList,
        kBottomHorizontalFileList,
        kSaveLayout,
        kLoadLayout,
        kDefaultLayout,
        kFtpStop,
        kFtpDisconnect,
        kFtpAscii,
        kFtpBinary,
        kFtpAuto,
        kFtpTransferDrop,
        kFtpRememberFolder,
        kFtpConnectionStatus,
        kFtpShowLog,
        kTrayRestore,
        kTrayMaximize,
        kTrayExit,
        kToggleTrayIcon,
        kCloseApp,
        kExit,
        kHomePage,
        kHelpTopics,
        kAbout,
        kCheckUpdate,
        kSupportPage,
        kSelectSource,
        kAcquire,
        kZipFiles,
        kUnzipFiles,
        kPrintFiles,
        kRenameFiles,
        kOrganizeWizard,
        kChangeFileProperties,
        kBurnWizard,
        kPhotoPrint,
    };
    return all;
}

// A pane already chosen wins whatever is visible. Otherwise only list 1 alone gives 1; with both
// lists visible the target is ambiguous and the result is 0.
int ChooseStepPane(bool havePane, bool list1Visible, bool list2Visible) {
    if (havePane) return -1;
    return list1Visible && !list2Visible ? 1 : 0;
}

int StepCodeOf(int command) {
    switch (command) {
    case cmd::kNext: return 1;
    case cmd::kPrevious: return 2;
    case cmd::kFirst: return 3;
    case cmd::kEnd: return 4;
    default: return 0;
    }
}

// With the tree shown in mode 1, wanting 1 gives folderMode -1 and no other action. Wanting 2
// gives folderMode 2 and shows and switches the tree without filling it. A hidden tree is shown
// again even if its mode already equals `wanted`.
TreeModeChange ToggleTreeMode(bool treeShown, int treeMode, int wanted) {
    TreeModeChange c;
    if (treeShown && treeMode == wanted) {
        c.folderMode = -1;  // the same command again hides the tree pane
        return c;
    }
    c.folderMode = wanted;
    c.showTree = true;
    c.setMode = true;
    c.fillTree = wanted == 0;
    return c;
}

// Call End before the next Begin: the list is replaced, and panes hidden by the first call no
// longer count as visible, so they would not be recorded again.
std::vector<std::string> MaximizeEditorModel::Begin(const std::vector<PaneFacts>& panes, bool childWasZoomed) {
    hidden_.clear();
    for (const PaneFacts& p : panes)
        if (p.exists && p.docked && p.visible) hidden_.push_back(p.name);
    on_ = true;
    childWasZoomed_ = childWasZoomed;
    return hidden_;
}

// Panes hidden as A, B, C come back as C, B, A. The list is emptied, so a second End returns
// nothing, while ChildWasZoomed keeps its value and can still be read afterwards.
std::vector<std::string> MaximizeEditorModel::End() {
    std::vector<std::string> back(hidden_.rbegin(), hidden_.rend());
    hidden_.clear();
    on_ = false;
    return back;
}

int NormalizeLabelMode(int mode) { return mode >= 0 && mode <= 2 ? mode : 0; }

// Returns -1 rather than 0 for other commands because 0 is a real mode. Do not pass that -1 to
// NormalizeLabelMode, which would turn it into mode 0.
int LabelModeOfCommand(int command) {
    switch (command) {
    case cmd::kTextOnRight: return 0;
    case cmd::kTextOnBottom: return 1;
    case cmd::kNoText: return 2;
    default: return -1;
    }
}

}  // namespace orv::app
