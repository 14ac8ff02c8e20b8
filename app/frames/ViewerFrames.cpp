#include "app/frames/ViewerFrames.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/aui/auibar.h>
#include <wx/time.h>
#include <wx/sizer.h>
#include <wx/splitter.h>

#include <gtk/gtk.h>

#include "app/core/CommandIds.h"
#include "preview/gui/HtmlView.h"
#include "common/ResourceText.h"
#include "common/gui/ShownText.h"
#include "platform/profile/Profile.h"
#include "common/gui/ToolkitText.h"

namespace orv::app {
namespace {

constexpr int kDockPanes = 3;    // two texts and the file's icon
constexpr int kEditorPanes = 8;  // text, position, overwrite, read-only, auto, CAP, NUM, SCRL
constexpr int kResPanes = 4;     // text, CAP, NUM, SCRL

// The page's own commands in the HTML window (Print File, its form without a dialog, Print File
// Preview, the bar's Copy and Cut).
constexpr int kPagePrint = 57607;
constexpr int kPagePrintDirect = 57608;
constexpr int kPagePrintPreview = 57609;
constexpr int kPageCopy = 43909;
constexpr int kPageCut = 43911;
constexpr int kPagePaste = 43910;

wxString TitleOf(const ViewerDocument& doc) {
    const std::filesystem::path& p = doc.displayPath.empty() ? doc.path : doc.displayPath;
    return gui::ShownFileName(p);
}

wxWindow* AddView(std::vector<std::unique_ptr<ViewerView>>& views, const ViewFactory& make, ViewerDocument& doc,
                  wxWindow* parent) {
    if (!make) return nullptr;
    std::unique_ptr<ViewerView> v = make(doc, parent);
    if (!v || !v->Window()) return nullptr;
    auto* w = static_cast<wxWindow*>(v->Window());
    views.push_back(std::move(v));
    return w;
}

// A new tab starts at the size of the tab area, not the toolkit's 20 x 20: its views, their
// split and their scroll bars are laid out at a usable size from the first layout on.
wxSize TabAreaSize(IChildFrameHost* parent) {
    wxWindow* area = parent ? parent->HostFrame()->GetClientWindow() : nullptr;
    const wxSize size = area ? area->GetClientSize() : wxSize();
    return wxSize(std::max(size.x, 320), std::max(size.y, 240));
}

void FillWithOne(wxWindow* frame, wxWindow* child) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(child, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Layout();
}

}  // namespace

// ---- common ----

ViewerChildFrame::ViewerChildFrame(IChildFrameHost* parent, std::unique_ptr<ViewerDocument> doc, FrameKind kind,
                                   int statusPanes, bool editorBar)
    : wxMDIChildFrame(parent->HostFrame(), wxID_ANY, TitleOf(*doc), wxDefaultPosition, TabAreaSize(parent)),
      main_(parent),
      doc_(std::move(doc)),
      kind_(kind),
      statusTexts_(static_cast<size_t>(statusPanes)),
      editorBar_(editorBar) {
    // "editor status" off hides the editor bar of every viewer opened afterwards; the resource
    // viewer's plain bar always shows.
    statusShown_ = !editorBar_ || parent->EditorStatusBarOn();
    parent->ChildCreated(this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ToggleStatusBar(); }, kCmdToggleEditorStatusBar);
}

ViewerChildFrame::~ViewerChildFrame() {
    if (main_) main_->ChildDestroyed(this);
}

void ViewerChildFrame::StatusChanged() {
    if (main_) main_->ChildStatusChanged(this);
}

void ViewerChildFrame::SetViewerStatusText(int pane, const wxString& text) {
    if (pane < 0 || static_cast<size_t>(pane) >= statusTexts_.size()) return;
    statusTexts_[static_cast<size_t>(pane)] = text;
    StatusChanged();
}

void ViewerChildFrame::SetStatusIcon(const wxBitmapBundle& icon) {
    icon_ = icon;
    StatusChanged();
}

bool ViewerChildFrame::ToggleStatusBar() {
    if (!editorBar_) return false;
    statusShown_ = !statusShown_;
    if (main_) main_->SetEditorStatusBarOn(statusShown_);
    StatusChanged();
    return true;
}

