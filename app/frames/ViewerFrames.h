// The viewer child frames: each viewer opens in a tab of the main frame, in one of four frames.
//   CDockChildWnd  one view (preview, RTF, hex, image); ReplaceView swaps the view in place
//   CLangChildWnd  the source editor
//   CHtmlChildWnd  a split frame: the HTML source, and the rendered page (CMyView)
//   CResFrame      a split frame: resource tree and resource view
// Every frame counts itself in its host's book of children and keeps the texts of its status
// panes; child tabs have no status bar of their own here, so the host frame's bar shows the
// active child's panes. The host is any MDI parent frame that implements IChildFrameHost (the
// file manager's main frame, the editor program's frame).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <wx/bmpbndl.h>
#include <wx/mdi.h>
#include <wx/timer.h>

#include "app/core/SplitLayout.h"
#include "app/core/Viewers.h"

class wxSplitterWindow;
namespace plat {
class Profile;
}
namespace orv::preview {
class CMyView;
}
typedef struct _GtkWidget GtkWidget;

namespace orv::app {

class ViewerChildFrame;

inline constexpr int kCmdToggleEditorStatusBar = 43751;

// What a child frame needs of the frame that holds it.
class IChildFrameHost {
public:
    virtual ~IChildFrameHost() = default;
    virtual wxMDIParentFrame* HostFrame() = 0;
    // The profile the split frames keep their layout in.
    virtual plat::Profile& HostProfile() = 0;
    // "editor status": whether the editor status bar of a new viewer shows.
    virtual bool EditorStatusBarOn() const = 0;
    virtual void SetEditorStatusBarOn(bool on) = 0;
    // The child frames report their life and status texts.
    virtual void ChildCreated(ViewerChildFrame* child) = 0;
    virtual void ChildDestroyed(ViewerChildFrame* child) = 0;
    virtual void ChildStatusChanged(ViewerChildFrame* child) = 0;
    // "Opening <name>..." held until a window's late content has arrived (the HTML page).
    virtual wxString HoldBusyNotice(ViewerChildFrame* holder) {
        (void)holder;
        return {};
    }
    virtual void EndBusyNotice(const wxString& text) { (void)text; }
};

using ViewFactory = std::function<std::unique_ptr<ViewerView>(ViewerDocument& doc, void* parentWindow)>;

class ViewerChildFrame : public wxMDIChildFrame {
public:
    ViewerChildFrame(IChildFrameHost* parent, std::unique_ptr<ViewerDocument> doc, FrameKind kind, int statusPanes,
                     bool editorStatusBar);
    ~ViewerChildFrame() override;

    ViewerDocument& Document() { return *doc_; }
    FrameKind Kind() const { return kind_; }
    uint16_t FrameCode() const { return frameCode_; }
    void SetFrameCode(uint16_t code) { frameCode_ = code; }

    // Makes the frame's views; false when the viewer cannot show the document.
    virtual bool Build(const ViewerKindEntry& entry) = 0;
    ViewerView* FirstView() { return views_.empty() ? nullptr : views_.front().get(); }

    // Status panes: the texts the views set, the file's icon, and whether the bar shows.
    void SetViewerStatusText(int pane, const wxString& text);
    const std::vector<wxString>& StatusTexts() const { return statusTexts_; }
    void SetStatusIcon(const wxBitmapBundle& icon);
    const wxBitmapBundle& StatusIcon() const { return icon_; }
    bool HasEditorStatusBar() const { return editorBar_; }
    bool StatusBarShown() const { return statusShown_; }
    // Command 43751: shows or hides the bar; false for a frame without an editor bar.
    bool ToggleStatusBar();

    // The main frame is going: no more reports to it.
    void Detach() { main_ = nullptr; }

    // The context toolbar the frame asks for while active (-1: the one of its viewer kind).
    int contextKind = -1;

protected:
    // One view filling the frame; false when it cannot be made.
    bool BuildSingleView(const ViewFactory& make);

    IChildFrameHost* main_;
    std::unique_ptr<ViewerDocument> doc_;
    std::vector<std::unique_ptr<ViewerView>> views_;

private:
    void StatusChanged();

