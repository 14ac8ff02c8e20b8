// The editor program's main window: source and HTML windows in the tabs of its MDI area, three
// toolbars, a two-pane status bar, the notification-area icon, the recent files, the saved
// placement, and the close sequence that writes the settings.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/aui/framemanager.h>
#include <wx/mdi.h>

#include "app/core/Viewers.h"
#include "app/frames/ViewerFrames.h"

class wxMenu;
class wxToolBar;

namespace orv {
class CEditViewWindow;
class SourceTypeTable;
}  // namespace orv

namespace orv::app {
class CTrayIcon;
}

namespace orv::textavo {

struct EditorContext;
class HtmlAuthoring;

// Commands of the frame.
enum EditorCommand : int {
    kCmdFileNew = 43730,
    kCmdFileOpen = 57601,
    kCmdCloseActive = 43394,
    kCmdCloseAll = 43396,
    kCmdPreferences = 41049,
    kCmdFirstRecent = 57616,
    kCmdExit = 41028,
    kCmdClose = 57665,
    kCmdTrayExit = 41027,
    kCmdTrayRestore = 41026,
    kCmdTrayMaximize = 41046,
    kCmdAbout = 57664,
    kCmdToggleTray = 10782,
    kCmdPrevious = 41063,
    kCmdNext = 41062,
    kCmdMaximizeEditing = 43547,
    kCmdMainToolbar = 40964,
    kCmdHtmlToolbar = 43868,
    kCmdEditorToolbar = 43738,
    kCmdTabs = 43862,
    kCmdHelp = 57670,
    kCmdHomePage = 41012,
    kCmdSupportPage = 8736,
    kCmdCloseTab = 43395,
    kCmdCloseOthers = 43397,
};

// The "Switch Source to" items: one per language of the table.
void AppendLanguageItems(wxMenu* menu, const SourceTypeTable& table);

// The frame's standard editing commands (the editor toolbar's Undo, Redo, Cut, Copy, Paste and
// Select All) under the ids the editor view answers them by; every other command keeps its id.
int ViewCommandOf(int command);
// The commands the frame runs itself (RunCommand's own, besides the recent files).
std::span<const int> EditorFrameCommands();

class CMainFrame;
// The source and HTML viewers over the context's settings; their documents report to the frame
// that `frame` gives (null while there is none).
void RegisterEditorViewers(EditorContext& ctx, std::function<CMainFrame*()> frame);

class CMainFrame : public wxMDIParentFrame, public app::IChildFrameHost {
public:
    explicit CMainFrame(EditorContext& ctx);
    ~CMainFrame() override;

    // Shows the window for the start: the saved placement (else maximised), hidden in tray mode.
    void ShowForStart();
    // Opens a path handed over by a start (a shortcut is followed; nothing for a missing target).
    app::ViewerDocument* OpenRequestedFile(const std::string& path);
    // Opens or activates the file in the window of its type code (null when nothing opened).
    app::ViewerDocument* OpenFileInEditor(const std::filesystem::path& path, uint16_t code);
    // A second start: the window comes to the front (shown from the tray), then its file opens.
    void HandOver(const std::string& path);
    // New documents: plain text, or HTML from the skeleton with the caret under the comment.
    app::ViewerDocument* NewTextDocument();
    app::ViewerDocument* NewHtmlDocument(uint16_t code);
    // The end of the session (SIGTERM): settings written, nothing asked.
    void EndSession();

    // IChildFrameHost
    wxMDIParentFrame* HostFrame() override { return this; }
    plat::Profile& HostProfile() override;
    bool EditorStatusBarOn() const override { return true; }
    void SetEditorStatusBarOn(bool) override {}
    void ChildCreated(app::ViewerChildFrame* child) override;
    void ChildDestroyed(app::ViewerChildFrame* child) override;
    void ChildStatusChanged(app::ViewerChildFrame* child) override;
    // The child's texts in the frame's status bar (its indicator pane emptied when it has none).
    void ShowChildStatus(app::ViewerChildFrame* child);
    // An HTML window's page has loaded (a line for the journeys).
    wxString HoldBusyNotice(app::ViewerChildFrame*) override { return "page"; }
    void EndBusyNotice(const wxString& text) override;

    // The open windows, oldest first; the active one.
    const std::vector<app::ViewerChildFrame*>& Children() const { return children_; }
    app::ViewerChildFrame* ActiveChildFrame() const;
    // Applies the editor font to every open editor view.
    void ApplyEditorFont();
    // A path opened or saved goes first in the recent files (and their menu).
    void AddToRecentFiles(const std::string& path);
    // A document saved under a new name: its tab shows the name and the icon of its type.
    void DocumentRenamed(app::ViewerDocument& doc);
    // The editor view the frame's commands act on: in the active window the one with the focus,
    // else its first (null without an editor window).
    CEditViewWindow* TargetEditView() const;

protected:
    wxMDIClientWindow* OnCreateClient() override;
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;

private:
    void BuildMenus();
    void BuildToolBars();
    void RebuildRecentMenu();
    void UpdateTabStrip();
    app::ViewerChildFrame* FrameOf(const app::ViewerDocument* doc) const;
    app::ViewerChildFrame* FindOpenFrame(const std::filesystem::path& path) const;
    app::ViewerDocument* OpenNew(app::ViewerKind kind, const std::filesystem::path& path, uint16_t code);
    // Asks Save / Don't Save / Cancel for a modified document; false on Cancel or a failed save.
    bool OfferToSave(app::ViewerChildFrame* child);
    bool CloseChild(app::ViewerChildFrame* child);
    bool CloseAllChildren();
    // Activates the tab `step` places from the command's tab (see TabCommandTarget).
    void ActivateNeighbour(int step);
    // The tab a command acts on: the one whose context menu is open, else the active one.
    app::ViewerChildFrame* TabCommandTarget() const;

    void OnCommand(wxCommandEvent& e);
    void OnUpdateUI(wxUpdateUIEvent& e);
    void OnClose(wxCloseEvent& e);
    void OnIconize(wxIconizeEvent& e);
    void OnChildActivate(wxActivateEvent& e);
    // The tabs' menu (Close, Close Others, Next, Previous) for the tab that was right-clicked.
    void ShowTabMenu(app::ViewerChildFrame* target);
    bool RunCommand(int command);

    void SetTrayMode(bool on);
    void ShowMainWindow(bool show);
    void ShowPreferences();
    void ShowNewDialog();
    void OpenWithFileDialog();
    // The close sequence; false when the user kept the window open.
    bool CloseSequence(bool askDocuments);
    void SaveSettingsAndPlacement();

    EditorContext& ctx_;
    wxAuiManager mgr_;
    wxToolBar* mainBar_ = nullptr;
    wxToolBar* editBar_ = nullptr;
    wxToolBar* htmlBar_ = nullptr;
    wxMenu* recentMenu_ = nullptr;
    std::unique_ptr<app::CTrayIcon> tray_;
    std::unique_ptr<HtmlAuthoring> authoring_;
    std::vector<app::ViewerChildFrame*> children_;
    std::set<int> viewCommands_;  // commands of the editor views: off while no view answers them
    app::ViewerChildFrame* active_ = nullptr;
    app::ViewerChildFrame* lastActive_ = nullptr;     // Next goes back to it
    app::ViewerChildFrame* tabMenuTarget_ = nullptr;  // the tab whose context menu is open
    int untitled_ = 0;
    bool trayMode_ = false;
    bool reallyExit_ = false;
    bool windowShown_ = true;
    bool closing_ = false;
    bool maximizeEditing_ = false;
    bool tabsShown_ = true;
};

}  // namespace orv::textavo