bool ViewerChildFrame::BuildSingleView(const ViewFactory& make) {
    wxWindow* w = AddView(views_, make, *doc_, this);
    if (!w) return false;
    FillWithOne(this, w);
    return true;
}

// ---- one view ----

CDockChildWnd::CDockChildWnd(IChildFrameHost* parent, std::unique_ptr<ViewerDocument> doc, bool statusShown)
    : ViewerChildFrame(parent, std::move(doc), FrameKind::Dock, kDockPanes, statusShown) {}

bool CDockChildWnd::Build(const ViewerKindEntry& entry) { return BuildSingleView(entry.makeView); }

bool CDockChildWnd::ReplaceView(const ViewFactory& factory) {
    // The document stays; only the view window goes.
    SetSizer(nullptr);
    for (auto& v : views_)
        if (auto* w = static_cast<wxWindow*>(v->Window())) w->Destroy();
    views_.clear();
    return BuildSingleView(factory);
}

bool CDockChildWnd::TryAfter(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    if ((type == wxEVT_MENU || type == wxEVT_UPDATE_UI) && !routing_) {
        routing_ = true;  // offered to the view alone: it does not travel up to this frame again
        const wxWindow* focus = wxWindow::FindFocus();
        bool handled = false;
        for (auto& v : views_) {
            auto* w = static_cast<wxWindow*>(v->Window());
            if (!w || w == focus || (focus && w->IsDescendant(const_cast<wxWindow*>(focus)))) continue;
            if ((handled = w->GetEventHandler()->ProcessEventLocally(event))) break;
        }
        routing_ = false;
        if (handled) return true;
    }
    return ViewerChildFrame::TryAfter(event);
}

CLangChildWnd::CLangChildWnd(IChildFrameHost* parent, std::unique_ptr<ViewerDocument> doc, bool statusShown)
    : ViewerChildFrame(parent, std::move(doc), FrameKind::Lang, kEditorPanes, statusShown) {}

// The source editor's view fills the frame; the editor brings its own split when it needs one.
bool CLangChildWnd::Build(const ViewerKindEntry& entry) { return BuildSingleView(entry.makeView); }

// ---- split frame ----

CSplitFrame::CSplitFrame(IChildFrameHost* parent, std::unique_ptr<ViewerDocument> doc, FrameKind kind, int statusPanes,
                         bool editorBar, SplitLayoutSettings& set, SplitLayoutSet which)
    : ViewerChildFrame(parent, std::move(doc), kind, statusPanes, editorBar),
      profile_(parent->HostProfile()),
      set_(set),
      which_(which),
      model_(set, {set.restoreCx, set.restoreCy}) {
    splitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3DSASH);
    splitter_->SetMinimumPaneSize(0);
    FillWithOne(this, splitter_);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ToggleOrientation(); }, kCmdToggleOrientation);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { FirstViewOnly(); }, kCmdFirstViewOnly);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SecondViewOnly(); }, kCmdSecondViewOnly);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowBothViews(); }, kCmdShowBothViews);
    wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, '0', kCmdToggleOrientation},
                                 {wxACCEL_CTRL, '1', kCmdFirstViewOnly},
                                 {wxACCEL_CTRL, '2', kCmdSecondViewOnly},
                                 {wxACCEL_CTRL, '3', kCmdShowBothViews}};
    SetAcceleratorTable(wxAcceleratorTable(4, keys));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& e) {
            if (!first_) return e.Enable(false);
            const SplitCommandState st = SplitCommandStates(FirstHidden(), SecondHidden());
            switch (e.GetId()) {
            case kCmdToggleOrientation:
                e.Enable(true);
                e.SetText(orv::gui::ToolkitText(LoadResourceText(IsStacked() ? 32775 : 32776)));
                break;
            case kCmdFirstViewOnly: e.Enable(st.firstOnly); break;
            case kCmdSecondViewOnly: e.Enable(st.secondOnly); break;
            default: e.Enable(st.showBoth); break;
            }
        },
        kCmdShowBothViews, kCmdToggleOrientation);
    // Every size change of the panes is recorded while both show.
    splitter_->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, [this](wxSplitterEvent& e) {
        e.Skip();
        CallAfter([this] { UpdatePaneSizes(false); });
    });
}