    FrameKind kind_;
    uint16_t frameCode_ = 0;
    std::vector<wxString> statusTexts_;
    wxBitmapBundle icon_;
    bool editorBar_;
    bool statusShown_ = true;
};

class CDockChildWnd : public ViewerChildFrame {
public:
    CDockChildWnd(IChildFrameHost* parent, std::unique_ptr<ViewerDocument> doc, bool statusShown);
    bool Build(const ViewerKindEntry& entry) override;
    // Puts a new view of the same document in place of the current one; false when the new
    // view cannot be made (the frame is then empty and should be closed).
    bool ReplaceView(const ViewFactory& factory);

protected:
    // Menu and update events reach the view first (the main frame's toolbars send them here).
    bool TryAfter(wxEvent& event) override;

private:
    bool routing_ = false;
};

class CLangChildWnd : public ViewerChildFrame {
public:
    CLangChildWnd(IChildFrameHost* parent, std::unique_ptr<ViewerDocument> doc, bool statusShown);
    bool Build(const ViewerKindEntry& entry) override;
};

// Two views of one document in a splitter: side by side (orientation 0) or stacked (1), one
// pane can be shown alone; the layout set of its kind follows every change.
class CSplitFrame : public ViewerChildFrame {
public:
    CSplitFrame(IChildFrameHost* parent, std::unique_ptr<ViewerDocument> doc, FrameKind kind, int statusPanes,
                bool editorBar, SplitLayoutSettings& set, SplitLayoutSet which);
    ~CSplitFrame() override;

    wxSplitterWindow* Splitter() { return splitter_; }
    wxWindow* GetFirstPane() const { return first_; }
    wxWindow* GetSecondPane() const { return second_; }
    int GetOrientation() const { return model_.Orientation(); }
    bool IsStacked() const;
    bool FirstHidden() const;
    bool SecondHidden() const;
    PaneSize GetRestoreSize();
    PaneSize GetOpeningSize();

    void ToggleOrientation();
    void FirstViewOnly();
    void SecondViewOnly();
    void ShowBothViews();

protected:
    // Puts the two pane windows (children of Splitter()) in place with the opening sizes.
    bool CreatePanes(wxWindow* first, wxWindow* second);

private:
    PaneSize ClientSize() const;
    PaneSize FirstPaneSize() const;
    bool BothVisible() const { return !FirstHidden() && !SecondHidden(); }
    void Split(int orientation, PaneSize first);
    void UpdatePaneSizes(bool force);

    plat::Profile& profile_;
    SplitLayoutSettings& set_;
    SplitLayoutSet which_;
    SplitLayoutModel model_;
    wxSplitterWindow* splitter_ = nullptr;
    wxWindow* first_ = nullptr;
    wxWindow* second_ = nullptr;
    bool layoutPending_ = false;
};

class CHtmlChildWnd : public CSplitFrame {
public:
    CHtmlChildWnd(IChildFrameHost* parent, std::unique_ptr<ViewerDocument> doc, bool statusShown,
                  SplitLayoutSettings& set);
    ~CHtmlChildWnd() override;
    bool Build(const ViewerKindEntry& entry) override;
    preview::CMyView* HtmlView() { return html_; }
    // Print File (57607, 57608) and Print File Preview (57609) with the focus in the page print
    // or preview the page as the engine lays it out, Copy (43909) copies the page's selection and
    // Cut and Paste (43911, 43910, disabled there) do nothing; false when the focus is elsewhere
    // (the source pane answers) or for other commands.
    bool RunPageCommand(int command);
    // Whether the page is the window's active pane: it holds the keyboard focus, or held it last
    // while the focus is on a bar's button or in another top window (not in a list or tree).
    bool PageIsActive();

protected:
    bool TryBefore(wxEvent& event) override;

private:
    static bool IsPageCommand(int command);
    void OnPageWatch();
    void WatchPaneFocus();
    void PaneFocused(GtkWidget* focus);

    preview::CMyView* html_ = nullptr;
    bool pageActive_ = false;
    GtkWidget* focusWindow_ = nullptr;
    unsigned long focusWatch_ = 0;
    // The open's busy notice stays until the page has loaded.
    wxString busyNotice_;
    wxTimer pageWatch_;
    wxLongLong watchStarted_ = 0;
    bool pageWasBusy_ = false;
};

// Whether the keyboard focus, as the top window's own focus widget names it, lies in the window
// (the web engine's page takes the focus without the toolkit's focus tracking hearing of it).
bool HoldsToolkitFocus(wxWindow* window);

// Whether the toolkit is handling a key press made outside any open menu: the key of a menu item
// runs it, rather than a click or a key that chooses in an open menu.
bool ToolkitHandlesKeyPress();

class CResFrame : public CSplitFrame {
public:
    CResFrame(IChildFrameHost* parent, std::unique_ptr<ViewerDocument> doc, SplitLayoutSettings& set);
    bool Build(const ViewerKindEntry& entry) override;

protected:
    // A command that the focused view, the frame and the application leave alone is offered
    // to the frame's other views.
    bool TryAfter(wxEvent& event) override;

private:
    bool routing_ = false;
};

}  // namespace orv::app
