// CMainFrame: the one main window of Orvix. Viewers open as tabs inside it; the folder tree and
// the two file lists dock around them; the navigation and context toolbars sit on top.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>

#include <wx/aui/aui.h>
#include <wx/dialog.h>
#include <wx/mdi.h>
#include <wx/weakref.h>

#include "app/FrameEvents.h"
#include "app/frames/ViewerFrames.h"
#include "app/core/ChildFrames.h"
#include "app/core/Dispatcher.h"
#include "archives/gui/ArchiveGuiContext.h"
#include "app/core/FrameBars.h"
#include "app/core/FrameCommands.h"
#include "app/core/ToolBarDescriptor.h"
#include "app/core/FrameMessages.h"
#include "app/core/FramePersistence.h"
#include "app/core/HandOver.h"
#include "app/core/SplitLayout.h"
#include "app/core/StartupPlan.h"
#include "app/core/Viewers.h"
#include "photo/EditorTools.h"
#include "platform/scan/ScanHelper.h"

namespace orv::ui {
class CIconStatusBar;
}

namespace orv {
class CFileListView;
class CListPane;
class FileDropList;
class GlobalBlock;
}  // namespace orv

namespace orv::app {

struct AppContext;
class CChevronReBar;
class CCustomToolBar;
class CTrayIcon;
class StubTreePane;
class ViewerChildFrame;

// Pane names of the docking layout.
inline constexpr const char kPaneTree[] = "tree";
inline constexpr const char kPaneList1[] = "list1";
inline constexpr const char kPaneList2[] = "list2";
inline constexpr const char kPaneNavBar[] = "navbar";
inline constexpr const char kPaneContextBar[] = "contextbar";

// Where the layout commands keep their file.
std::filesystem::path LayoutFilePath();

class CMainFrame : public wxMDIParentFrame, public FrameTargets, public IViewerHost, public IChildFrameHost {
public:
    explicit CMainFrame(AppContext& ctx);
    ~CMainFrame() override;

    // WM_OV_STARTUP: restores the layout and placement and acts on the start path.
    void OnStartup(int showCommand);
    bool Show(bool show = true) override;
    // The second start's request (the socket's frame, already checked).
    void OnHandOver(const HandOverRequest& request);
    void ShowFromTray(bool show);

    // Replaces the context toolbar; false when nothing changed or the bar could not be made.
    bool SetContextToolBar(int kind);
    int ContextToolBarKind() const { return contextState_.kind(); }

    // The menu bar of a template (0-6) or of the frame (7); null for any other index. With
    // iconsLater the items get their pictures at AddPendingMenuIcons.
    wxMenuBar* BuildTemplateMenu(int index, bool iconsLater = false);
    void AddPendingMenuIcons();

    // Layout commands: "mylayout.out" in the program's config folder.
    bool SaveLayoutFile();
    bool LoadLayoutFile();
    // Applies a saved layout text after checking it against the frame's panes; false (and the
    // layout unchanged) when it does not pass.
    bool ApplyLayoutText(const std::string& text);
    // Back to the layout the frame was built with (Window > Default Layout).
    void ResetLayout();
    // The navigation bar's Maximize: the docked panes hide and the viewer tabs take the frame;
    // again, and they come back.
    void ToggleMaximizeEditor();
    bool EditorMaximized() const { return maximize_.On(); }

