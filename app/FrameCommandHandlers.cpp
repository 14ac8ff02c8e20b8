// The main frame's commands: what each one does, the state its menu item and button show, the
// keys, the menu prompts, and the operations the lists and viewers call (the print and
// preference sheets, the file-type menu, attention requests, the scanned picture).
#include <algorithm>

#include <wx/accel.h>
#include <wx/combobox.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/wupdlock.h>
#include <wx/bookctrl.h>
#include <wx/msgdlg.h>
#include <wx/propdlg.h>
#include <wx/stattext.h>
#include <wx/sizer.h>
#include <wx/time.h>
#include <wx/treebook.h>
#include <wx/utils.h>

#include <algorithm>

#include "batch/files/gui/BatchFileDialogs.h"
#include "browser/TreeCommands.h"
#include "browser/gui/TreePane.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/ListPane.h"
#include "ftp/gui/FtpTreeView.h"
#include "filelist/gui/TreeShell.h"
#include "filelist/ListCommands.h"
#include "app/AppTexts.h"
#include "app/ChevronReBar.h"
#include "app/CustomToolBar.h"
#include "app/MainFrame.h"
#include "app/OrvixApp.h"
#include "app/AppIcon.h"
#include "app/frames/TrayIcon.h"
#include "app/core/AppContext.h"
#include "app/core/FileTypeMenu.h"
#include "app/core/MainMenu.h"
#include "app/core/ServicePages.h"
#include "common/FileDropList.h"
#include "common/UserFolders.h"
#include "common/RecentList.h"
#include "common/ResourceText.h"
#include "common/gui/HelpPages.h"
#include "imaging/PackedDib.h"
#include "imaging/formats/BmpFile.h"
#include "imaging/formats/OpeningFilters.h"
#include "imaging/gui/OpeningFilterDialogs.h"
#include "output/gui/BurnWizard.h"
#include "output/gui/PhotoPrintDialog.h"
#include "output/gui/PrintSheetDialog.h"
#include "output/gui/PrintingWindow.h"
#include "platform/profile/Profile.h"
#include "ui/IconStatusBar.h"
#include "ui/PreferenceSheet.h"
#include "filelist/HistoryComboList.h"
#include "texteditor/SourceTypes.h"
#include "archives/ZipRun.h"
#include "archives/gui/UnzipFilesDlg.h"
#include "archives/gui/ZipFilesDlg.h"
#include "texteditor/gui/EditorOptionsPage.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::app {
namespace {

constexpr unsigned kDefaultSectionId = 111;
constexpr unsigned kHomePageText = 65069;
constexpr unsigned kPreferenceCaption = 57;
// Texts of the sheets' pages and the frame's messages (the program's own string table).
constexpr unsigned kScanFormatNotSupported = 39977;
constexpr unsigned kFailedCreatingImage = 39978;
constexpr unsigned kScannedTitle = 40005;

std::string DefaultSection() { return LoadResourceText(kDefaultSectionId); }

int KeyCodeOf(int key) {
    if (key >= kKeyF1 && key < kKeyF1 + 12) return WXK_F1 + (key - kKeyF1);
    switch (key) {
    case kKeyDelete: return WXK_DELETE;
    case kKeyLeft: return WXK_LEFT;
    case kKeyRight: return WXK_RIGHT;
    case kKeyEnter: return WXK_RETURN;
    case kKeyPadAdd: return WXK_NUMPAD_ADD;
    case kKeyPadSubtract: return WXK_NUMPAD_SUBTRACT;
    case kKeyPadMultiply: return WXK_NUMPAD_MULTIPLY;
    default: return key;
    }
}

int AccelFlagsOf(uint8_t mods) {
    int f = wxACCEL_NORMAL;
    if (mods & KeyChord::kCtrl) f |= wxACCEL_CTRL;
    if (mods & KeyChord::kShift) f |= wxACCEL_SHIFT;
    if (mods & KeyChord::kAlt) f |= wxACCEL_ALT;
    return f;
}

bool IsInside(wxWindow* w, wxWindow* ancestor) {
    for (; w; w = w->GetParent())
        if (w == ancestor) return true;
    return false;
}

}  // namespace

// ---- keys and menus ----

void CMainFrame::SetUpAccelerators() {
    std::vector<wxAcceleratorEntry> entries;
    for (const AccelEntry& a : FrameAccelerators())
        entries.emplace_back(AccelFlagsOf(a.key.mods), KeyCodeOf(a.key.key), UiId(a.command));
    wxAcceleratorTable table(static_cast<int>(entries.size()), entries.data());
    SetAcceleratorTable(table);
}

void CMainFrame::OnMenuOpen(wxMenuEvent& e) {
    e.Skip();
    // While a menu is open pane 0 takes the whole status bar, so that long prompts fit.
    wxStatusBar* bar = GetStatusBar();
    if (!bar || menuPaneWidth_ != -1 || !menuPaneArmed_ || bar->GetFieldsCount() < 1) return;
    // A variable pane answers -1, the value that means "nothing saved": keep it as 0.
    menuPaneWidth_ = std::max(0, bar->GetStatusWidth(0));
    std::vector<int> widths(static_cast<size_t>(bar->GetFieldsCount()), 0);
    widths[0] = -1;
    bar->SetStatusWidths(bar->GetFieldsCount(), widths.data());
}

void CMainFrame::OnMenuClose(wxMenuEvent& e) {
    e.Skip();
    wxStatusBar* bar = GetStatusBar();
    if (menuPaneWidth_ == -1 || !bar) {
        menuPaneArmed_ = true;
        return;
    }
    menuPaneArmed_ = false;
    std::vector<int> widths(static_cast<size_t>(bar->GetFieldsCount()), -1);
    bar->SetStatusWidths(bar->GetFieldsCount(), widths.data());
    menuPaneWidth_ = -1;
    menuPaneArmed_ = true;
    // The texts of the active viewer (or the frame's own) come back, and with the frame's own
    // the object count a list showed last.
    ViewerChildFrame* viewer = ActiveViewer();
    ShowChildStatus(viewer);
    if (!(viewer && viewer->StatusBarShown()) && !NoticeShowing() && !ctx_.frame.lastStatusText.empty())
        SetStatusText(orv::gui::ToolkitText(ctx_.frame.lastStatusText), 0);
}

// ---- update answers ----