CSplitFrame::~CSplitFrame() {
    // The next frame of this kind starts from the layout this one leaves.
    plat::Profile& p = profile_;
    const std::string section = LoadResourceText(111);
    const PaneSize restore = GetRestoreSize();
    const int orientation = GetOrientation();
    const PaneSize opening = GetOpeningSize();
    WriteSplitLayout(p, section, which_, restore, orientation, opening);
}

bool CSplitFrame::CreatePanes(wxWindow* first, wxWindow* second) {
    if (!first || !second) return false;
    first_ = first;
    second_ = second;
    const int o = model_.Orientation();
    const PaneSize opening = model_.Remembered(o);
    const bool deferred = opening.IsZero();
    Split(o, model_.PaneSizes(o, ClientSize()).first);
    model_.Created();
    if (deferred) {
        // The default opening size (a third of the width, half the height) is taken from the
        // client area the frame gets once it is laid out in its tab, not the one it is born with.
        splitter_->Bind(wxEVT_SIZE, [this, o](wxSizeEvent& e) {
            e.Skip();
            if (layoutPending_ && e.GetSize().x > 50 && e.GetSize().y > 50 && splitter_->IsSplit()) {
                layoutPending_ = false;
                const PaneSize client{e.GetSize().x, e.GetSize().y};
                const PaneSize first{client.cx / 3, client.cy / 2};
                splitter_->SetSashPosition(o == kStacked ? first.cy : first.cx);
            }
        });
        layoutPending_ = true;
    }
    return true;
}

PaneSize CSplitFrame::ClientSize() const {
    wxSize s = splitter_->GetClientSize();
    if (s.x <= 0 || s.y <= 0) s = GetClientSize();
    return {s.x, s.y};
}

bool CSplitFrame::IsStacked() const { return splitter_->GetSplitMode() == wxSPLIT_HORIZONTAL; }

bool CSplitFrame::FirstHidden() const { return !splitter_->IsSplit() && splitter_->GetWindow1() == second_; }
bool CSplitFrame::SecondHidden() const { return !splitter_->IsSplit() && splitter_->GetWindow1() == first_; }

PaneSize CSplitFrame::FirstPaneSize() const {
    const PaneSize client = ClientSize();
    const bool stacked = IsStacked();
    if (SecondHidden()) return client;
    if (FirstHidden()) return stacked ? PaneSize{client.cx, 0} : PaneSize{0, client.cy};
    const int sash = splitter_->GetSashPosition();
    return stacked ? PaneSize{client.cx, sash} : PaneSize{sash, client.cy};
}

void CSplitFrame::Split(int orientation, PaneSize first) {
    if (splitter_->IsSplit()) splitter_->Unsplit();
    first_->Show();
    second_->Show();
    if (orientation == kStacked)
        splitter_->SplitHorizontally(first_, second_, first.cy);
    else
        splitter_->SplitVertically(first_, second_, first.cx);
}

void CSplitFrame::UpdatePaneSizes(bool force) {
    model_.UpdatePaneSizes(force, IsStacked(), FirstPaneSize(), BothVisible());
}

PaneSize CSplitFrame::GetRestoreSize() { return model_.RestoreSize(IsStacked(), FirstPaneSize(), BothVisible()); }
PaneSize CSplitFrame::GetOpeningSize() { return model_.OpeningSize(IsStacked(), FirstPaneSize(), BothVisible()); }

void CSplitFrame::ToggleOrientation() {
    if (!first_) return;
    UpdatePaneSizes(false);
    const int next = IsStacked() ? kSideBySide : kStacked;
    Split(next, model_.PaneSizes(next, ClientSize()).first);
    model_.SetOrientation(next);
    UpdatePaneSizes(false);
}

void CSplitFrame::FirstViewOnly() {
    if (!first_) return;
    UpdatePaneSizes(false);
    if (!splitter_->IsSplit()) Split(model_.Orientation(), model_.PaneSizes(model_.Orientation(), ClientSize()).first);
    splitter_->Unsplit(second_);
}

void CSplitFrame::SecondViewOnly() {
    if (!first_) return;
    UpdatePaneSizes(false);
    if (!splitter_->IsSplit()) Split(model_.Orientation(), model_.PaneSizes(model_.Orientation(), ClientSize()).first);
    splitter_->Unsplit(first_);
}