    // ---- the frame's commands ----
    // Runs a command of the frame; false for a command the frame does not handle itself.
    bool ExecuteCommand(int command);
    // The state the update answers read, as it is now.
    CommandSnapshot Snapshot();
    // One update pass over the frame, its bars and its menus reads one snapshot.
    void UpdateWindowUI(long flags = wxUPDATE_UI_NONE) override;
    // Rebuilds the navigation band with the current label mode and button set.
    void RebuildNavigationBand();
    CCustomToolBar* NavigationToolBar() { return navBar_; }
    CChevronReBar& ReBar() { return *rebar_; }
    // Fills `menu` with the six file-type popups of the opening filters (ids 45904 + 80 i + j).
    void BuildFileTypeMenu(wxMenu* menu);
    // The same over given record names per group (the opening filters' names).
    void BuildFileTypeMenu(wxMenu* menu, const std::vector<std::vector<std::string>>& records);
    // Asks for the user's attention until the frame is active. Safe from any thread: the
    // request is posted to the UI thread, which alone touches the window.
    void FlashUntilActive();
    // Repaints the active viewer's view; false without one.
    bool RefreshActiveView();
    // The owner path of the active view's document when the focus is in that view.
    std::filesystem::path GetActiveViewOwnerPath();
    bool ActiveViewHasOwner();
    // The print sheet for a list of files it takes over (page sets 0-3); false while a sheet is
    // already open or the list is empty.
    bool RunPrintSheet(std::unique_ptr<FileDropList> files, int pageSet);
    // File > Print Files: the print sheet over the focused list's selected rows.
    bool PrintFilesOfList();
    // Tools > Burn to CD/DVD Wizard: the wizard over the focused list's selected rows.
    bool BurnFilesOfList();
    bool PrintSheetOpen() const { return currentPrintSheet_ != nullptr; }
    // Mails the files as attachments of one new message through the desktop's mail program
    // (xdg-email). False when no mail program can be started; true for an empty list.
    bool MailFiles(const std::vector<std::filesystem::path>& files);
    // Zip... and Unzip... over the selected rows of the file list that has the focus: the
    // modeless dialog, one of each kind at a time. False when nothing was opened.
    bool OpenZipDialogForList(bool unzip);
    // Rename Files, Organize or Change File Properties over the selected rows.
    void RunBatchFileTool(int command);
    // The Zip dialog for these paths over `over` (the folder tree's Zip); false when one is open.
    bool OpenZipDialogFor(const std::vector<std::filesystem::path>& paths, wxWindow* over);
    // The Unzip dialog for these paths over `over` (a row menu's Unzip); false when one is open.
    bool OpenUnzipDialogFor(const std::vector<std::filesystem::path>& paths, wxWindow* over);
    // The Organize wizard over the list's selected rows, asking the list for their records.
    void OrganizeListRows(CFileListView& list);
    // The file list the Zip and Unzip commands act on: null when none has selected rows.
    CListPane* CommandListPane();
    // The preference sheet (11 pages in a tree); the pages store their settings on OK.
    void ShowPreferenceSheet();
    // A picture from the scanner (a packed DIB): shown in a new image window. False, with a
    // message, for a compressed bitmap or one that cannot be shown.
    bool ProcessScannedImage(const GlobalBlock& dib);
    // Writes what the program keeps across runs that is not part of the options: the editor's
    // source-type table and the recent lists.
    void CleanUpAtClose();

    // ---- frame services (FrameServices.cpp) ----
    // Help > About: the version and the facts about the computer.
    void ShowAboutBox();
    // FTP > FTP Log: the log file ("Log"/"Name") in a window; nothing for an empty or unreadable
    // one. Its Clear button empties the log.
    void ShowFtpLog();
    // Help > Check Update and Support Page: the page whose https address is string-table text `urlText`.
    void OpenServicePage(unsigned urlText);
    // Slideshow: the focused list's, the previous one again, or list 1's or list 2's.
    void RunSlideshowCommand();
    // The answer to "see the previous slideshow?" (tests answer it): wxYES, wxNO or wxCANCEL.
    std::function<int(const wxString& question)> askPreviousSlideshow;
    // The previous slideshow's settings file; empty: "glvss.ini" in the user data folder.
    std::filesystem::path slideshowSettingsFile;

    // ---- scanning (ScanCommands.cpp) ----
    // True while SANE and the scanning program are installed (the devices are looked for when
    // the user asks).
    bool ScannerReady();
    // Tools > Select Source: the scanner to use, kept in the options.
    void SelectScanSource();
    // Tools > Acquire: the settings, then the pages on a worker, each to ProcessScannedImage.
    void AcquireScan();
    // Tests fill in the settings in place of the dialog (false: cancelled) and hear the end
    // (the pages opened; -1 when the settings were cancelled).
    std::function<bool(plat::scan::ScanRequest& request)> askScanSettings;
    std::function<void(int pages)> onScanEnded;
    bool Scanning() const { return scanning_; }
    // What the progress window's Cancel button does: the scan stops, the page being read is dropped.
    void CancelScan() {
        if (cancelScan_) cancelScan_();
    }

    // Test hooks: every command the frame receives (true: the hook took it and it goes no
    // further), and each attention request (called on the UI thread that makes it).
    std::function<bool(int command)> onCommand;
    std::function<void()> onAttentionRequest;
    // Answers the modal sheets and dialogs in tests (the sheet's window, shown) instead of running them.
    std::function<void(wxWindow* dialog)> onModalDialog;
    // Shows the frame's own messages (tests read them instead of a message box).
    std::function<void(const wxString& text)> onMessage;
    // The saved "DockBars" layout when it names only panes the frame has.
    bool CheckDockState() const;

    // Menus of the toolkit take ids below 0x7FFF only; the program's commands above that get an
    // id of the toolkit's own range, and events are mapped back to the command.
    int UiId(int command);
    int CommandOf(int uiId) const;