FocusKind CMainFrame::FocusInActiveView() {
    ViewerChildFrame* v = ActiveViewer();
    if (!v) return FocusKind::None;
    ViewerView* view = v->FirstView();
    auto* w = view ? static_cast<wxWindow*>(view->Window()) : nullptr;
    if (!w || !IsInside(wxWindow::FindFocus(), v)) return FocusKind::None;
    switch (v->Document().Kind()) {
    case ViewerKind::Rtf: return FocusKind::RtfView;
    case ViewerKind::Hex: return FocusKind::HexView;
    case ViewerKind::Source:
    case ViewerKind::Html: return FocusKind::TextView;
    case ViewerKind::Image: return FocusKind::ImageView;
    case ViewerKind::Preview: return v->contextKind == kContextArchive ? FocusKind::ArchiveView : FocusKind::OtherView;
    case ViewerKind::Resource: return FocusKind::OtherView;
    }
    return FocusKind::OtherView;
}

CommandSnapshot CMainFrame::Snapshot() {
    CommandSnapshot s;
    const FrameState& f = ctx_.frame;
    s.openWindows = children_.Count();
    s.viewerActive = ActiveViewer() != nullptr;
    s.focus = FocusInActiveView();
    if (s.focus == FocusKind::RtfView)
        if (ViewerChildFrame* v = ActiveViewer()) s.rtfPrintAnswer = v->Document().CanPrint() ? 1 : 0;
    s.activeHasOwner = ActiveViewHasOwner();
    IFolderTree* folders = tree_ ? tree_->FolderTree() : nullptr;
    s.treeHasSelection = folders && folders->HasSelection();
    s.hasStepFile = !f.stepFilePath.empty();
    s.maximizeEditor = f.maximizeEditor;
    s.treeShown = IsPaneShown(kPaneTree);
    s.treeMode = tree_ ? tree_->Mode() : 0;
    s.list1Shown = IsPaneShown(kPaneList1);
    s.list2Shown = IsPaneShown(kPaneList2);
    s.folderMode = f.folderMode;
    s.noPreview = f.noPreview;
    s.noZipPreview = noZipPreview_;
    s.navigationBandShown = navBar_ ? IsPaneShown(kPaneNavBar) : showButtons_ != 0;
    s.toolsBar = toolsBar_ != 0;
    s.showListBar = f.showListBar != 0;
    s.previewBar = previewBar_ != 0;
    s.editorStatusBar = f.editorStatusBar != 0;
    s.textLabelMode = f.textLabelMode;
    IFtpTree* ftp = tree_ ? tree_->FtpTree() : nullptr;
    s.ftpTreeExists = ftp != nullptr;
    s.ftpTreeCanStop = ftp && ftp->CanStop();
    s.ftpTreeCanDisconnect = ftp && ftp->CanDisconnect();
    s.ftpTransferMode = ftpTransferMode_;
    IFtpView* view = tree_ ? tree_->FtpTargetView() : nullptr;
    s.ftpViewExists = view != nullptr;
    s.ftpViewCanRemember = view && view->CanRememberFolder();
    s.ftpStatusWindow = f.ftpStatusWindow != 0;
    s.shown = shown_;
    s.trayIcon = trayIconOn_;
    // Asking the display for a notification area is a round trip: once a second is enough.
    const wxLongLong now = wxGetLocalTimeMillis();
    if (trayCheckedAt_ == 0 || now - trayCheckedAt_ > 1000) {
        trayAvailable_ = CTrayIcon::Available();
        trayCheckedAt_ = now;
    }
    s.trayAvailable = trayAvailable_;
    // Scanning needs SANE and a scanner it found; Acquire without a chosen one uses the first.
    s.scannerReady = ScannerReady() && !scanning_;
    s.listHasSelection = CommandListPane() != nullptr;
    s.zipDialogOpen = zipDialog_ != nullptr;
    if (auto* treePane = dynamic_cast<COrvoTreeView*>(treeWindow_);
        treePane && IsInside(wxWindow::FindFocus(), &treePane->Tree()))
        if (CTreeShell* shell = TreeShellOf(treePane->Tree())) s.treeCanZip = shell->Enabled(kCmdTreeZip);
    s.unzipDialogOpen = unzipDialog_ != nullptr;
    s.printSheetOpen = currentPrintSheet_ != nullptr;
    s.renameUndoAvailable = batch::gui::RenameUndoReady();
    s.propUndoAvailable = batch::gui::PropUndoReady();
    s.scannerSourceSelected = s.scannerReady;
    return s;
}

void CMainFrame::UpdateWindowUI(long flags) {
    inUpdatePass_ = true;
    passSnapshot_.reset();
    wxMDIParentFrame::UpdateWindowUI(flags);
    passSnapshot_.reset();
    inUpdatePass_ = false;
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& e) {
    // Within one pass every command reads the same snapshot; outside one (a menu opening) each
    // item takes the state as it is.
    // An item of the viewer's own Edit menu is the viewer's and the frame's to answer, not a
    // focused list's (a list reads Open in Textavo, Copy and the like as its own).
    const bool viewerItem = FromViewerEditMenu(e);
    if (viewerItem && OfferToActiveViewer(e)) return;
    // A list pane's command is the focused pane's to answer, by its mode.
    for (IListPane* p : {list1_, list2_})
        if (auto* pane = dynamic_cast<CListPane*>(p); !viewerItem && pane && IsInside(wxWindow::FindFocus(), pane))
            if (const std::optional<PaneRoute> route = pane->CommandState(CommandOf(e.GetId()))) {
                if (route->enabled) e.Enable(*route->enabled);
                if (route->checked) e.Check(*route->checked);
                return;
            }
    if (!inUpdatePass_ || !passSnapshot_) passSnapshot_ = Snapshot();
    std::optional<CommandUpdate> u = UpdateCommand(CommandOf(e.GetId()), *passSnapshot_);
    const bool viewAnswers = CommandOf(e.GetId()) == cmd::kPrintFile && passSnapshot_->focus == FocusKind::OtherView;
    if (!inUpdatePass_) passSnapshot_.reset();
    // Print File of a view the frame knows nothing about is the view's to answer.
    if (viewAnswers)
        if (ViewerChildFrame* v = ActiveViewer())
            if (ViewerView* view = v->FirstView())
                if (auto* w = static_cast<wxWindow*>(view->Window()); w && w->GetEventHandler()->ProcessEventLocally(e))
                    return;
    if (!u) {
        e.Skip();
        return;
    }
    if (u->enable) e.Enable(*u->enable);
    if (u->check) e.Check(*u->check);
    if (u->textId) e.SetText(Text(*u->textId));
}