void CSplitFrame::ShowBothViews() {
    if (!first_ || BothVisible()) return;
    const int o = IsStacked() ? kStacked : kSideBySide;
    Split(o, model_.PaneSizes(o, ClientSize()).first);
}

// ---- the two split frames ----

CHtmlChildWnd::CHtmlChildWnd(IChildFrameHost* parent, std::unique_ptr<ViewerDocument> doc, bool statusShown,
                             SplitLayoutSettings& set)
    : CSplitFrame(parent, std::move(doc), FrameKind::Html, kEditorPanes, statusShown, set, SplitLayoutSet::Html) {}

CHtmlChildWnd::~CHtmlChildWnd() {
    pageWatch_.Stop();
    if (focusWindow_) {
        g_signal_handler_disconnect(focusWindow_, focusWatch_);
        g_object_unref(focusWindow_);
    }
    if (main_) main_->EndBusyNotice(busyNotice_);
}

bool CHtmlChildWnd::Build(const ViewerKindEntry& entry) {
    wxWindow* source = AddView(views_, entry.makeView, *doc_, Splitter());
    if (!source) return false;
    html_ = new preview::CMyView(*doc_, Splitter());
    if (!CreatePanes(source, html_)) return false;
    WatchPaneFocus();
    // The page loads after the window shows: "Opening <name>…" stays on the status bar until
    // the page is there.
    if (html_->HasPage() && main_) {
        busyNotice_ = main_->HoldBusyNotice(this);
        pageWatch_.SetOwner(this);
        Bind(
            wxEVT_TIMER, [this](wxTimerEvent&) { OnPageWatch(); }, pageWatch_.GetId());
        watchStarted_ = wxGetLocalTimeMillis();
        pageWatch_.Start(150);
    }
    return true;
}

// The menus' and bars' commands, and their states, reach the active child first; the page takes
// those that are its own before the source pane's handlers are asked.
bool CHtmlChildWnd::TryBefore(wxEvent& event) {
    const int command = ProgramCommandIds().CommandOf(event.GetId());
    if (event.GetEventType() == wxEVT_MENU && RunPageCommand(command)) return true;
    if (event.GetEventType() == wxEVT_UPDATE_UI && IsPageCommand(command) && PageIsActive()) {
        // The page has nothing to cut and takes no paste.
        static_cast<wxUpdateUIEvent&>(event).Enable(command != kPageCut && command != kPagePaste);
        return true;
    }
    return CSplitFrame::TryBefore(event);
}

bool CHtmlChildWnd::IsPageCommand(int command) {
    return command == kPagePrint || command == kPagePrintDirect || command == kPagePrintPreview ||
           command == kPageCopy || command == kPageCut || command == kPagePaste;
}

namespace {

bool IsWithin(GtkWidget* w, GtkWidget* ancestor) {
    return w && ancestor && (w == ancestor || gtk_widget_is_ancestor(w, ancestor));
}

}  // namespace

// The web engine's view takes the keyboard focus without the toolkit's own focus tracking hearing
// of it (that still names the window focused before): the top window's focus widget tells where
// the focus is, and each change of it which pane of this window the user was in last.
void CHtmlChildWnd::WatchPaneFocus() {
    wxWindow* top = wxGetTopLevelParent(this);
    auto* window = top ? static_cast<GtkWidget*>(top->GetHandle()) : nullptr;
    if (!window || !GTK_IS_WINDOW(window)) return;
    // Held until this window goes, so that the watch can be ended whichever goes first.
    focusWindow_ = GTK_WIDGET(g_object_ref(window));
    focusWatch_ = g_signal_connect(window, "set-focus", G_CALLBACK(+[](GtkWindow*, GtkWidget* w, gpointer self) {
                                       static_cast<CHtmlChildWnd*>(self)->PaneFocused(w);
                                   }),
                                   this);
}

void CHtmlChildWnd::PaneFocused(GtkWidget* focus) {
    if (!html_ || !focus) return;
    if (IsWithin(focus, static_cast<GtkWidget*>(html_->GetHandle())))
        pageActive_ = true;
    else if (IsWithin(focus, static_cast<GtkWidget*>(GetHandle())))
        pageActive_ = false;
    // A bar, a menu or a pane of the main frame: this window's pane stays the one used last.
}