    MessageSink& Sink() { return sink_; }
    wxAuiManager& Aui() { return mgr_; }
    bool IsPaneShown(const char* name);
    void ShowPane(const char* name, bool show);
    void RequestExit() { exitRequested_ = true; }

    // FrameTargets
    ITreePane* TreePane() override { return tree_; }
    IListPane* ListPane(int number) override { return number == 1 ? list1_ : number == 2 ? EnsureList2() : nullptr; }
    bool IsListPaneVisible(int number) const override;
    IFtpView* RegisteredFtpView() override { return nullptr; }
    bool FtpStatusWindowOn() const override;
    void SetStatusPaneText(int pane, const std::string& text) override;
    void OpenFileInViewer(const std::string& path, const std::string& display, uint16_t mode, uint32_t code) override;
    void OpenCurrentFile() override;

    // The open dispatcher over this frame's viewer windows, with the current settings: the
    // document that shows the file, or null when nothing opened.
    ViewerDocument* OpenInViewer(const std::filesystem::path& path, const std::filesystem::path& display, uint16_t mode,
                                 uint32_t code, bool forceHex = false);
    // Opens the file of the open-path buffer (display name from the display-path buffer); unless
    // keepType, its type code comes from its name first.
    ViewerDocument* OpenCurrentFile(bool keepType, bool force);
    // Closes the window that holds the file before a file operation; true when it may go on.
    bool CloseFileWindow(const std::filesystem::path& path, bool force);
    // Closes the viewer window opened first (after the save question); false on Cancel.
    bool CloseFirstListedWindow();
    // Offers a modified document for saving: false when the user cancels or the save fails.
    bool OfferToSave(ViewerDocument& doc);
    // A command is about to change a file in place: the viewer showing it offers its unsaved
    // changes for saving (false: cancelled, or the save failed). Afterwards the viewer reads the
    // file again and shows what it holds now.
    bool OfferToSaveFileWindow(const std::filesystem::path& path);
    void ReloadFileWindow(const std::filesystem::path& path);

    // Opens a file in a viewer of the given kind, without the dispatcher's rules.
    bool OpenInViewerKind(ViewerKind kind, const std::string& path, const std::string& display, uint16_t mode,
                          uint32_t code);
    // Puts the active viewer kind's Edit menu in place of the frame's (or the frame's back).
    void ExchangeEditMenu(ViewerKind kind);
    AppSharedState& SharedState() override;
    AppContext& Context() { return ctx_; }

    // IChildFrameHost: the viewer child frames report here.
    wxMDIParentFrame* HostFrame() override { return this; }
    plat::Profile& HostProfile() override;
    bool EditorStatusBarOn() const override;
    void SetEditorStatusBarOn(bool on) override;
    void ChildCreated(ViewerChildFrame* child) override;
    void ChildDestroyed(ViewerChildFrame* child) override;
    void ChildStatusChanged(ViewerChildFrame* child) override;
    const ChildFrameBook& Children() const { return children_; }
    ViewerChildFrame* FrameOf(const ViewerDocument* doc) const;
    ViewerChildFrame* ActiveViewer();
    SplitLayoutSettings& HtmlLayout() { return htmlLayout_; }
    SplitLayoutSettings& ResLayout() { return resLayout_; }
    // How the save questions are answered (tests answer without a dialog).
    std::function<SaveAnswer(const std::string& question)> askSave;

    // IViewerHost
    std::optional<OpenWindowInfo> FindOpenDocument(const std::filesystem::path& path) override;
    ViewerDocument* OpenNew(ViewerKind kind, const OpenArgs& args) override;
    bool Reopen(ViewerDocument& doc, const OpenArgs& args) override;
    bool LastOpenCancelled() override { return lastOpenCancelled_; }
    bool Reload(ViewerDocument& doc) override;
    void SetSyntax(ViewerDocument& doc, int syntax) override;
    void SetFrameCode(ViewerDocument& doc, uint16_t code) override;
    void Activate(ViewerDocument& doc) override;
    void DestroyFrame(ViewerDocument& doc) override;
    ViewerDocument* ActiveImageDocument() override;
    ViewerDocument* PreviewShowing(uint16_t code) override;
    int OpenWindowCount() override { return children_.Count(); }
    bool CloseOldestWindow() override { return CloseFirstListedWindow(); }
    ArchiveResult OpenArchive(const OpenArgs& args, int32_t archiveKind) override;
    SaveAnswer AskSaveBeforeClose(const std::filesystem::path& path) override;
    bool SaveDocument(ViewerDocument& doc) override { return doc.Save(); }
    void ShowOpenNotice(const std::string& text) override;