// ---- commands ----

bool CMainFrame::IsInsidePane(wxWindow* w) const {
    for (wxWindow* pane : {treeWindow_, dynamic_cast<wxWindow*>(list1_), dynamic_cast<wxWindow*>(list2_)})
        if (pane && IsInside(w, pane)) return true;
    return false;
}

bool CMainFrame::RunTreePaneCommand(int command) {
    auto* treePane = dynamic_cast<COrvoTreeView*>(treeWindow_);
    wxWindow* focus = wxWindow::FindFocus();
    if (!treePane || !IsInside(focus, treePane)) return false;
    // The pane shows one page at a time; the folder tree stays behind the find form and the
    // server page, and acts only while it is the page with the focus.
    if (IsInside(focus, &treePane->Tree())) {
        CTreeShell* shell = TreeShellOf(treePane->Tree());
        return shell && shell->RunCommand(command);
    }
    // The FTP site tree runs its own commands (Delete, Rename, expanding) on its current item.
    for (wxWindow* w = focus; w && w != treePane; w = w->GetParent())
        if (auto* ftpTree = dynamic_cast<ftp::gui::CFTPTreeView*>(w)) {
            const auto own = ftp::gui::FtpTreeCommands();
            if (std::find(own.begin(), own.end(), command) == own.end()) break;
            ftpTree->RunCommand(command);
            return true;
        }
    const auto folderCommands = TreeCommands();
    return std::find(folderCommands.begin(), folderCommands.end(), command) != folderCommands.end();
}