bool HoldsToolkitFocus(wxWindow* window) {
    auto* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
    GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
    return top && GTK_IS_WINDOW(top) && IsWithin(gtk_window_get_focus(GTK_WINDOW(top)), widget);
}

bool ToolkitHandlesKeyPress() {
    GdkEvent* event = gtk_get_current_event();
    if (!event) return false;
    bool key = event->type == GDK_KEY_PRESS;
    // Keys in an open menu reach its popup window, which holds the keyboard while it shows.
    for (GtkWidget* w = key ? gtk_get_event_widget(event) : nullptr; w; w = gtk_widget_get_parent(w))
        if (GTK_IS_MENU_SHELL(w) ||
            (GTK_IS_WINDOW(w) && gtk_window_get_window_type(GTK_WINDOW(w)) == GTK_WINDOW_POPUP)) {
            key = false;
            break;
        }
    gdk_event_free(event);
    return key;
}

bool CHtmlChildWnd::PageIsActive() {
    if (!html_) return false;
    if (HoldsToolkitFocus(html_)) return true;
    if (HoldsToolkitFocus(this)) return false;
    // The focus is outside this window. On a bar's button (a click there may take it), the pane
    // the user was in last: the bar's Print acts on the view that was active when it was
    // clicked. In another pane of the main frame (a list), neither pane.
    wxWindow* focus = wxWindow::FindFocus();
    const bool onBar = !focus || focus == this || IsDescendant(focus) || dynamic_cast<wxAuiToolBar*>(focus) ||
                       wxGetTopLevelParent(focus) != wxGetTopLevelParent(this);
    return pageActive_ && onBar;
}

bool CHtmlChildWnd::RunPageCommand(int command) {
    if (!IsPageCommand(command) || !PageIsActive()) return false;
    switch (command) {
    case kPagePrint:
    case kPagePrintDirect: return html_->Print();
    case kPagePrintPreview: return html_->PrintPreview();
    case kPageCopy: return html_->CopySelection();
    case kPageCut:
    case kPagePaste: return true;  // disabled in the page: never the source pane's
    default: return false;
    }
}

void CHtmlChildWnd::OnPageWatch() {
    // The engine may report the load a moment after it was asked for; a page that never reports
    // one, or never ends it, lets the notice go after a while all the same.
    const wxLongLong waited = wxGetLocalTimeMillis() - watchStarted_;
    const bool busy = html_ && html_->IsBusy();
    pageWasBusy_ = pageWasBusy_ || busy;
    if (busy ? waited < 60000 : (!pageWasBusy_ && waited < 3000)) return;
    pageWatch_.Stop();
    if (main_) main_->EndBusyNotice(busyNotice_);
    busyNotice_.clear();
}

CResFrame::CResFrame(IChildFrameHost* parent, std::unique_ptr<ViewerDocument> doc, SplitLayoutSettings& set)
    : CSplitFrame(parent, std::move(doc), FrameKind::Res, kResPanes, false, set, SplitLayoutSet::Resource) {
    SetFrameCode(504);
}

bool CResFrame::TryAfter(wxEvent& event) {
    if (event.GetEventType() == wxEVT_MENU && !routing_) {
        routing_ = true;  // offered to the view alone: it does not travel up to this frame again
        const wxWindow* focus = wxWindow::FindFocus();
        bool handled = false;
        for (auto& v : views_) {
            auto* w = static_cast<wxWindow*>(v->Window());
            if (!w || w == focus || w->IsDescendant(const_cast<wxWindow*>(focus))) continue;
            if ((handled = w->GetEventHandler()->ProcessEventLocally(event))) break;
        }
        routing_ = false;
        if (handled) return true;
    }
    return CSplitFrame::TryAfter(event);
}

bool CResFrame::Build(const ViewerKindEntry& entry) {
    wxWindow* tree = AddView(views_, entry.makeView, *doc_, Splitter());
    wxWindow* view = AddView(views_, entry.makeView, *doc_, Splitter());
    return CreatePanes(tree, view);
}

}  // namespace orv::app