    // "Opening <name>…" on the status bar while a file opens. A window whose content arrives
    // after the open (the HTML page) holds it and ends it when the content is there.
    wxString HoldBusyNotice(ViewerChildFrame* holder) override;
    void EndBusyNotice(const wxString& text) override;

protected:
    wxMDIClientWindow* OnCreateClient() override;
    bool TryBefore(wxEvent& event) override;
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;

private:
    DispatcherSettings CurrentDispatcherSettings() const;
    // What the archive views and dialogs get from this frame (a view's parent is its child frame).
    archives::gui::ArchiveGuiContext ArchiveGuiContextFor(wxWindow* viewParent);
    ViewerDocument* ShowNewFrame(ViewerKind kind, std::unique_ptr<ViewerDocument> doc, uint16_t frameCode,
                                 const ViewFactory& view, int contextKind = -1);
    void ChildBecameActive(ViewerChildFrame* child);
    void ShowChildStatus(ViewerChildFrame* child);
    void ShowChildStatusTexts(ViewerChildFrame* child, ui::CIconStatusBar* bar);
    void CreatePanes();
    std::pair<wxWindow*, IListPane*> MakeListPane(wxWindow* parent, int n);
    // List 2 itself, made in its pane's panel the first time it is needed.
    IListPane* EnsureList2();
    bool list2OnHold_ = false;  // list 2's pane shown only on the way: its list is not made for that
    void OnLabelEditActive(bool active);
    wxMenu* MakeFrameEditMenu();
    void CreateNavigationBand();
    void SetUpAccelerators();
    wxMenu* BuildMenuPopup(size_t& at, bool withIcons);
    void AddMenuIcons(wxMenu* popup, size_t& at);
    static void SkipMenuPopup(size_t& at);
    // The frame's menus still without their pictures, with the index of each one's entry.
    std::vector<std::pair<wxMenu*, size_t>> menuIconsPending_;
    void OnUpdateCommand(wxUpdateUIEvent& e);
    void OnMenuOpen(wxMenuEvent& e);
    void OnMenuClose(wxMenuEvent& e);
    void StepCommand(int command);
    void TreeModeCommand(int wanted);
    void DockFileLists(int direction);
    FocusKind FocusInActiveView();
    bool IsInsideActiveViewer(wxWindow* w);
    // Whether a menu event comes from the active viewer's Edit menu (or a submenu of it).
    bool FromViewerEditMenu(const wxCommandEvent& e) const;
    // The event offered to the active viewer's view; true when the view took it.
    bool OfferToActiveViewer(wxCommandEvent& e);
    // Whether a window lies in one of the frame's panes (the tree pane, the two lists): a key
    // pressed there is that pane's, and never reaches a viewer.
    bool IsInsidePane(wxWindow* w) const;
    // Whether the command comes from a key (the accelerator table, a menu item's key) or a bar
    // of the frame other than the viewer's own, rather than from a click on a menu item or on the
    // viewer's bar.
    bool IsKeyCommand(const wxCommandEvent& e) const;
    // Where a key pressed now belongs: the active viewer while its window holds the keyboard
    // focus (its HTML page apart), else the frame and its panes.
    enum class KeyTarget { Frame, Viewer, Page };
    KeyTarget KeyTargetNow();
    // A key's command once the focused viewer (if any) has left it: the frame's, or the view's.
    void RunKeyCommand(wxCommandEvent& e, int command, KeyTarget target);
    // The tree pane's command for the page that holds the keyboard focus: the folder tree, or
    // the FTP site tree of the server page. True when the page took it (or it is the folder
    // tree's, which no other page of the pane runs).
    bool RunTreePaneCommand(int command);
    // Open in Textavo for the active viewer's file; false for any other command.
    bool OpenViewedFileInEditor(int command);
    // Alt+E in a viewer whose view has no Alt+E of its own: the key table's Open in Textavo,
    // run before the toolkit could also read the key as the Edit menu's mnemonic. Ctrl+S in an
    // HTML window's page: the document's Save.
    void OnCharHook(wxKeyEvent& e);
    void CloseActiveWindow();
    void CloseAllWindows();
    void ShowTransferModeMenu();
    void ToggleTrayIcon();
    void OpenHomePage();
    void ShowHelpTopics();
    void AfterLayoutCommand();
    bool ShowModal(wxDialog& dlg);
    void ShowMessage(const wxString& text, long icon);
    void ApplyStartupAction(StartupAction a);
    void ApplyPlacement(const WindowPlacement& p);
    void StartMaximized();
    WindowPlacement CurrentPlacement() const;
    void SaveDockState();
    FrameOptionValues OptionValues() const;
    void TrackNormalRect();
    // Lays out what changed since the last layout (before the status bar paints).
    void LayOutNow();
    // The folder tree's first fill: a start without a path shows the last folder shown (or the
    // nearest one above it, said on the status bar).
    void SelectStartFolder(IFolderTree& tree);
    void SaveLastFolder();
    // A status text kept over the lists' and viewers' own texts for a few seconds.
    void ShowNotice(const wxString& text);
    bool NoticeShowing() const;