bool CMainFrame::ExecuteCommand(int command) {
    using namespace cmd;
    FrameState& f = ctx_.frame;
    // The list commands (selection, marks, clipboard, file operations) go to the list that has
    // the keyboard focus.
    for (IListPane* p : {list1_, list2_})
        if (auto* pane = dynamic_cast<CListPane*>(p); pane && IsInside(wxWindow::FindFocus(), pane))
            if (pane->ExecuteListCommand(command)) return true;
    if (RunTreePaneCommand(command)) return true;
    // The File menu's list commands act on the list whose rows are selected: while a menu is open
    // the focus may be nowhere.
    if (std::find(std::begin(kListMenuCommands), std::end(kListMenuCommands), command) != std::end(kListMenuCommands)) {
        if (CListPane* pane = CommandListPane()) pane->ExecuteListCommand(command);
        return true;
    }
    // Keys reach commands through the accelerator table even when the item is disabled: the
    // same answer that disables the item refuses the command.
    if (std::optional<CommandUpdate> u = UpdateCommand(command, Snapshot()); u && u->enable && !*u->enable) return true;
    switch (command) {
    case kOpen: {
        wxFileDialog dlg(this, Text(ids::kOpenTitle), wxString(), wxString(), wxFileSelectorDefaultWildcardStr,
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        orv::gui::FileChooser chooser(dlg, ctx_.profile.GetString("open", "folder"));
        if (!ShowModal(dlg)) return true;
        const std::optional<std::filesystem::path> chosen = chooser.Chosen();
        if (!chosen) return true;
        const std::filesystem::path path = *chosen;
        ctx_.profile.WriteString("open", "folder", path.parent_path().string());
        ctx_.state.scratchPath = path;
        ctx_.state.currentPath = path;
        f.stepListPane = nullptr;
        OpenCurrentFile(false, false);
        return true;
    }
    case kCmdOpenCurrentFile: OpenCurrentFile(); return true;
    case kClose:
    case kCloseActive: CloseActiveWindow(); return true;
    case kCloseAll: CloseAllWindows(); return true;
    case kSaveAll:
        for (const void* p : children_.InOrder()) {
            auto* child = const_cast<ViewerChildFrame*>(static_cast<const ViewerChildFrame*>(p));
            if (child->Document().IsModified()) child->Document().Save();
        }
        return true;
    case kPreviousWindow: ActivatePrevious(); return true;
    case kNextWindow: ActivateNext(); return true;
    case kPrintFile: return false;  // the focused view prints (or nothing does)
    case kOwner: {
        // The owner path the command tested is the one it opens.
        const std::filesystem::path owner = GetActiveViewOwnerPath();
        if (owner.empty()) return true;
        ctx_.state.scratchPath = owner;
        ctx_.state.currentPath = owner;
        OpenCurrentFile(false, false);
        return true;
    }
    case kCreateShortcut:
        if (auto* treePane = dynamic_cast<COrvoTreeView*>(treeWindow_))
            if (CTreeShell* shell = TreeShellOf(treePane->Tree())) shell->CreateShortcut();
        return true;
    case kPreference: ShowPreferenceSheet(); return true;
    case kConfigureFilters:
        if (auto* app = dynamic_cast<COrvixApp*>(wxTheApp); app && app->Filters()) {
            orv::OpeningFilterDialogContext context{*app->Filters(), ctx_.profile, [this](int) { ShowHelpTopics(); }};
            orv::ShowOpeningFiltersDialog(this, context);
        }
        return true;
    case kSlideshow: RunSlideshowCommand(); return true;
    case kFirst:
    case kPrevious:
    case kNext:
    case kEnd: StepCommand(command); return true;
    case kFolders: TreeModeCommand(0); return true;
    case kSearch: TreeModeCommand(1); return true;
    case kServer: TreeModeCommand(2); return true;
    case kImageBrowser: {
        // The folder view: the tree in folder mode, list pane 1 beside it showing its folder. A pane
        // already on show is not laid out again (each layout paints the whole frame at once).
        const bool modeChanged = tree_ && tree_->Mode() != 0;
        if (modeChanged) tree_->SetTreeMode(0, 0);
        if (!IsPaneShown(kPaneTree)) ShowPane(kPaneTree, true);
        if (IFolderTree* t = tree_ ? tree_->FolderTree() : nullptr) {
            if (t->IsFilled() && list1_)
                list1_->ShowCurrentFolder();
            else
                SelectStartFolder(*t);
        }
        if (!IsPaneShown(kPaneList1)) ShowPane(kPaneList1, true);
        // Each step that showed a pane laid the frame out; with the tree already in folder mode
        // and every pane on show (as at each start) there is nothing to lay out again.
        if (modeChanged)
            AfterLayoutCommand();
        else
            RefreshActiveView();
        return true;
    }
    case kFileList:
        ShowPane(kPaneList1, !IsPaneShown(kPaneList1));
        AfterLayoutCommand();
        return true;
    case kDoubleFileLists:
        ShowPane(kPaneList2, !(IsPaneShown(kPaneList1) && IsPaneShown(kPaneList2)));
        AfterLayoutCommand();
        return true;
    case kRefreshFileList:
        if (IFolderTree* t = tree_ ? tree_->FolderTree() : nullptr) t->RefreshTree();
        if (list1_ && IsListPaneVisible(1)) list1_->Refresh();
        if (list2_ && IsListPaneVisible(2)) list2_->Refresh();
        return true;
    case kFindCurrentFolder: {
        ViewerChildFrame* v = ActiveViewer();
        if (!v) return true;
        const ViewerDocument& doc = v->Document();
        const std::filesystem::path path = doc.displayPath.empty() ? doc.path : doc.displayPath;
        ctx_.state.currentPath = path;
        ctx_.state.scratchPath = path.filename();
        if (IFolderTree* t = tree_ ? tree_->FolderTree() : nullptr) t->SelectFolders(path.parent_path().string(), 1);
        return true;
    }
    case kMaximizeEditor: ToggleMaximizeEditor(); return true;
    case kSingleClickOpen:
        f.noPreview = f.noPreview ? 0 : 1;
        ctx_.profile.WriteInt(DefaultSection(), "no preview", f.noPreview);
        return true;
    case kZipClickOpen:
        noZipPreview_ = noZipPreview_ ? 0 : 1;
        ctx_.profile.WriteInt(DefaultSection(), "no zip preview", noZipPreview_);
        return true;
    case kCleanAddressList: return true;
    case kListViews:
        // The list with the focus has stepped its view above; else the first list on show.
        for (int n : {1, 2})
            if (auto* pane = dynamic_cast<CListPane*>(n == 1 ? list1_ : list2_); pane && IsListPaneVisible(n)) {
                pane->ExecuteListCommand(command);
                break;
            }
        return true;
    case kReload:
        if (ViewerChildFrame* v = ActiveViewer()) Reload(v->Document());
        RefreshActiveView();
        return true;
    case kNavigationToolbar:
        showButtons_ = !showButtons_;
        ShowPane(kPaneNavBar, showButtons_ != 0);
        AfterLayoutCommand();
        return true;
    case kToolsToolbar: toolsBar_ = !toolsBar_; return true;
    case kFileListToolbar: {
        wxWindowUpdateLocker lock(this);
        f.showListBar = f.showListBar ? 0 : 1;
        for (wxWindow* w : {list1Window_, list2Window_})
            if (w && w->IsShown()) w->SendSizeEvent();
        // List 2 sits in its pane's panel: the list itself lays its bar out again.
        if (auto* list2 = dynamic_cast<wxWindow*>(list2_); list2 && list2Window_->IsShown()) list2->SendSizeEvent();
        return true;
    }
    case kEditorToolbar:
        previewBar_ = !previewBar_;
        if (contextBar_) ShowPane(kPaneContextBar, previewBar_ != 0);
        AfterLayoutCommand();
        return true;
    case kEditorStatusBar: {
        const bool on = f.editorStatusBar == 0;
        f.editorStatusBar = on ? 1 : 0;
        if (ViewerChildFrame* v = ActiveViewer(); v && v->HasEditorStatusBar() && v->StatusBarShown() != on)
            v->ToggleStatusBar();
        return true;
    }
    case kTextOnRight:
    case kTextOnBottom:
    case kNoText:
        f.textLabelMode = LabelModeOfCommand(command);
        ctx_.profile.WriteInt("APP", "Text Label Toolbar", f.textLabelMode);
        RebuildNavigationBand();
        return true;
    case kCustomizeButtons:
        if (navBar_) navBar_->Customize();
        return true;
    case kShowDefaultButtons:
        if (navBar_) navBar_->RestoreDefaultState();
        return true;
    case kVerticalFileList: DockFileLists(wxAUI_DOCK_LEFT); return true;
    case kTopHorizontalFileList: DockFileLists(wxAUI_DOCK_TOP); return true;
    case kBottomHorizontalFileList: DockFileLists(wxAUI_DOCK_BOTTOM); return true;
    case kSaveLayout: SaveLayoutFile(); return true;
    case kLoadLayout:
        LoadLayoutFile();
        AfterLayoutCommand();
        return true;
    case kDefaultLayout: ResetLayout(); return true;
    case kFtpStop:
        if (IFtpTree* t = tree_ ? tree_->FtpTree() : nullptr) t->Stop();
        return true;
    case kFtpDisconnect:
        if (IFtpTree* t = tree_ ? tree_->FtpTree() : nullptr) t->Disconnect();
        return true;
    case kFtpAscii:
    case kFtpBinary:
    case kFtpAuto:
        ftpTransferMode_ = command == kFtpAscii ? 1 : command == kFtpAuto ? 2 : 0;
        ctx_.profile.WriteInt("FTP", "Trans Mode", ftpTransferMode_);
        ctx_.options.ftp.transMode = ftpTransferMode_;  // the close-time save writes it back
        // Connected sites go on in the new mode from their next file.
        if (IFtpTree* t = tree_ ? tree_->FtpTree() : nullptr) t->ReloadSettings();
        return true;
    case kFtpTransferDrop: ShowTransferModeMenu(); return true;
    case kFtpRememberFolder:
        if (IFtpView* v = tree_ ? tree_->FtpTargetView() : nullptr) v->RememberFolder();
        return true;
    case kFtpConnectionStatus:
        f.ftpStatusWindow = f.ftpStatusWindow ? 0 : 1;
        if (f.folderMode == 2)
            if (IFtpView* v = tree_ ? tree_->FtpTargetView() : nullptr) v->ShowStatusList(f.ftpStatusWindow != 0);
        return true;
    case kTrayRestore:
        startedInTray_ = false;
        // Hidden only where the notification area can bring the window back.
        ShowFromTray(trayIconOn_ ? !shown_ : true);
        if (shown_ && IsMaximized()) Maximize(false);
        return true;
    case kTrayMaximize:
        startedInTray_ = false;
        minimizedToTray_ = false;
        ShowFromTray(true);
        Maximize();
        return true;
    case kToggleTrayIcon: ToggleTrayIcon(); return true;
    case kCloseApp:
        Close();  // hides into the notification area (the command is on only while the icon shows)
        return true;
    case kTrayExit:
    case kExit:
        exitRequested_ = true;
        exitByUser_ = true;
        Close(true);
        return true;
    case kHomePage: OpenHomePage(); return true;
    case kHelpTopics: ShowHelpTopics(); return true;
    case kAbout: ShowAboutBox(); return true;
    case kFtpShowLog: ShowFtpLog(); return true;
    case kCheckUpdate: OpenServicePage(kUpdatePageUrl); return true;
    case kSupportPage: OpenServicePage(kSupportPageUrl); return true;
    case kSelectSource: SelectScanSource(); return true;
    case kAcquire: AcquireScan(); return true;
    case kZipFiles: OpenZipDialogForList(false); return true;
    case kUnzipFiles: OpenZipDialogForList(true); return true;
    case kPrintFiles: PrintFilesOfList(); return true;
    case kRenameFiles:
    case kOrganizeWizard:
    case kChangeFileProperties: RunBatchFileTool(command); return true;
    case kBurnWizard: BurnFilesOfList(); return true;
    case kPhotoPrint:
        if (CListPane* pane = CommandListPane()) {
            const FileDropList files = pane->List().BuildSelectionDropFiles();
            output::gui::OpenPhotoPrintDialog(&pane->List(), files.Paths(), ctx_.state, ctx_.profile);
        }
        return true;
    case kCmdSelectStartFolder:
        if (IFolderTree* t = tree_ ? tree_->FolderTree() : nullptr) SelectStartFolder(*t);
        return true;
    default: return false;
    }
}

void CMainFrame::AfterLayoutCommand() {
    mgr_.Update();
    RefreshActiveView();
}

bool CMainFrame::ShowModal(wxDialog& dlg) {
    if (onModalDialog) {
        dlg.Show();
        onModalDialog(&dlg);
        dlg.Hide();
        return dlg.GetReturnCode() == wxID_OK;
    }
    return dlg.ShowModal() == wxID_OK;
}

void CMainFrame::ShowMessage(const wxString& text, long icon) {
    if (onMessage)
        onMessage(text);
    else
        wxMessageBox(text, Text(ids::kProduct), wxOK | icon, this);
}

void CMainFrame::StepCommand(int command) {
    FrameState& f = ctx_.frame;
    const int code = StepCodeOf(command);
    // Previous and Next go on from a file; without one there is nothing to step from.
    if ((code == 1 || code == 2) && f.stepFilePath.empty()) return;
    const int pane =
        ChooseStepPane(f.stepListPane != nullptr, list1_ && IsListPaneVisible(1), list2_ && IsListPaneVisible(2));
    if (pane == 0) return;
    if (pane == 1) f.stepListPane = list1_;
    f.stepListPane->StepFile(f.stepFilePath, code);
}

void CMainFrame::TreeModeCommand(int wanted) {
    FrameState& f = ctx_.frame;
    if (!tree_) return;
    const TreeModeChange c = ToggleTreeMode(IsPaneShown(kPaneTree), tree_->Mode(), wanted);
    f.folderMode = c.folderMode;
    if (!c.showTree) {
        ShowPane(kPaneTree, false);
    } else {
        if (c.setMode) tree_->SetTreeMode(wanted, 0);
        ShowPane(kPaneTree, true);
        if (IFolderTree* t = tree_->FolderTree(); c.fillTree && t) {
            // Folders: the list shows the folder's files with its type filter again; an empty
            // tree fills itself first.
            if (t->HasSelection()) {
                if (list1_) list1_->ReapplyTypeFilter();
            } else if (!t->IsFilled()) {
                SelectStartFolder(*t);
            }
        }
    }
    AfterLayoutCommand();
}

void CMainFrame::DockFileLists(int direction) {
    const bool horizontal = direction != wxAUI_DOCK_LEFT;
    for (const char* name : {kPaneList1, kPaneList2}) {
        wxAuiPaneInfo& info = mgr_.GetPane(name);
        if (!info.IsOk() || (name == kPaneList2 && !info.IsShown())) continue;
        info.Dock().Direction(direction).Layer(0).Position(0);
        if (horizontal) info.BestSize(200, 200).FloatingSize(200, 200);
    }
    AfterLayoutCommand();
}

void CMainFrame::CloseActiveWindow() {
    ViewerChildFrame* v = ActiveViewer();
    if (!v) return;
    ViewerDocument& doc = v->Document();
    if (doc.IsModified()) {
        const SaveAnswer a = AskSaveBeforeClose(doc.displayPath.empty() ? doc.path : doc.displayPath);
        if (a == SaveAnswer::Cancel || (a == SaveAnswer::Yes && !doc.Save())) return;
    }
    DestroyFrame(doc);
}

void CMainFrame::CloseAllWindows() {
    // Every document agrees first; then all close without further questions.
    std::vector<ViewerChildFrame*> all;
    for (const void* p : children_.InOrder())
        all.push_back(const_cast<ViewerChildFrame*>(static_cast<const ViewerChildFrame*>(p)));
    for (ViewerChildFrame* child : all) {
        ViewerDocument& doc = child->Document();
        if (!doc.IsModified()) continue;
        const SaveAnswer a = AskSaveBeforeClose(doc.displayPath.empty() ? doc.path : doc.displayPath);
        if (a == SaveAnswer::Cancel || (a == SaveAnswer::Yes && !doc.Save())) return;
    }
    for (ViewerChildFrame* child : all) DestroyFrame(child->Document());
    ctx_.frame.stepFilePath.clear();
    ctx_.frame.stepListPane = nullptr;
}

void CMainFrame::ShowTransferModeMenu() {
    wxMenu menu;
    menu.AppendRadioItem(UiId(cmd::kFtpBinary), Text(cmd::kFtpBinary).BeforeFirst('\n'));
    menu.AppendRadioItem(UiId(cmd::kFtpAscii), Text(cmd::kFtpAscii).BeforeFirst('\n'));
    menu.AppendRadioItem(UiId(cmd::kFtpAuto), Text(cmd::kFtpAuto).BeforeFirst('\n'));
    PopupMenu(&menu);
}

void CMainFrame::ToggleTrayIcon() {
    if (!CTrayIcon::Available()) return;
    trayIconOn_ = !trayIconOn_;
    if (trayIconOn_) {
        if (!trayIcon_) {
            trayIcon_ = std::make_unique<CTrayIcon>([this](int command) { return UiId(command); },
                                                    wxBitmapBundle(ProgramIcon(32)));
            trayIcon_->SetNotificationWnd(this);
        }
        trayIcon_->SetIcon(kTrayIconId);
        return;
    }
    if (trayIcon_) trayIcon_->SetIcon(0);
    ShowFromTray(true);
    Raise();
    SetFocus();
}

void CMainFrame::OpenHomePage() {
    // Only a web address goes to the browser: the text comes from a table, but a page of any
    // other scheme would start whatever program handles it.
    const std::string url = LoadResourceText(kHomePageText);
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return;
    wxLaunchDefaultBrowser(orv::gui::ToolkitText(url));
}

void CMainFrame::ShowHelpTopics() {
    // The program's help book: its index, opened in the desktop's browser.
    ShowHelpTopic(this, -1);
}

// ---- operations the lists and viewers call ----

void CMainFrame::BuildFileTypeMenu(wxMenu* menu) {
    orv::OpeningFilterGroups groups;
    auto* app = dynamic_cast<COrvixApp*>(wxTheApp);
    if (app && app->Filters())
        groups = app->Filters()->Groups();
    else
        groups = orv::BuiltInOpeningFilters();
    std::vector<std::vector<std::string>> records;
    for (const orv::OpeningFilterGroup& g : groups) {
        records.emplace_back();
        for (const orv::OpeningFilterRecord& r : g) records.back().push_back(r.name);
    }
    BuildFileTypeMenu(menu, records);
}

void CMainFrame::BuildFileTypeMenu(wxMenu* menu, const std::vector<std::vector<std::string>>& records) {
    if (!menu) return;
    while (menu->GetMenuItemCount() > 0) menu->Destroy(menu->FindItemByPosition(0));
    const auto names = orv::LoadFilterGroupNames(ctx_.profile);
    const std::vector<std::string> titles(names.begin(), names.end());
    for (const FileTypeMenuGroup& g : BuildFileTypeMenuModel(titles, records)) {
        auto* popup = new wxMenu;
        for (const FileTypeMenuItem& item : g.items)
            popup->Append(UiId(item.command), orv::gui::ToolkitText(item.text));
        menu->AppendSubMenu(popup, orv::gui::ToolkitText(g.title));
    }
}

void CMainFrame::FlashUntilActive() {
    // Called from a document's file watcher thread: nothing here touches a window. The request
    // runs on the UI thread, which asks for attention unless the frame is already active; the
    // desktop keeps the request until the frame is activated (which also sets the flag).
    stopFlashing_ = false;
    CallAfter([this] {
        if (stopFlashing_) return;
        if (IsActive()) {
            stopFlashing_ = true;
            return;
        }
        if (onAttentionRequest) onAttentionRequest();
        // The toolkit's request yields to the running event loop first; without one (a test
        // driving events by hand) only the hook above is told.
        if (wxEventLoopBase::GetActive()) RequestUserAttention(wxUSER_ATTENTION_INFO);
    });
}

bool CMainFrame::RefreshActiveView() {
    ViewerChildFrame* v = ActiveViewer();
    ViewerView* view = v ? v->FirstView() : nullptr;
    auto* w = view ? static_cast<wxWindow*>(view->Window()) : nullptr;
    if (!w) return false;
    w->SendSizeEvent();  // an image view fits its zoom to the window again
    w->Refresh(true);
    return true;
}

bool CMainFrame::ActiveViewHasOwner() {
    ViewerChildFrame* v = ActiveViewer();
    if (!v || FocusInActiveView() == FocusKind::None) return false;
    return v->Document().HasOwner() && !v->Document().OwnerPath().empty();
}

std::filesystem::path CMainFrame::GetActiveViewOwnerPath() {
    if (!ActiveViewHasOwner()) return {};
    return ActiveViewer()->Document().OwnerPath();
}

bool CMainFrame::RunPrintSheet(std::unique_ptr<FileDropList> files, int pageSet) {
    // One sheet at a time: the file lists keep Print Files disabled while one is open.
    if (currentPrintSheet_ || !files || files->Empty() || pageSet < 0 || pageSet > 3) return false;
    // The sheet prints by itself (Print or Print Job) and closes after its run.
    std::unique_ptr<wxDialog> sheet =
        output::gui::MakePrintSheet(this, files->Paths(), pageSet, ctx_.state, ctx_.profile);
    currentPrintSheet_ = sheet.get();
    struct Clear {
        wxDialog*& p;
        ~Clear() { p = nullptr; }
    } clear{currentPrintSheet_};
    ShowModal(*sheet);
    return true;
}

bool CMainFrame::PrintFilesOfList() {
    CListPane* pane = CommandListPane();
    if (!pane || currentPrintSheet_) return false;
    FileDropList files = pane->List().BuildSelectionDropFiles();
    if (files.Empty()) return false;
    return RunPrintSheet(std::make_unique<FileDropList>(std::move(files)), 0);
}

bool CMainFrame::BurnFilesOfList() {
    CListPane* pane = CommandListPane();
    if (!pane) return false;
    const FileDropList files = pane->List().BuildSelectionDropFiles();
    if (files.Empty()) return false;
    return output::gui::RunBurnWizard(&pane->List(), ctx_.profile, files.Paths());
}

CListPane* CMainFrame::CommandListPane() {
    // The list with the focus; while a menu is open the focus may be nowhere, and then the
    // first shown list with selected rows.
    auto hasRows = [](CListPane* pane) { return pane && pane->List().HasSelectedRows(); };
    for (IListPane* p : {list1_, list2_})
        if (auto* pane = dynamic_cast<CListPane*>(p); pane && IsInside(wxWindow::FindFocus(), pane))
            return hasRows(pane) ? pane : nullptr;
    const std::pair<IListPane*, const char*> panes[] = {{list1_, kPaneList1}, {list2_, kPaneList2}};
    for (const auto& [p, name] : panes)
        if (auto* pane = dynamic_cast<CListPane*>(p); hasRows(pane) && IsPaneShown(name)) return pane;
    return nullptr;
}

void CMainFrame::RunBatchFileTool(int command) {
    // The selected paths (a viewer that holds one open is asked to let it go first); without a
    // selection Rename Files and Change File Properties open empty, for their undo file.
    CListPane* pane = CommandListPane();
    std::vector<std::string> paths;
    if (pane) {
        const FileDropList selection = pane->List().BuildSelectionDropFiles();
        for (const std::filesystem::path& p : selection.Paths()) paths.push_back(p.string());
    }
    wxWindow* over = pane ? static_cast<wxWindow*>(&pane->List()) : this;
    if (command == cmd::kOrganizeWizard) {
        if (pane && !paths.empty()) OrganizeListRows(pane->List());
    } else if (command == cmd::kRenameFiles)
        batch::gui::RunRenameFilesDialog(over, paths);
    else
        batch::gui::RunChangeFilePropsDialog(over, paths);
}

bool CMainFrame::OpenZipDialogForList(bool unzip) {
    wxWeakRef<wxDialog>& slot = unzip ? unzipDialog_ : zipDialog_;
    if (slot) return false;
    CListPane* pane = CommandListPane();
    if (!pane) return false;
    // The selected paths; a viewer that holds one of them open is asked to let it go first.
    const FileDropList files = pane->List().BuildSelectionDropFiles();
    if (files.Empty()) return false;
    const archives::gui::ArchiveGuiContext context = ArchiveGuiContextFor(nullptr);
    wxWindow* over = &pane->List();
    if (unzip)
        slot = archives::gui::OpenUnzipFilesDialog(over, context, files.Paths());
    else
        slot = archives::gui::OpenZipFilesDialog(over, context, files.Paths());
    return slot != nullptr;
}

void CMainFrame::OrganizeListRows(CFileListView& list) {
    // The wizard knows the rows by their handles and asks the list for each one's record when
    // a run starts: a row that went meanwhile stops the run instead of moving a stale path.
    std::vector<std::string> items;
    for (uint64_t handle : list.SelectedRowHandles()) items.push_back(std::to_string(handle));
    if (items.empty()) return;
    batch::gui::RunOrganizeWizard(
        &list, items, [&list](const std::string& item) -> std::optional<batch::OrganizeRecord> {
            const std::optional<FoundFileInfo> record = list.GetFileRecord(std::stoull(item));
            if (!record) return std::nullopt;
            return batch::OrganizeRecord{record->GetPath().string(), int64_t(record->GetModifiedTime())};
        });
}

bool CMainFrame::OpenUnzipDialogFor(const std::vector<std::filesystem::path>& paths, wxWindow* over) {
    if (unzipDialog_ || paths.empty()) return false;
    unzipDialog_ = archives::gui::OpenUnzipFilesDialog(over, ArchiveGuiContextFor(nullptr), paths);
    return unzipDialog_ != nullptr;
}

bool CMainFrame::OpenZipDialogFor(const std::vector<std::filesystem::path>& paths, wxWindow* over) {
    if (zipDialog_ || paths.empty()) return false;
    zipDialog_ = archives::gui::OpenZipFilesDialog(over, ArchiveGuiContextFor(nullptr), paths);
    return zipDialog_ != nullptr;
}

bool CMainFrame::MailFiles(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return true;
    if (!archives::MailAvailable()) return false;
    wxBusyCursor busy;
    return archives::gui::MailFilesWithXdgEmail(files);
}

void CMainFrame::ShowPreferenceSheet() {
    // What the pages reach of the running program.
    class FrameHost : public prefs::PrefHost {
    public:
        explicit FrameHost(CMainFrame& f) : f_(f) {}
        bool TrayIconOn() const override { return f_.trayIconOn_; }
        void ToggleTrayIcon() override { f_.ExecuteCommand(cmd::kToggleTrayIcon); }
        std::filesystem::path ProgramPath() const override { return GetModuleFolder() / "Orvix"; }
        void UnmarkPanes() override {
            for (CListPane* pane : Panes()) pane->List().UnmarkAll();
        }
        void ClearPaneHistories(bool server) override {
            for (CListPane* pane : Panes()) {
                HistoryComboList& list = server ? pane->State().FtpAddresses() : pane->State().Addresses();
                // The pane's box showing this list is the combo box holding exactly its items.
                wxArrayString items;
                for (const HistoryComboItem& item : list.Items()) items.Add(orv::gui::ToolkitText(item.text));
                // (An empty list names no box: the filter box holds no items either.)
                if (!items.empty())
                    ForEachCombo(pane, [&](wxComboBox* box) {
                        if (box->GetStrings() == items && (box->GetName() == "FtpAddressBox") == server) {
                            box->Clear();
                            box->ChangeValue(wxString());
                        }
                    });
                list.Clear();
                list.Save(f_.ctx_.profile, {}, -1);
            }
        }
        void ReopenFtpLog() override {
            if (auto* app = dynamic_cast<COrvixApp*>(wxTheApp)) app->OpenFtpLog();
        }
        void RepaintImageViews() override {
            // The picture windows read their background when they paint.
            f_.Refresh();
            for (wxWindow* w : f_.GetChildren()) w->Refresh();
            if (wxWindow* client = f_.GetClientWindow())
                for (wxWindow* child : client->GetChildren()) RefreshTree(child);
        }
        void TextFontChanged() override {}  // the text views make their font from the record
        TextLogFont EditorFont() const override {
            TextLogFont t;
            if (const SourceTypeTable* table = f_.ctx_.sourceTypes) {
                const EditorLogFont& e = table->LogFont;
                t.height = e.height;
                t.width = e.width;
                t.weight = e.weight;
                t.italic = e.italic;
                t.underline = e.underline;
                t.strikeOut = e.strikeOut;
                t.charSet = e.charSet;
                t.pitchAndFamily = e.pitchAndFamily;
                t.faceName = e.faceName;
            }
            return t;
        }
        void SetEditorFont(const TextLogFont& t) override {
            SourceTypeTable* table = f_.ctx_.sourceTypes;
            if (!table) return;
            EditorLogFont& e = table->LogFont;
            e.height = t.height;
            e.width = t.width;
            e.weight = t.weight;
            e.italic = t.italic;
            e.underline = t.underline;
            e.strikeOut = t.strikeOut;
            e.charSet = t.charSet;
            e.pitchAndFamily = t.pitchAndFamily;
            e.faceName = t.faceName.substr(0, 31);
        }
        std::string TwipsToText(int twips, int unit) const override {
            MeasureUnits units = f_.ctx_.units;
            units.unitIndex = unit;
            return units.TwipsToText(twips, 2);
        }
        bool TextToTwips(std::string_view text, int unit, int& twips) const override {
            MeasureUnits units = f_.ctx_.units;
            units.unitIndex = unit;
            return units.TextToTwips(text, twips);
        }

    private:
        std::vector<CListPane*> Panes() const {
            std::vector<CListPane*> panes;
            for (IListPane* p : {f_.list1_, f_.list2_})
                if (auto* pane = dynamic_cast<CListPane*>(p)) panes.push_back(pane);
            return panes;
        }
        static void ForEachCombo(wxWindow* w, const std::function<void(wxComboBox*)>& fn) {
            if (auto* box = dynamic_cast<wxComboBox*>(w)) fn(box);
            for (wxWindow* child : w->GetChildren()) ForEachCombo(child, fn);
        }
        static void RefreshTree(wxWindow* w) {
            w->Refresh();
            for (wxWindow* child : w->GetChildren()) RefreshTree(child);
        }
        CMainFrame& f_;
    };

    FrameHost host(*this);
    prefs::AppValues app;
    const AppSettings& s = ctx_.settings;
    app.oneInstance = s.oneInstance;
    app.showSplash = s.showSplash;
    app.ftpLog = s.ftpLog;
    app.ftpLogClear = s.ftpLogClear;
    app.unitIndex = ctx_.units.unitIndex;
    app.margins = {s.printMargin.left, s.printMargin.top, s.printMargin.right, s.printMargin.bottom};
    app.wordSelection = s.wordSelection;
    app.rtfWordWrap = s.rtfWordWrap;
    prefs::PrefEnv env{ctx_.profile, ctx_.options, ctx_.state, app, host};

    // Help: help/<id>.html beside the program, else the book's index.
    auto showHelp = [this](int id) { ShowHelpTopic(this, id); };
    prefs::CPreferenceSheet sheet(this, Text(kPreferenceCaption), env);
    sheet.showHelp = showHelp;
    std::optional<orv::OpeningFilterDialogContext> filters;
    if (auto* orvix = dynamic_cast<COrvixApp*>(wxTheApp); orvix && orvix->Filters())
        filters.emplace(orv::OpeningFilterDialogContext{*orvix->Filters(), ctx_.profile, showHelp});
    // The editor's source types, opened over no view (OK writes the selected rows); a tab size
    // that is no whole number keeps the sheet open (the page says why). The page is made when
    // first shown.
    CEditorOptionsPage* editorPage = nullptr;
    std::function<wxWindow*(wxWindow*)> makeEditorPage;
    // The types as they were: unless an OK saves the settings, the sheet leaves them so (rows the
    // page stored would otherwise be in effect and written at exit).
    std::optional<SourceTypeTable> typesBefore;
    if (ctx_.sourceTypes) typesBefore = *ctx_.sourceTypes;
    if (SourceTypeTable* types = ctx_.sourceTypes)
        makeEditorPage = [types, &editorPage](wxWindow* parent) {
            return editorPage = new CEditorOptionsPage(parent, *types, nullptr);
        };
    sheet.AddStandardPages(
        filters ? &*filters : nullptr, std::move(makeEditorPage),
        [&editorPage] { return !editorPage || editorPage->Store({}); },
        [this] {
            if (ctx_.saveSourceTypes) ctx_.saveSourceTypes();
        });
    sheet.LayoutDialog();
    if (!ShowModal(sheet) || sheet.GetReturnCode() != wxID_OK) {
        if (typesBefore) *ctx_.sourceTypes = *typesBefore;
        return;
    }

    AppSettings& out = ctx_.settings;
    out.oneInstance = app.oneInstance;
    out.showSplash = app.showSplash;
    out.ftpLog = app.ftpLog;
    out.ftpLogClear = app.ftpLogClear;
    ctx_.units.unitIndex = app.unitIndex;
    out.unitIndex = app.unitIndex;
    out.printMargin = {app.margins[0], app.margins[1], app.margins[2], app.margins[3]};
    out.wordSelection = app.wordSelection;
    out.rtfWordWrap = app.rtfWordWrap;
    // "Notify file changes" and "Auto reload" count from now on: the open windows read them when
    // their files change.
    ctx_.defaults.notifyChange = int(ctx_.profile.GetInt("Options", "Notify Change", 0));
    ctx_.defaults.autoReload = int(ctx_.profile.GetInt("Options", "Auto Reload", 0));
    // Connected FTP sites go on with the stored options from their next file, as after the FTP
    // menu's transfer-mode toggle.
    if (IFtpTree* t = tree_ ? tree_->FtpTree() : nullptr) t->ReloadSettings();
}

bool CMainFrame::ProcessScannedImage(const GlobalBlock& dib) {
    const uint8_t* p = dib.Data();
    if (p && dib.Size() >= 40 && img::GetDibCompression(p) != 0) {
        ShowMessage(Text(kScanFormatNotSupported), wxICON_ERROR);
        return false;
    }
    if (!p || !img::ValidateDib(p, dib.Size())) {
        ShowMessage(Text(kFailedCreatingImage), wxICON_ERROR);
        return false;
    }
    ctx_.state.view.currentDib = img::DuplicateDibHandle(dib);
    ctx_.state.saveBitDepth = 24;
    for (int32_t& o : ctx_.state.view.saveOptions) o = 0;
    ctx_.state.currentTypeCode = static_cast<uint16_t>(ctx_.profile.GetInt("save", "type", 203));
    // The picture opens in a new image window from a private temporary file, shown as a
    // scanned picture without a name of its own.
    std::error_code ec;
    const std::filesystem::path folder = ctx_.tempFiles.Root();
    std::filesystem::create_directories(folder, ec);
    std::filesystem::path file;
    for (int n = 1; n < 10000; ++n) {
        file = folder / ("scan" + std::to_string(n) + ".bmp");
        if (!std::filesystem::exists(file, ec)) break;
    }
    if (!img::WriteBmpFile(dib, file, nullptr)) {
        ShowMessage(Text(kFailedCreatingImage), wxICON_ERROR);
        return false;
    }
    ctx_.tempFiles.Add(file);
    if (!OpenInViewerKind(ViewerKind::Image, file.string(), orv::gui::TextFromToolkit(Text(kScannedTitle)), 0,
                          ctx_.state.currentTypeCode)) {
        ShowMessage(Text(kFailedCreatingImage), wxICON_ERROR);
        return false;
    }
    return true;
}

void CMainFrame::CleanUpAtClose() {
    // The editor's source types, and each recent list that was made, are written now; a list
    // is made by its form or dialog when first opened and ends here.
    if (ctx_.saveSourceTypes) ctx_.saveSourceTypes();
    for (auto& list : ctx_.recentLists)
        if (list) {
            list->WriteList();
            list.reset();
        }
}

}  // namespace orv::app