    void OnClose(wxCloseEvent& e);
    void OnIconize(wxIconizeEvent& e);
    void OnMessage(OvMessageEvent& e);
    void OnCommand(wxCommandEvent& e);
    void OnChildActivate(wxActivateEvent& e);

    AppContext& ctx_;
    bool scanning_ = false;
    std::function<void()> cancelScan_;
    void ScanWithSettings(const std::string& device, const std::vector<plat::scan::ScanOption>& options);
    WindowMessageSink sink_;
    FrameMessageRouter router_;
    wxAuiManager mgr_;
    // The one active tool of the picture windows (the crop tool), shared by all of them.
    photo::ActiveToolHolder pictureTools_;
    ITreePane* tree_ = nullptr;
    IListPane* list1_ = nullptr;
    IListPane* list2_ = nullptr;
    wxWindow* treeWindow_ = nullptr;
    wxWindow* list1Window_ = nullptr;
    wxWindow* list2Window_ = nullptr;  // the panel of list 2's pane, which holds the list once made
    CCustomToolBar* navBar_ = nullptr;
    std::unique_ptr<CChevronReBar> rebar_;
    ButtonSet navButtons_;
    wxAuiToolBar* contextBar_ = nullptr;
    ContextToolBarState contextState_;
    std::unique_ptr<CTrayIcon> trayIcon_;
    std::string defaultPerspective_;
    wxRect normalRect_;
    bool awaitingMaximize_ = false;  // maximised at start: size events until then are not the normal rect
    bool wasMaximized_ = false;      // the last size event saw the window maximised
    wxRect placementWanted_;         // the saved rectangle asked for at the start
    wxLongLong placementUntil_ = 0;  // until when a move away from it is the window manager's
    MaximizeEditorModel maximize_;
    wxString pendingNotice_;  // a status text kept over the viewers' own for a moment
    wxLongLong noticeUntil_ = 0;
    bool noticeHoldsList_ = false;  // the list's own status waits until the notice has gone
    wxString busyNotice_;           // "Opening <name>…" while an open runs
    wxString busyRestore_;          // what the first status field showed before it
    bool busyHeld_ = false;         // a window keeps the busy notice after the open
    const void* busyHolder_ = nullptr;
    bool startupPaintDeferred_ = false;  // status texts wait for the first paint (see the constructor)
    // The start is over (the first idle pass, or an open that shows its busy notice): status
    // texts are drawn at once again.
    void EndStartupPaintDeferral();
    void OnFirstIdle(wxIdleEvent& e);

    // Settings read at creation.
    int toolsBar_ = 0;
    int previewBar_ = 1;
    int showButtons_ = 1;
    int noZipPreview_ = 1;
    int ftpTransferMode_ = 0;
    // The menu prompts' pane: pane 0 takes the whole bar while a menu is open.
    int menuPaneWidth_ = -1;
    bool menuPaneArmed_ = true;
    wxDialog* currentPrintSheet_ = nullptr;
    wxWeakRef<wxDialog> zipDialog_, unzipDialog_;  // the file lists' Zip and Unzip dialogs
    std::atomic<bool> stopFlashing_{true};
    std::optional<CommandSnapshot> passSnapshot_;  // while an update pass runs
    bool inUpdatePass_ = false;
    bool trayAvailable_ = false;
    wxLongLong trayCheckedAt_ = 0;

    bool trayIconOn_ = false;  // minimise and close hide into the notification area
    bool shown_ = true;
    bool exitRequested_ = false;
    bool lastOpenCancelled_ = false;  // the last OpenNew or Reopen ended in the user's Cancel
    bool exitByUser_ = false;         // File > Exit: asks about unsaved documents like the close box
    bool minimizedToTray_ = false;
    bool startedInTray_ = false;
    bool closing_ = false;
    int startShowCommand_ = kShowNormal;
    bool lastFolderTaken_ = false;  // the saved last folder is offered to the first fill only
    int editMenuKind_ = -1;
    ChildFrameBook children_;
    SplitLayoutSettings htmlLayout_;
    SplitLayoutSettings resLayout_;  // the viewer kind whose Edit menu is in the bar; -1 the frame's own
};

}  // namespace orv::app
