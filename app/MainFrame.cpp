#include "app/MainFrame.h"

#include <dlfcn.h>

#include <wx/artprov.h>
#include <wx/aui/auibar.h>
#include <wx/utils.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/textentry.h>
#include <wx/time.h>

#include "app/AppIcon.h"
#include "app/ChevronReBar.h"
#include "app/CustomToolBar.h"
#include "app/core/MainMenu.h"
#include "app/core/ShortcutTarget.h"
#include "batch/files/gui/BatchFileDialogs.h"
#include "app/AppTexts.h"
#include "app/FolderTreePane.h"
#include "ui/IconStatusBar.h"
#include "app/PlaceholderViewer.h"
#include "app/StubPanes.h"
#include "app/frames/TabArea.h"
#include "app/frames/TrayIcon.h"
#include "preview/gui/HtmlView.h"
#include "app/core/AppContext.h"
#include "app/core/CommandIds.h"
#include "app/core/DockLayout.h"
#include "archives/ArchiveListing.h"
#include "archives/gui/ZipListView.h"
#include "common/FileTypeCodes.h"
#include "common/Notifier.h"
#include "common/Process.h"
#include "common/UserFolders.h"
#include "common/ResourceText.h"
#include "common/gui/PrintPreviewHome.h"
#include "common/gui/ShownText.h"
#include "archives/ZipRun.h"
#include "filelist/ListCommands.h"
#include "filelist/MarkedFiles.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/ListPane.h"
#include "output/gui/BurnWizard.h"
#include "batch/gui/ImageManagerDlg.h"
#include "output/gui/PhotoPrintDialog.h"
#include "platform/fs/AtomicWrite.h"
#include "platform/paths/XdgDirs.h"
#include "photo/gui/PictureTools.h"
#include "photo/gui/ImageOptionsDlgs.h"
#include "platform/profile/Profile.h"
#include "common/gui/ToolkitText.h"

namespace orv::app {
namespace {

// The toolkit under the widget set; its few calls used here are looked up rather than linked,
// as its development files are not needed for anything else.
template <typename F>
F ToolkitCall(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

constexpr int kCmdImageUndo = 10857;
constexpr int kCmdImageRedo = 9000;
constexpr int kSaveDocument = 57603;  // a document window's Save

constexpr const char kDockBarsSection[] = "DockBars";
constexpr const char kDockBarsKey[] = "Layout";
constexpr unsigned kDefaultSectionId = 111;

std::string DefaultSection() { return LoadResourceText(kDefaultSectionId); }

const std::set<std::string, std::less<>>& DockPaneNames() {
    static const std::set<std::string, std::less<>> names(std::begin(kDockPaneNames), std::end(kDockPaneNames));
    return names;
}

// The work areas of the connected displays.
std::vector<Rect> DisplayAreas() {
    std::vector<Rect> displays;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        wxRect r = wxDisplay(i).GetClientArea();
        displays.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
    }
    return displays;
}

Rect ToRect(const wxRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

// A bar button's image: the desktop icon theme's icon of that name, else a generic one.
wxBitmapBundle ToolImage(int command) {
    const wxSize size(16, 16);
    if (const ToolLook* look = ToolLookOf(command)) {
        wxBitmapBundle b = wxArtProvider::GetBitmapBundle(orv::gui::ToolkitText(look->iconName), wxART_TOOLBAR, size);
        if (b.IsOk()) return b;
    }
    return wxArtProvider::GetBitmapBundle(wxART_EXECUTABLE_FILE, wxART_TOOLBAR, size);
}

wxString ToolTip(int command) {
    const ToolLook* look = ToolLookOf(command);
    return look ? Text(look->tipId) : wxString();
}

}  // namespace

wxMDIClientWindow* CMainFrame::OnCreateClient() { return new CTabArea; }

std::filesystem::path LayoutFilePath() { return plat::ProgramConfigFolder() / "mylayout.out"; }

CMainFrame::CMainFrame(AppContext& ctx) : ctx_(ctx), sink_(this), router_(*this) {
    // Made in two steps, so that the tab area is this frame's own (OnCreateClient).
    Create(nullptr, wxID_ANY, Text(ids::kTitle), wxDefaultPosition, wxSize(1100, 760));
    SetIcon(ProgramIconAsIcon(32));
    ctx_.state.hMainWnd = this;
    photo::SetPictureToolHolder(&pictureTools_);
    SetMinSize(wxSize(kMinFrameWidth, kMinFrameHeight));
    mgr_.SetManagedWindow(this);
    // Venetian-blind hints show where a dragged pane will dock on every X server (the transparent
    // hint needs a compositing manager, without one nothing shows and panes are hard to dock).
    mgr_.SetFlags((mgr_.GetFlags() & ~wxAUI_MGR_TRANSPARENT_HINT) | wxAUI_MGR_VENETIAN_BLINDS_HINT);
    // A dock may take half the frame (the manager's default is 30 %): list 1 is the main working area.
    mgr_.SetDockSizeConstraint(0.5, 0.5);

    // Settings read at creation.
    plat::Profile& p = ctx_.profile;
    const std::string def = DefaultSection();
    toolsBar_ = p.GetInt(def, "toolsbar", 0);
    ctx_.frame.showListBar = p.GetInt(def, "listbar", 1);
    previewBar_ = p.GetInt(def, "previewbar", 1);
    showButtons_ = p.GetInt(def, "buttons", 1);
    ctx_.frame.ftpStatusWindow = p.GetInt("FTP", "Status", 1);
    ctx_.frame.editorStatusBar = p.GetInt(def, "editor status", 1);
    ctx_.frame.textLabelMode = NormalizeLabelMode(p.GetInt("APP", "Text Label Toolbar", 0));
    ctx_.frame.noPreview = p.GetInt(def, "no preview", 1);
    noZipPreview_ = p.GetInt(def, "no zip preview", 1);
    ftpTransferMode_ = p.GetInt("FTP", "Trans Mode", 0);
    navButtons_ = LoadButtonSet(p, NavigationToolBarDescriptor(), kNavButtonsSection, kNavButtonsKey);
    rebar_ = std::make_unique<CChevronReBar>(mgr_, wxAUI_DOCK_TOP, 0);
    ctx_.frame.ruler = 0;
    ctx_.frame.foregroundColor = 0;
    htmlLayout_ = ReadSplitLayout(p, def, SplitLayoutSet::Html);
    resLayout_ = ReadSplitLayout(p, def, SplitLayoutSet::Resource);

    // Notification-area icon: on when the program was started with the switch and the desktop
    // has a notification area; otherwise the start only minimises.
    startedInTray_ = ctx_.frame.trayStart;
    if (ctx_.frame.trayStart && CTrayIcon::Available()) {
        trayIcon_ =
            std::make_unique<CTrayIcon>([this](int command) { return UiId(command); }, wxBitmapBundle(ProgramIcon(32)));
        trayIcon_->SetNotificationWnd(this);
        trayIconOn_ = true;
        trayIcon_->SetIcon(kTrayIconId);
    }

    CreateStatusBar(2);
    int widths[2] = {-1, -1};  // each pane half of the width
    GetStatusBar()->SetStatusWidths(2, widths);
    // Until the start is over (the first idle pass), a changed status text is drawn with the
    // window's first paint: each text drawn at once (the list's totals, a notice) would paint the
    // whole window again before it is first shown complete.
    if (auto* bar = dynamic_cast<ui::CIconStatusBar*>(GetStatusBar())) {
        bar->SetPaintDeferred(true);
        startupPaintDeferred_ = true;
    }
    Bind(wxEVT_IDLE, &CMainFrame::OnFirstIdle, this);
    SetStatusText(Text(ids::kReady), 0);
    SetStatusText(Text(ids::kStatusPane2), 1);

    // The menus' pictures are looked up once the window is up (the first idle pass): the theme's
    // icons are files to read and scale, and no menu can open before then.
    SetMenuBar(BuildTemplateMenu(7, true));
    CreateNavigationBand();
    CreatePanes();
    // The docking manager takes the tabs of the viewers as its centre pane ("mdiclient") itself.
    mgr_.Update();
    defaultPerspective_ = orv::gui::TextFromToolkit(mgr_.SavePerspective());

    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_ICONIZE, &CMainFrame::OnIconize, this);
    Bind(EVT_OV_MESSAGE, &CMainFrame::OnMessage, this);
    Bind(wxEVT_MENU, &CMainFrame::OnCommand, this);
    Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnCharHook, this);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& e) {
            // Reached only when the active child did not answer: no split window is active.
            e.Enable(false);
        },
        kCmdShowBothViews, kCmdToggleOrientation);
    // Every command of the frame shows the state one snapshot of the frame gives it, whichever
    // way a pane or bar was shown or closed.
    for (int command : FrameUpdateCommands()) Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this, UiId(command));
    // The list panes' commands the frame does not answer itself: the focused pane's table does.
    for (int command : PaneRoutedCommands())
        if (std::find(FrameUpdateCommands().begin(), FrameUpdateCommands().end(), command) ==
            FrameUpdateCommands().end())
            Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this, UiId(command));
    // The media bar's buttons (Play, Stop, Pause, Sound) are enabled by the active viewer's view;
    // without one that answers they are off.
    for (int command : {40999, 41076, 41077, 43400})
        Bind(
            wxEVT_UPDATE_UI,
            [this](wxUpdateUIEvent& e) {
                if (ViewerChildFrame* v = ActiveViewer())
                    if (ViewerView* view = v->FirstView())
                        if (auto* w = static_cast<wxWindow*>(view->Window());
                            w && w->GetEventHandler()->ProcessEventLocally(e))
                            return;
                e.Enable(false);
            },
            UiId(command));
    // The picture menus are the picture window's: off while the active viewer does not run them.
    for (int command : PictureMenuCommands())
        Bind(
            wxEVT_UPDATE_UI,
            [this](wxUpdateUIEvent& e) {
                if (!OfferToActiveViewer(e)) e.Enable(false);
            },
            UiId(command));
    // The media bar's position slider belongs to the sound or video the active viewer plays.
    for (auto type : {wxEVT_SCROLL_CHANGED, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM})
        Bind(
            type,
            [this](wxScrollEvent& e) {
                if (ViewerChildFrame* v = ActiveViewer())
                    if (ViewerView* view = v->FirstView())
                        if (auto* w = static_cast<wxWindow*>(view->Window());
                            w && w->GetEventHandler()->ProcessEventLocally(e))
                            return;
                e.Skip();
            },
            UiId(kMediaSliderId));
    Bind(wxEVT_MENU_OPEN, &CMainFrame::OnMenuOpen, this);
    Bind(wxEVT_MENU_CLOSE, &CMainFrame::OnMenuClose, this);
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
        if (e.GetActive()) stopFlashing_ = true;
        e.Skip();
    });
    SetUpAccelerators();
    SharedMarkedFiles().Load(GetTagIniPath());  // marked rows stay marked from one run to the next
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& e) {
            ViewerChildFrame* v = ActiveViewer();
            e.Enable(v && v->Document().Kind() == ViewerKind::Image);
        },
        UiId(kCmdImageRedo));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& e) {
            ViewerChildFrame* v = ActiveViewer();
            e.Enable(v && v->Document().Kind() == ViewerKind::Image);
        },
        UiId(kCmdImageUndo));
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        TrackNormalRect();
        e.Skip();
    });
    Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
        // Shortly after the start the window manager may still put the window where it likes:
        // the saved position is asked for once more then.
        if (placementUntil_ != 0) {
            if (wxGetLocalTimeMillis() > placementUntil_ || IsMaximized()) {
                placementUntil_ = 0;
            } else if (GetPosition() != placementWanted_.GetPosition()) {
                placementUntil_ = 0;
                CallAfter([this, want = placementWanted_] {
                    if (!IsMaximized() && !IsIconized()) SetSize(want);
                });
            }
        }
        TrackNormalRect();
        e.Skip();
    });
}

int CMainFrame::UiId(int command) {
    return ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); });
}

int CMainFrame::CommandOf(int uiId) const { return ProgramCommandIds().CommandOf(uiId); }

CMainFrame::~CMainFrame() {
    // The child frames outlive this object's members by a moment: they must not report back.
    for (const void* f : children_.InOrder())
        const_cast<ViewerChildFrame*>(static_cast<const ViewerChildFrame*>(f))->Detach();
    mgr_.UnInit();
    // Picture windows still closing fall back to a holder of their own, without a tool.
    pictureTools_.FreeActiveTool();
    photo::SetPictureToolHolder(nullptr);
    ctx_.state.hMainWnd = nullptr;
}

wxMenu* CMainFrame::MakeFrameEditMenu() {
    auto* edit = new wxMenu;
    edit->Append(UiId(kCmdImageUndo), Text(ids::kMenuUndo));
    edit->Append(UiId(kCmdImageRedo), Text(ids::kMenuRedo));
    return edit;
}

wxMenuBar* CMainFrame::BuildTemplateMenu(int index, bool iconsLater) {
    if (!IsTemplateMenuIndex(index)) return nullptr;
    auto* bar = new wxMenuBar;
    const std::span<const MenuEntry> menu = FrameMenu();
    for (size_t at = 0; at < menu.size();) {
        const MenuEntry& e = menu[at];
        if (e.kind != MenuKind::Popup) {
            ++at;
            continue;
        }
        const wxString title = Text(MenuTextId(e));
        // The frame's Edit menu: the commands the active viewer takes (the viewer kinds with an
        // Edit menu of their own put theirs in its place).
        if (e.textId == kEditPopupText) {
            delete BuildMenuPopup(at, false);
            bar->Append(MakeFrameEditMenu(), title);
            continue;
        }
        if (iconsLater) menuIconsPending_.emplace_back(nullptr, at);
        wxMenu* popup = BuildMenuPopup(at, !iconsLater);
        if (iconsLater) menuIconsPending_.back().first = popup;
        bar->Append(popup, title);
    }
    return bar;
}

void CMainFrame::AddPendingMenuIcons() {
    std::vector<std::pair<wxMenu*, size_t>> pending;
    pending.swap(menuIconsPending_);
    wxMenuBar* bar = GetMenuBar();
    if (!bar) return;
    for (auto [popup, at] : pending) {
        // Only a menu still on the frame's bar (a viewer may have put its own in its place).
        bool onBar = false;
        for (size_t i = 0; i < bar->GetMenuCount() && !onBar; ++i) onBar = bar->GetMenu(i) == popup;
        if (onBar) AddMenuIcons(popup, at);
    }
}

void CMainFrame::AddMenuIcons(wxMenu* popup, size_t& at) {
    // The entries as BuildMenuPopup made the items, one item each; an item that is not the
    // entry's command any more (the menu changed since) keeps its look.
    const std::span<const MenuEntry> menu = FrameMenu();
    size_t pos = 0;
    ++at;  // past the popup's own entry
    while (at < menu.size()) {
        const MenuEntry& e = menu[at];
        wxMenuItem* item = pos < popup->GetMenuItemCount() ? popup->FindItemByPosition(pos) : nullptr;
        switch (e.kind) {
        case MenuKind::EndPopup: ++at; return;
        case MenuKind::Separator: ++at; break;
        case MenuKind::Popup:
            if (item && item->GetSubMenu())
                AddMenuIcons(item->GetSubMenu(), at);
            else
                SkipMenuPopup(at);
            break;
        default:
            if (item && e.iconName && item->GetKind() == wxITEM_NORMAL && item->GetId() == UiId(e.command) &&
                !item->GetBitmapBundle().IsOk()) {
                wxBitmapBundle icon =
                    wxArtProvider::GetBitmapBundle(orv::gui::ToolkitText(e.iconName), wxART_MENU, wxSize(16, 16));
                if (icon.IsOk()) {
                    // The toolkit makes an item with a picture as a kind of its own: it is put
                    // in again, in the same place.
                    popup->Remove(item);
                    item->SetBitmap(icon);
                    popup->Insert(pos, item);
                }
            }
            ++at;
        }
        ++pos;
    }
}

void CMainFrame::SkipMenuPopup(size_t& at) {
    const std::span<const MenuEntry> menu = FrameMenu();
    for (++at; at < menu.size();) {
        if (menu[at].kind == MenuKind::EndPopup) {
            ++at;
            return;
        }
        if (menu[at].kind == MenuKind::Popup)
            SkipMenuPopup(at);
        else
            ++at;
    }
}

wxMenu* CMainFrame::BuildMenuPopup(size_t& at, bool withIcons) {
    const std::span<const MenuEntry> menu = FrameMenu();
    auto* popup = new wxMenu;
    ++at;  // past the popup's own entry
    while (at < menu.size()) {
        const MenuEntry& e = menu[at];
        switch (e.kind) {
        case MenuKind::EndPopup: ++at; return popup;
        case MenuKind::Separator:
            popup->AppendSeparator();
            ++at;
            break;
        case MenuKind::Popup: {
            const wxString title = Text(MenuTextId(e));
            popup->AppendSubMenu(BuildMenuPopup(at, withIcons), title);
            break;
        }
        default: {
            const MenuText t = SplitMenuText(LoadResourceText(MenuTextId(e)));
            wxString label = orv::gui::ToolkitText(t.label);
            if (!t.key.empty()) label += "\t" + orv::gui::ToolkitText(t.key);
            const wxItemKind kind = e.kind == MenuKind::Check   ? wxITEM_CHECK
                                    : e.kind == MenuKind::Radio ? wxITEM_RADIO
                                                                : wxITEM_NORMAL;
            auto* item = new wxMenuItem(popup, UiId(e.command), label, orv::gui::ToolkitText(t.prompt), kind);
            if (withIcons && e.iconName && kind == wxITEM_NORMAL) {
                wxBitmapBundle icon =
                    wxArtProvider::GetBitmapBundle(orv::gui::ToolkitText(e.iconName), wxART_MENU, wxSize(16, 16));
                if (icon.IsOk()) item->SetBitmap(icon);
            }
            popup->Append(item);
            ++at;
        }
        }
    }
    return popup;
}

void CMainFrame::CreateNavigationBand() {
    const int mode = NormalizeLabelMode(ctx_.frame.textLabelMode);
    CCustomToolBar::Hooks hooks;
    hooks.uiId = [this](int command) { return UiId(command); };
    hooks.text = [](unsigned id) { return LoadResourceText(id); };
    hooks.floating = [this] { return navBar_ && mgr_.GetPane(navBar_).IsOk() && mgr_.GetPane(navBar_).IsFloating(); };
    hooks.changed = [this](const ButtonSet& set) {
        // The user's button set is kept at once; the band takes its new width.
        navButtons_ = set;
        SaveButtonSet(ctx_.profile, NavigationToolBarDescriptor(), set, kNavButtonsSection, kNavButtonsKey);
        if (navBar_ && mgr_.GetPane(navBar_).IsOk()) {
            mgr_.GetPane(navBar_).BestSize(navBar_->GetBestSize());
            mgr_.Update();
        }
    };
    navBar_ = new CCustomToolBar(this, wxID_ANY, NavigationToolBarDescriptor(), mode, navButtons_, std::move(hooks));
    if (!rebar_->AddChevronBar(navBar_, 0, wxString(), kBandNoGripper, kPaneNavBar)) {
        // Without its band the frame goes on without the navigation toolbar.
        navBar_->Destroy();
        navBar_ = nullptr;
        return;
    }
    // The band asks for at least its ideal width; when the frame is narrower the overflow
    // button offers the buttons that do not fit.
    int shown = 0;
    for (const ButtonSetItem& b : navButtons_) shown += b.shown ? 1 : 0;
    wxSize best = navBar_->GetBestSize();
    best.x = std::max(best.x, IdealBandWidth(shown, mode)) +
             navBar_->GetArtProvider()->GetElementSize(wxAUI_TBART_OVERFLOW_SIZE);
    mgr_.GetPane(navBar_).BestSize(best).Show(showButtons_ != 0);
}

void CMainFrame::RebuildNavigationBand() {
    // The band and its toolbar are made again with the current label mode, in the same place.
    wxAuiPaneInfo old;
    if (navBar_) {
        old = mgr_.GetPane(navBar_);
        rebar_->RemoveBand(0);
        navBar_->Destroy();
        navBar_ = nullptr;
    }
    CreateNavigationBand();
    if (navBar_ && old.IsOk()) {
        wxAuiPaneInfo& info = mgr_.GetPane(navBar_);
        info.Direction(old.dock_direction).Layer(old.dock_layer).Row(old.dock_row).Position(old.dock_pos);
        if (old.IsFloating()) info.Float().FloatingPosition(old.floating_pos);
    }
    mgr_.Update();
    RefreshActiveView();
}

// While a name is edited in place the keys belong to the edit box, not to the frame's table.
void CMainFrame::OnLabelEditActive(bool active) {
    ctx_.frame.inPlaceRenameActive = active;
    if (active)
        SetAcceleratorTable(wxNullAcceleratorTable);
    else
        SetUpAccelerators();
}

std::pair<wxWindow*, IListPane*> CMainFrame::MakeListPane(wxWindow* parent, int n) {
    if (ctx_.panes.list) {
        auto inst = ctx_.panes.list(parent, n);
        if (inst.window && inst.pane) return std::make_pair(static_cast<wxWindow*>(inst.window), inst.pane);
    }
    // A file opened from the list goes the way of a file chosen in the Open dialog.
    auto* pane = new CListPane(parent, n, ctx_.profile, [this](const std::string& path, const std::string& display) {
        ctx_.state.scratchPath = path;
        ctx_.state.currentPath = display;
        OpenCurrentFile(false, false);
    });
    pane->closeFileWindow = [this](const std::string& path) { return CloseFileWindow(path, false); };
    pane->openFileAs = [this](const std::string& path, uint32_t code) { OpenFileInViewer(path, path, 0, code); };
    // The rows' mail commands go through the desktop's mail hand-over, looked for each time.
    pane->List().mailFiles = [this](const std::vector<std::string>& paths) {
        return MailFiles({paths.begin(), paths.end()});
    };
    pane->List().mailAvailable = [] { return archives::MailAvailable(); };
    // A picture turned from the rows: its open viewer stays and shows the turned picture.
    pane->List().saveFileWindow = [this](const std::string& path) { return OfferToSaveFileWindow(path); };
    pane->List().onFileChanged = [this](const std::string& path) { ReloadFileWindow(path); };
    pane->List().askPhotoSize = [this] { return photo::AskPhotoMailSize(this); };
    CFileListView::RegisterTool(
        listcmd::kZip,
        [this](wxWindow* over, const std::vector<std::string>& paths) {
            return OpenZipDialogFor({paths.begin(), paths.end()}, over);
        },
        [this] { return zipDialog_ != nullptr; });
    // Unzip and Print Files of the rows: the same dialogs the frame's menus open, one of each
    // at a time.
    CFileListView::RegisterTool(
        listcmd::kUnzip,
        [this](wxWindow* over, const std::vector<std::string>& paths) {
            return OpenUnzipDialogFor({paths.begin(), paths.end()}, over);
        },
        [this] { return unzipDialog_ != nullptr; });
    CFileListView::RegisterTool(
        listcmd::kPrintFiles,
        [this](wxWindow*, const std::vector<std::string>& paths) {
            auto files = std::make_unique<FileDropList>();
            for (const std::string& p : paths) files->Add(p);
            return RunPrintSheet(std::move(files), 0);
        },
        [this] { return PrintSheetOpen(); });
    // Organize asks the list for each row's record when it runs.
    CFileListView::RegisterTool(listcmd::kOrganize, [this](wxWindow* over, const std::vector<std::string>&) {
        if (auto* list = dynamic_cast<CFileListView*>(over)) OrganizeListRows(*list);
        return true;
    });
    // The row menu's Tools: the same tools the frame's Tools menu opens, over the rows.
    CFileListView::RegisterTool(listcmd::kBurn, [this](wxWindow* over, const std::vector<std::string>& paths) {
        return output::gui::RunBurnWizard(over, ctx_.profile, {paths.begin(), paths.end()});
    });
    CFileListView::RegisterTool(listcmd::kPhotoPrint, [this](wxWindow* over, const std::vector<std::string>& paths) {
        return output::gui::OpenPhotoPrintDialog(over, {paths.begin(), paths.end()}, ctx_.state, ctx_.profile);
    });
    using BatchTool = void (*)(wxWindow*, const std::vector<std::string>&);
    for (const auto& [command, tool] :
         {std::pair<int, BatchTool>{listcmd::kRenameFiles, batch::gui::RunRenameFilesDialog},
          {listcmd::kChangeProperties, batch::gui::RunChangeFilePropsDialog}})
        CFileListView::RegisterTool(command, [tool](wxWindow* over, const std::vector<std::string>& paths) {
            tool(over, paths);
            return true;
        });
    // The Image Manager's six operations over the rows; one Image Manager at a time, so all six
    // are off while one is open.
    for (const auto& [command, operation] : {std::pair<int, int>{listcmd::kImageSound, ::batch::kOpSound},
                                             {listcmd::kImageFormat, ::batch::kOpChangeFormat},
                                             {listcmd::kImageRotate, ::batch::kOpRotate},
                                             {listcmd::kImageResize, ::batch::kOpResize},
                                             {listcmd::kImageFix, ::batch::kOpFix},
                                             {listcmd::kPhotoExport, ::batch::kOpExport}})
        CFileListView::RegisterTool(
            command,
            [this, op = operation](wxWindow* over, const std::vector<std::string>& paths) {
                return ::batch::gui::OpenImageManager(over, paths, op, ctx_.profile);
            },
            [] { return ::batch::gui::TheImageManager() != nullptr; });
    pane->lastStatusText = &ctx_.frame.lastStatusText;
    // An active viewer with its own status panes keeps the bar.
    pane->frameStatusTaken = [this] {
        ViewerChildFrame* v = ActiveViewer();
        return (v && v->StatusBarShown()) || NoticeShowing();
    };
    // The lock wants both lists on show.
    pane->bothListsShown = [this] { return IsPaneShown(kPaneList1) && IsPaneShown(kPaneList2); };
    // At most one pane is locked: locking one unlocks the other.
    pane->onLocked = [this, pane] {
        for (IListPane* other : {list1_, list2_})
            if (other && other != pane && other->IsLocked()) other->LockList();
    };
    // The pane asks for the tree pane's search form or folder tree; one already shown stays.
    pane->frameCommand = [this](int command) {
        const int mode = command == cmd::kSearch ? 1 : command == cmd::kFolders ? 0 : -1;
        if (mode < 0 || !tree_ || (IsPaneShown(kPaneTree) && tree_->Mode() == mode)) return;
        TreeModeCommand(mode);
    };
    pane->onLabelEdit = [this](bool active) { OnLabelEditActive(active); };
    pane->onBarBoxFocus = [this](bool focused) {
        if (focused)
            SetAcceleratorTable(wxNullAcceleratorTable);
        else if (!ctx_.frame.inPlaceRenameActive)
            SetUpAccelerators();
    };
    // Wherever the list goes (an address, Back, Up, a folder row), the folder tree follows
    // while it is on show (the search form and the server page keep the keys).
    pane->List().onFolderShown = [this, n](const std::string& path) {
        if (!tree_ || tree_->Mode() != 0 || !IsPaneShown(kPaneTree)) return;
        if (IFolderTree* t = tree_->FolderTree()) t->FollowListFolder(n - 1, path);
    };
    return std::make_pair(static_cast<wxWindow*>(pane), static_cast<IListPane*>(pane));
}

IListPane* CMainFrame::EnsureList2() {
    if (list2_ || !list2Window_ || IsBeingDeleted()) return list2_;
    wxWindow* window = nullptr;
    std::tie(window, list2_) = MakeListPane(list2Window_, 2);
    if (window) {
        list2Window_->GetSizer()->Add(window, 1, wxEXPAND);
        // Made hidden, then shown with its pane.
        window->Hide();
        window->Show(list2Window_->IsShown());
    }
    list2Window_->Layout();
    return list2_;
}

void CMainFrame::CreatePanes() {
    auto makeTree = [this] {
        if (ctx_.panes.tree) {
            auto inst = ctx_.panes.tree(this);
            if (inst.window && inst.pane) return std::make_pair(static_cast<wxWindow*>(inst.window), inst.pane);
        }
        FolderTreeWiring wiring;
        wiring.isListShown = [this](int n) { return IsPaneShown(n == 2 ? kPaneList2 : kPaneList1); };
        wiring.listPane = [this](int n) { return n == 2 ? EnsureList2() : list1_; };
        wiring.setTitle = [this](const std::string& title) {
            mgr_.GetPane(kPaneTree).Caption(gui::ShownText(title));
            mgr_.Update();
        };
        wiring.showListPane = [this](int n) { ShowPane(n == 2 ? kPaneList2 : kPaneList1, true); };
        wiring.keysInForm = [this](bool inForm) {
            if (inForm)
                SetAcceleratorTable(wxNullAcceleratorTable);
            else if (!ctx_.frame.inPlaceRenameActive)
                SetUpAccelerators();
        };
        wiring.labelEdit = [this](bool active) { OnLabelEditActive(active); };
        wiring.openDownloaded = [this](const std::string& path, uint16_t typeCode) {
            auto request = std::make_unique<OpenFileRequest>();
            request->localPath = request->displayPath = path;
            request->openMode = kOpenFtpDownload;
            request->typeCode = typeCode;
            sink_.Post(WM_OV_OPEN_FILE, 0, 0, std::move(request));
        };
        wiring.openZipDialog = [this](const std::vector<std::string>& paths, wxWindow* over) {
            return OpenZipDialogFor({paths.begin(), paths.end()}, over);
        };
        wiring.zipDialogOpen = [this] { return zipDialog_ != nullptr; };
        wiring.defaults = &ctx_.defaults;
        wiring.shared = &ctx_.state;
        return MakeFolderTreePane(this, ctx_.profile, std::move(wiring));
    };
    std::tie(treeWindow_, tree_) = makeTree();
    std::tie(list1Window_, list1_) = MakeListPane(this, 1);
    // List 2 starts hidden in most layouts: its pane holds an empty panel, and the list is made
    // in it when the pane is first shown, when something asks for it, or once the window is up
    // (the first idle pass), so that the first frame does not wait for it.
    auto* holder = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    holder->SetSizer(new wxBoxSizer(wxVERTICAL));
    holder->Hide();
    holder->Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        e.Skip();
        if (e.IsShown() && !list2OnHold_) EnsureList2();
        // The list is shown and hidden with its pane, as if it were the pane's window itself
        // (it shows the home folder when it is first shown).
        if (auto* list = dynamic_cast<wxWindow*>(list2_)) list->Show(e.IsShown());
    });
    list2Window_ = holder;
    // Until the folder tree lands, its stand-in hands the folders it is told to select to list 1,
    // as the tree's selection does (a start path or a second start's folder shows there).
    if (auto* stub = dynamic_cast<StubTreePane*>(treeWindow_)) {
        stub->Stub().onSelect = [this](const std::string& path) {
            std::error_code ec;
            if (std::filesystem::is_directory(path, ec))
                if (auto* pane = dynamic_cast<CListPane*>(list1_)) pane->ShowFolder(path);
        };
    }
    // Docked on the left side by side: the tree at the edge, list 1 beside it as the main working
    // area, list 2 (when shown) beside that; the viewer tabs take the rest of the frame.
    auto pane = [](const char* name, unsigned caption, int row, int width) {
        return wxAuiPaneInfo()
            .Name(name)
            .Caption(Text(caption))
            .Left()
            .Layer(0)
            .Row(row)
            .Position(0)
            .BestSize(width, 400)
            .MinSize(120, 80)
            .FloatingSize(std::max(width, 360), 480)
            .CloseButton(true)
            .MaximizeButton(false);
    };
    mgr_.AddPane(treeWindow_, pane(kPaneTree, ids::kTreeCaption, 0, 240));
    mgr_.AddPane(list1Window_, pane(kPaneList1, ids::kList1Caption, 1, 560));
    mgr_.AddPane(list2Window_, pane(kPaneList2, ids::kList2Caption, 2, 400).Hide());
}

bool CMainFrame::IsPaneShown(const char* name) {
    wxAuiPaneInfo& info = mgr_.GetPane(name);
    return info.IsOk() && info.IsShown();
}

void CMainFrame::ShowPane(const char* name, bool show) {
    wxAuiPaneInfo& info = mgr_.GetPane(name);
    if (!info.IsOk()) return;
    info.Show(show);
    mgr_.Update();
}

bool CMainFrame::IsListPaneVisible(int number) const {
    auto& mgr = const_cast<wxAuiManager&>(mgr_);
    wxAuiPaneInfo& info = mgr.GetPane(number == 1 ? kPaneList1 : kPaneList2);
    return info.IsOk() && info.IsShown();
}

bool CMainFrame::FtpStatusWindowOn() const { return ctx_.frame.ftpStatusWindow != 0; }

void CMainFrame::SetStatusPaneText(int pane, const std::string& text) {
    if (GetStatusBar() && pane >= 0 && pane < 2) {
        wxMDIParentFrame::SetStatusText(orv::gui::ToolkitText(text), pane);
        GetStatusBar()->Update();
    }
}

AppSharedState& CMainFrame::SharedState() { return ctx_.state; }

void CMainFrame::OpenFileInViewer(const std::string& path, const std::string& display, uint16_t mode, uint32_t code) {
    OpenInViewer(path, display, mode, code, false);
}

DispatcherSettings CMainFrame::CurrentDispatcherSettings() const {
    const GeneralOptions& o = ctx_.options;
    DispatcherSettings s;
    s.viewLimit = o.viewLimit != 0;
    s.sizeLimit = o.previewSizeLimit > 0 ? static_cast<uint64_t>(o.previewSizeLimit) : 0;
    s.skipType = o.skipType != 0;
    s.skipList = o.skipFile;
    s.editorLimit = o.editorLimit != 0;
    s.numberOfView = o.numberOfView;
    return s;
}

ViewerDocument* CMainFrame::OpenInViewer(const std::filesystem::path& path, const std::filesystem::path& display,
                                         uint16_t mode, uint32_t code, bool forceHex) {
    // The open may take seconds (the first HTML window loads the web engine): the status bar
    // says what is being opened at once, painted before the work starts.
    wxString busy = Text(ids::kOpeningFile);
    busy.Replace("%s", gui::ShownFileName(display.empty() ? path : display));
    EndStartupPaintDeferral();
    if (wxStatusBar* bar = GetStatusBar()) {
        if (busyNotice_.empty()) busyRestore_ = bar->GetStatusText(0);
        busyNotice_ = busy;
        busyHeld_ = false;
        LayOutNow();
        bar->SetStatusText(busy, 0);
    }
    Dispatcher d(*this, ctx_.state, CurrentDispatcherSettings());
    ViewerDocument* doc = d.OpenFileInViewer(path, display, mode, code, forceHex);
    if (!busyHeld_) EndBusyNotice(busy);
    return doc;
}

wxString CMainFrame::HoldBusyNotice(ViewerChildFrame* holder) {
    busyHeld_ = !busyNotice_.empty();
    busyHolder_ = busyHeld_ ? holder : nullptr;
    return busyNotice_;
}

void CMainFrame::EndBusyNotice(const wxString& text) {
    if (text.empty() || busyNotice_ != text) return;
    busyNotice_.clear();
    busyHeld_ = false;
    busyHolder_ = nullptr;
    wxStatusBar* bar = GetStatusBar();
    // Whatever the open put on the bar since (a reason, a notice) stays.
    if (!bar || bar->GetStatusText(0) != text) return;
    // Drawn with the next paint: a window the open just made may not have its size yet.
    auto* icons = dynamic_cast<ui::CIconStatusBar*>(bar);
    if (icons) icons->SetPaintDeferred(true);
    if (ViewerChildFrame* v = ActiveViewer(); v && v->StatusBarShown())
        ShowChildStatus(v);
    else
        bar->SetStatusText(busyRestore_, 0);
    if (icons) icons->SetPaintDeferred(false);
}

ViewerDocument* CMainFrame::OpenCurrentFile(bool keepType, bool force) {
    // A shortcut opens its target; only the file name's extension makes a file a shortcut.
    const OpenPlan plan = PlanOpenCurrentFile(ctx_.state.scratchPath, ctx_.state.currentPath, {});
    if (plan.result != OpenPlan::Open) {
        wxString text = Text(39979);
        text.Replace("%s", gui::ShownText(plan.file.native()));
        SetStatusText(text, 0);
        return nullptr;
    }
    ctx_.state.currentPath = plan.display;
    ctx_.state.scratchPath = plan.display;
    if (!keepType) UpdateCurrentFileType(plan.file, ctx_.state);
    return OpenInViewer(plan.file, ctx_.state.scratchPath, plan.mode, ctx_.state.currentTypeCode, force);
}

void CMainFrame::OpenCurrentFile() { OpenCurrentFile(false, false); }

bool CMainFrame::CloseFileWindow(const std::filesystem::path& path, bool force) {
    Dispatcher d(*this, ctx_.state, CurrentDispatcherSettings());
    const bool ok = d.CloseFileWindow(path, force, &ctx_.frame.stepFilePath);
    if (ctx_.frame.stepFilePath.empty()) ctx_.frame.stepListPane = nullptr;
    return ok;
}

bool CMainFrame::OfferToSave(ViewerDocument& doc) {
    if (!doc.IsModified()) return true;
    const std::string name = (doc.displayPath.empty() ? doc.path : doc.displayPath).string();
    const std::string question = "Save changes to " + name + "?";
    SaveAnswer a = askSave ? askSave(question) : SaveAnswer::Cancel;
    if (!askSave) {
        int r = wxMessageBox(orv::gui::ShownText(question), Text(ids::kProduct), wxYES_NO | wxCANCEL | wxICON_QUESTION,
                             this);
        a = r == wxYES ? SaveAnswer::Yes : r == wxNO ? SaveAnswer::No : SaveAnswer::Cancel;
    }
    if (a == SaveAnswer::Cancel) return false;
    return a == SaveAnswer::No || doc.Save();
}

bool CMainFrame::OfferToSaveFileWindow(const std::filesystem::path& path) {
    const std::optional<OpenWindowInfo> open = FindOpenDocument(path);
    return !open || !open->doc || OfferToSave(*open->doc);
}

void CMainFrame::ReloadFileWindow(const std::filesystem::path& path) {
    const std::optional<OpenWindowInfo> open = FindOpenDocument(path);
    if (open && open->doc) Reload(*open->doc);
}

bool CMainFrame::CloseFirstListedWindow() {
    const void* oldest = children_.Oldest();
    if (!oldest) return true;
    auto* child = const_cast<ViewerChildFrame*>(static_cast<const ViewerChildFrame*>(oldest));
    ViewerDocument& doc = child->Document();
    if (!OfferToSave(doc)) return false;
    // The user sees why a window went away: the open-window limit of the general options.
    wxString status = Text(ids::kClosedForWindowLimit);
    status.Replace("%s", gui::ShownFileName(doc.displayPath.empty() ? doc.path : doc.displayPath));
    status.Replace("%d", wxString::Format("%d", ctx_.options.numberOfView == 0 ? 1 : int(ctx_.options.numberOfView)));
    DestroyFrame(doc);
    // Kept over the status texts of the window that takes its place for a few seconds.
    ShowNotice(status);
    return true;
}

void CMainFrame::ShowNotice(const wxString& text) {
    pendingNotice_ = text;
    noticeUntil_ = wxGetLocalTimeMillis() + 6000;
    noticeHoldsList_ = true;
    SetStatusText(text, 0);
}

bool CMainFrame::NoticeShowing() const {
    return noticeHoldsList_ && !pendingNotice_.empty() && wxGetLocalTimeMillis() < noticeUntil_;
}

void CMainFrame::SelectStartFolder(IFolderTree& tree) {
    std::string& start = ctx_.frame.startPath;
    if (!lastFolderTaken_ && start.empty()) {
        const StartFolderChoice c = ChooseStartFolder(ctx_.profile);
        if (!c.folder.empty()) start = c.folder;
        if (!c.missing.empty()) {
            wxString text = Text(ids::kLastFolderGone);
            text.Replace("%s", gui::ShownText(c.missing), false);
            text.Replace("%s", gui::ShownText(c.folder), false);
            ShowNotice(text);
        }
    }
    lastFolderTaken_ = true;
    tree.SelectStartFolder(start);
}

void CMainFrame::SaveLastFolder() {
    // A list showing search results, an FTP folder or a place without a path keeps the last
    // folder that had one.
    auto* pane = dynamic_cast<CListPane*>(list1_);
    if (!pane || pane->State().PaneMode() != kPaneFolder) return;
    const std::string& folder = pane->State().CurrentFolder();
    if (!folder.empty() && folder[0] == '/') ctx_.profile.WriteString(kLastFolderSection, kLastFolderKey, folder);
}

void CMainFrame::ShowOpenNotice(const std::string& text) {
    // Kept over the status texts of a viewer that opens with it for a few seconds.
    pendingNotice_ = gui::ShownText(text);
    noticeUntil_ = wxGetLocalTimeMillis() + 8000;
    // An open's notice stays over a viewer's texts, but the list's next status (a folder shown
    // after it) replaces it.
    noticeHoldsList_ = false;
    SetStatusText(pendingNotice_, 0);
    // The click that asked for the file may still have its selection count to show (a double
    // click's first click): the notice is shown again after it.
    CallAfter([this, notice = pendingNotice_] {
        if (pendingNotice_ == notice && wxGetLocalTimeMillis() < noticeUntil_) SetStatusText(notice, 0);
    });
}

SaveAnswer CMainFrame::AskSaveBeforeClose(const std::filesystem::path& path) {
    std::string question = LoadResourceText(48416);
    if (auto at = question.find("%s"); at != std::string::npos) question.replace(at, 2, path.string());
    if (askSave) return askSave(question);
    int r =
        wxMessageBox(orv::gui::ShownText(question), Text(ids::kProduct), wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
    return r == wxYES ? SaveAnswer::Yes : r == wxNO ? SaveAnswer::No : SaveAnswer::Cancel;
}

// ---- the viewer windows ----

void CMainFrame::ChildCreated(ViewerChildFrame* child) { children_.Created(child); }

void CMainFrame::ChildDestroyed(ViewerChildFrame* child) {
    children_.Destroyed(child);
    // A window that held the busy notice and goes before its content came lets it go.
    if (busyHeld_ && busyHolder_ == child) EndBusyNotice(busyNotice_);
    if (children_.Count() == 0) ShowChildStatus(nullptr);
}

void CMainFrame::ChildStatusChanged(ViewerChildFrame* child) {
    if (child == ActiveViewer()) ShowChildStatus(child);
}

ViewerChildFrame* CMainFrame::ActiveViewer() {
    auto* child = dynamic_cast<ViewerChildFrame*>(GetActiveChild());
    if (!child) return nullptr;
    // Only frames still in the book count (one being destroyed is already out of it).
    for (const void* f : children_.InOrder())
        if (f == child) return child;
    return nullptr;
}

ViewerChildFrame* CMainFrame::FrameOf(const ViewerDocument* doc) const {
    for (const void* f : children_.InOrder()) {
        auto* child = const_cast<ViewerChildFrame*>(static_cast<const ViewerChildFrame*>(f));
        if (&child->Document() == doc) return child;
    }
    return nullptr;
}

wxStatusBar* CMainFrame::OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) {
    (void)style;
    (void)name;
    auto* bar = new ui::CIconStatusBar(this, id);
    bar->SetFieldsCount(number);
    return bar;
}

void CMainFrame::ShowChildStatus(ViewerChildFrame* child) {
    auto* bar = dynamic_cast<ui::CIconStatusBar*>(GetStatusBar());
    if (!bar) return;
    ShowChildStatusTexts(child, bar);
    if (!pendingNotice_.empty()) {
        if (wxGetLocalTimeMillis() < noticeUntil_)
            bar->SetStatusText(pendingNotice_, 0);
        else
            pendingNotice_.clear();
    }
    if (busyHeld_ && !busyNotice_.empty()) bar->SetStatusText(busyNotice_, 0);
}

void CMainFrame::ShowChildStatusTexts(ViewerChildFrame* child, ui::CIconStatusBar* bar) {
    // Child tabs have no bar of their own: the main frame's bar shows the active viewer's panes
    // while its bar is on, and the frame's own two panes otherwise.
    if (child && child->StatusBarShown()) {
        const auto& texts = child->StatusTexts();
        const int n = static_cast<int>(texts.size());
        if (bar->GetFieldsCount() != n) {
            std::vector<int> widths(static_cast<size_t>(n), -1);
            bar->SetFieldsCount(n, widths.data());
        }
        for (int i = 0; i < n; ++i) bar->SetStatusText(texts[static_cast<size_t>(i)], i);
        bar->SetIcon(child->StatusIcon());
        return;
    }
    bar->SetIcon(wxBitmapBundle());
    if (bar->GetFieldsCount() != 2) {
        int widths[2] = {-1, -1};
        bar->SetFieldsCount(2, widths);
    }
    bar->SetStatusText(Text(ids::kReady), 0);
    bar->SetStatusText(Text(ids::kStatusPane2), 1);
}

plat::Profile& CMainFrame::HostProfile() { return ctx_.profile; }
bool CMainFrame::EditorStatusBarOn() const { return ctx_.frame.editorStatusBar != 0; }
void CMainFrame::SetEditorStatusBarOn(bool on) { ctx_.frame.editorStatusBar = on ? 1 : 0; }

std::optional<OpenWindowInfo> CMainFrame::FindOpenDocument(const std::filesystem::path& path) {
    // The same file under another spelling (relative, through a link) is the same document; names
    // differing in case are different files on this system.
    // With no window open there is nothing to resolve (a drop of thousands of files asks per file).
    if (children_.InOrder().empty()) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path want = std::filesystem::weakly_canonical(path, ec);
    for (const void* f : children_.InOrder()) {
        auto* child = const_cast<ViewerChildFrame*>(static_cast<const ViewerChildFrame*>(f));
        ViewerDocument& doc = child->Document();
        std::error_code ec2;
        const std::filesystem::path have = std::filesystem::weakly_canonical(doc.path, ec2);
        if ((ec || ec2) ? doc.path == path : have == want)
            return OpenWindowInfo{&doc, child->Kind(), child->FrameCode(), doc.IsModified()};
    }
    return std::nullopt;
}

ViewerDocument* CMainFrame::ShowNewFrame(ViewerKind kind, std::unique_ptr<ViewerDocument> doc, uint16_t frameCode,
                                         const ViewFactory& view, int contextKind) {
    const ViewerKindEntry& entry = ctx_.viewers[kind];
    const bool statusOn = true;
    ViewerChildFrame* child = nullptr;
    switch (entry.frame) {
    case FrameKind::Dock: child = new CDockChildWnd(this, std::move(doc), statusOn); break;
    case FrameKind::Lang: child = new CLangChildWnd(this, std::move(doc), statusOn); break;
    case FrameKind::Html: child = new CHtmlChildWnd(this, std::move(doc), statusOn, htmlLayout_); break;
    case FrameKind::Res: child = new CResFrame(this, std::move(doc), resLayout_); break;
    }
    if (entry.frame != FrameKind::Res) child->SetFrameCode(frameCode);
    bool built = false;
    // The views are made at once (a web engine may load for seconds): the pointer says so.
    wxBusyCursor busyCursor;
    if (view) {
        auto* dock = dynamic_cast<CDockChildWnd*>(child);
        built = dock && dock->ReplaceView(view);
    } else {
        built = child->Build(entry);
    }
    if (!built) {
        // No empty window is left behind: the caller falls back to another viewer.
        ChildDestroyed(child);
        child->Detach();
        child->Destroy();
        return nullptr;
    }
    // Until the source editor lands, the HTML window shows the page alone.
    if (auto* html = dynamic_cast<CHtmlChildWnd*>(child);
        html && wxWindow::FindWindowByName(kPlaceholderWindowName, html))
        html->SecondViewOnly();
    // A view may have asked for its bar while it was made (a sound or video: the media bar).
    if (contextKind >= 0) child->contextKind = contextKind;
    child->Bind(wxEVT_ACTIVATE, &CMainFrame::OnChildActivate, this);
    child->Show();
    child->Activate();
    ChildBecameActive(child);
    return &child->Document();
}

ViewerDocument* CMainFrame::OpenNew(ViewerKind kind, const OpenArgs& args) {
    auto doc = ctx_.viewers[kind].makeDocument();
    if (!doc) return nullptr;
    doc->openMode = args.mode;
    doc->typeCode = static_cast<uint16_t>(args.code & 0xFFFF);
    doc->displayPath = args.displayPath.empty() ? args.path : args.displayPath;
    doc->secondPath = args.secondPath;
    lastOpenCancelled_ = false;
    if (!doc->Open(args.path)) {
        lastOpenCancelled_ = doc->openCancelled;
        return nullptr;
    }
    return ShowNewFrame(kind, std::move(doc), static_cast<uint16_t>(args.code & 0xFFFF), {});
}

bool CMainFrame::OpenInViewerKind(ViewerKind kind, const std::string& path, const std::string& display, uint16_t mode,
                                  uint32_t code) {
    OpenArgs args;
    args.path = path;
    args.displayPath = display.empty() ? path : display;
    args.mode = mode;
    args.code = code;
    return OpenNew(kind, args) != nullptr;
}

bool CMainFrame::Reopen(ViewerDocument& doc, const OpenArgs& args) {
    doc.typeCode = static_cast<uint16_t>(args.code & 0xFFFF);
    doc.openMode = args.mode;
    doc.displayPath = args.displayPath.empty() ? args.path : args.displayPath;
    doc.secondPath = args.secondPath;
    doc.openCancelled = false;
    lastOpenCancelled_ = false;
    if (!doc.Reopen(args.path)) {
        lastOpenCancelled_ = doc.openCancelled;
        return false;
    }
    if (ViewerChildFrame* f = FrameOf(&doc)) {
        f->SetFrameCode(doc.typeCode);
        f->SetTitle(gui::ShownFileName(doc.displayPath));
    }
    return true;
}

bool CMainFrame::Reload(ViewerDocument& doc) { return doc.Reload(); }
void CMainFrame::SetSyntax(ViewerDocument& doc, int syntax) { doc.SetSyntax(syntax); }

void CMainFrame::SetFrameCode(ViewerDocument& doc, uint16_t code) {
    if (ViewerChildFrame* f = FrameOf(&doc)) f->SetFrameCode(code);
}

void CMainFrame::Activate(ViewerDocument& doc) {
    ViewerChildFrame* f = FrameOf(&doc);
    if (!f) return;
    f->Activate();
    ChildBecameActive(f);
}

void CMainFrame::ChildBecameActive(ViewerChildFrame* child) {
    children_.Activated(child);
    const ViewerKind kind = child->Document().Kind();
    SetContextToolBar(child->contextKind >= 0 ? child->contextKind : ContextKindOf(kind));
    ExchangeEditMenu(kind);
    // The new tab, bar and Edit menu have no size until the next layout: the status texts are
    // drawn with the paint after it (an immediate paint drew the tabs' arrows at a negative size
    // and the menu bar without its Edit menu).
    auto* bar = dynamic_cast<ui::CIconStatusBar*>(GetStatusBar());
    if (bar) bar->SetPaintDeferred(true);
    ShowChildStatus(child);
    if (bar) bar->SetPaintDeferred(false);
}

void CMainFrame::DestroyFrame(ViewerDocument& doc) {
    ViewerChildFrame* f = FrameOf(&doc);
    if (!f) return;
    ChildDestroyed(f);
    f->Detach();
    f->Destroy();
}

ViewerDocument* CMainFrame::PreviewShowing(uint16_t code) {
    for (const void* f : children_.InOrder()) {
        auto* child = const_cast<ViewerChildFrame*>(static_cast<const ViewerChildFrame*>(f));
        if (child->Document().Kind() == ViewerKind::Preview && child->FrameCode() == code) return &child->Document();
    }
    return nullptr;
}

ViewerDocument* CMainFrame::ActiveImageDocument() {
    ViewerChildFrame* f = ActiveViewer();
    return f && f->Document().Kind() == ViewerKind::Image ? &f->Document() : nullptr;
}

IViewerHost::ArchiveResult CMainFrame::OpenArchive(const OpenArgs& args, int32_t archiveKind) {
    // A set's last disk in a removable drive: its other disks are asked for and read first.
    std::filesystem::path archive = args.path;
    if (!archives::gui::GatherSpannedSetFromMedia(this, archive)) {
        lastOpenCancelled_ = true;  // stopped at a disk question, or told why: nothing else opens
        return {true, nullptr};
    }
    auto listing = std::make_shared<archives::ListingContext>();
    if (!archives::ListArchive(*listing, archive, archiveKind)) return {false, nullptr};
    auto doc = ctx_.viewers[ViewerKind::Preview].makeDocument();
    if (!doc) return {true, nullptr};
    doc->openMode = args.mode;
    doc->typeCode = static_cast<uint16_t>(args.code & 0xFFFF);
    doc->displayPath = args.displayPath.empty() ? args.path : args.displayPath;
    doc->secondPath = args.secondPath;
    if (!doc->Open(args.path)) return {true, nullptr};
    const std::string display = doc->displayPath.string();
    ViewerDocument* shown = ShowNewFrame(
        ViewerKind::Preview, std::move(doc), static_cast<uint16_t>(args.code & 0xFFFF),
        [this, listing, archive, display](ViewerDocument&, void* parent) -> std::unique_ptr<ViewerView> {
            return archives::gui::MakeArchiveContentsView(static_cast<wxWindow*>(parent),
                                                          ArchiveGuiContextFor(static_cast<wxWindow*>(parent)),
                                                          *listing, archive, display);
        },
        kContextArchive);
    return {true, shown};
}

archives::gui::ArchiveGuiContext CMainFrame::ArchiveGuiContextFor(wxWindow* viewParent) {
    archives::gui::ArchiveGuiContext c;
    c.profile = &ctx_.profile;
    c.options = &ctx_.options;
    c.openInViewer = [this](const std::filesystem::path& file, const std::string& display,
                            const std::filesystem::path& archive, uint32_t code, bool forceHex) {
        // Code 0 takes the type the file's name and content give; 306 keeps a picture type.
        if (code == 0 || code == 306) {
            MatchOpeningFilters(file, ctx_.state);
            const uint32_t matched = ctx_.state.currentTypeCode;
            code = (code == 306 && (matched < 301 || matched > 399)) ? 306 : matched;
        }
        ctx_.state.scratchPath = archive;
        return OpenInViewer(file, display, archive.empty() ? kOpenOrdinary : kOpenArchiveCopy, code, forceHex) !=
               nullptr;
    };
    c.addTempFile = [this](const std::filesystem::path& file) { ctx_.tempFiles.Add(file); };
    c.buildFileTypeMenu = [this](wxMenu* menu) { BuildFileTypeMenu(menu); };
    c.mailFiles = [this](const std::vector<std::filesystem::path>& files) { return MailFiles(files); };
    if (auto* frame = dynamic_cast<ViewerChildFrame*>(viewParent)) {
        c.setStatus = [frame](const std::vector<std::string>& texts, const std::filesystem::path&) {
            for (size_t i = 0; i < texts.size(); ++i)
                frame->SetViewerStatusText(static_cast<int>(i), orv::gui::ToolkitText(texts[i]));
        };
    }
    c.activated = [this] { SetContextToolBar(kContextArchive); };
    return c;
}

void CMainFrame::ExchangeEditMenu(ViewerKind kind) {
    wxMenuBar* bar = GetMenuBar();
    if (!bar) return;
    const wxString editTitle = Text(ids::kEditMenu);
    const ViewerKindEntry& entry = ctx_.viewers[kind];
    const int wanted = (EditMenuResource(kind) != 0 && entry.makeEditMenu) ? static_cast<int>(kind) : -1;
    if (wanted == editMenuKind_) return;
    editMenuKind_ = wanted;
    // Every top-level menu titled Edit is exchanged, walking from the last to the first.
    for (int i = static_cast<int>(bar->GetMenuCount()) - 1; i >= 0; --i) {
        if (bar->GetMenuLabel(static_cast<size_t>(i)) != editTitle) continue;
        wxMenu* replacement = nullptr;
        if (wanted >= 0) replacement = static_cast<wxMenu*>(entry.makeEditMenu());
        if (!replacement) replacement = MakeFrameEditMenu();
        delete bar->Replace(static_cast<size_t>(i), replacement, editTitle);
    }
}

void CMainFrame::OnChildActivate(wxActivateEvent& e) {
    e.Skip();
    if (!e.GetActive()) return;
    if (auto* child = dynamic_cast<ViewerChildFrame*>(e.GetEventObject())) ChildBecameActive(child);
}

bool CMainFrame::SetContextToolBar(int kind) {
    ContextToolBarState::Change change = contextState_.Request(kind);
    if (!change.rebuild) return false;
    if (contextBar_) {
        mgr_.DetachPane(contextBar_);
        contextBar_->Destroy();
        contextBar_ = nullptr;
    }
    if (change.destroyImageToolWindows) DestroyImageToolWindows();
    if (kind == 0) {
        contextState_.Built(0);
        mgr_.Update();
        return true;
    }
    auto* bar =
        new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_OVERFLOW);
    if (!bar->GetHandle()) {
        delete bar;
        contextState_.Failed();
        return false;
    }
    for (const ToolButton& b : ContextToolBarButtons(kind)) {
        if (b.style == ButtonStyle::Separator)
            bar->AddSeparator();
        else
            bar->AddTool(UiId(b.command), wxString(), ToolImage(b.command), ToolTip(b.command),
                         b.style == ButtonStyle::Check ? wxITEM_CHECK : wxITEM_NORMAL);
    }
    if (kind == kContextMedia)
        // A scale needs 26 pixels for its trough and knob; more would make the bar's row taller.
        bar->AddControl(new wxSlider(bar, UiId(kMediaSliderId), 0, 0, 100, wxDefaultPosition, wxSize(120, 26)));
    bar->Realize();
    // The bar is the active viewer's: its buttons show what the viewer's view says of them
    // (the frame answers for the rest).
    bar->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
        if (!OfferToActiveViewer(e)) e.Skip();
    });
    contextBar_ = bar;
    // In the navigation band's row, after it: a row of its own would push the panes below down
    // by a bar's height while the user points at a list row.
    mgr_.AddPane(bar, wxAuiPaneInfo()
                          .Name(kPaneContextBar)
                          .ToolbarPane()
                          .Top()
                          .Row(0)
                          .Position(100)
                          .BestSize(bar->GetBestSize())
                          .Show(previewBar_ != 0));
    contextState_.Built(kind);
    mgr_.Update();
    return true;
}

// ---- start-up and hand-over ----

void CMainFrame::EndStartupPaintDeferral() {
    if (!startupPaintDeferred_) return;
    startupPaintDeferred_ = false;
    if (auto* bar = dynamic_cast<ui::CIconStatusBar*>(GetStatusBar())) bar->SetPaintDeferred(false);
}

void CMainFrame::OnFirstIdle(wxIdleEvent& e) {
    e.Skip();
    Unbind(wxEVT_IDLE, &CMainFrame::OnFirstIdle, this);
    EndStartupPaintDeferral();
    // The window is up: list 2, when no start-up step needed it yet, is made now, and the menus
    // get their pictures.
    CallAfter([this] {
        EnsureList2();
        AddPendingMenuIcons();
    });
}

bool CMainFrame::Show(bool show) {
#ifdef __WXGTK__
    // The first show waits for the window manager's frame extents, and the toolkit then lays the
    // window out once at the size its X window was made with. That window is made at the size of
    // the toplevel widget's allocation, which nothing has set yet (a placeholder of 2 x 1): the
    // menu bar and the viewer tabs were laid out at 2 x 1 (a toolkit assertion and negative
    // sizes). Given the frame's size as its allocation, the window is made at that size.
    if (show && !IsShown() && m_widget) {
        using Realized = int (*)(void*);
        using Rect = struct { int x, y, width, height; };
        using GetAllocation = void (*)(void*, Rect*);
        using SetAllocation = void (*)(void*, const Rect*);
        static const auto realized = ToolkitCall<Realized>("gtk_widget_get_realized");
        static const auto get = ToolkitCall<GetAllocation>("gtk_widget_get_allocation");
        static const auto set = ToolkitCall<SetAllocation>("gtk_widget_set_allocation");
        const wxSize size = GetSize();
        if (realized && get && set && !realized(m_widget) && size.x > 1 && size.y > 1) {
            Rect r{};
            get(m_widget, &r);
            r.width = size.x;
            r.height = size.y;
            set(m_widget, &r);
        }
    }
#endif
    return wxMDIParentFrame::Show(show);
}

void CMainFrame::LayOutNow() {
#ifdef __WXGTK__
    // The status bar paints its text at once (it is shown before lengthy work), and with it the
    // rest of the window: anything added since the last layout would be drawn before the toolkit
    // gave it a size. The pending layout is done first.
    using CheckResize = void (*)(void*);
    static const auto checkResize = ToolkitCall<CheckResize>("gtk_container_check_resize");
    if (checkResize && m_widget && IsShown()) checkResize(m_widget);
#endif
}

void CMainFrame::OnStartup(int showCommand) {
    plat::Profile& p = ctx_.profile;
    const std::string def = DefaultSection();
    StartupInputs in;
    startShowCommand_ = showCommand;
    in.showCommand = showCommand;
    in.pathKind = ClassifyStartPath(ctx_.frame.startPath);
    in.folderMode = ctx_.frame.folderMode;
    in.dockStateFits = CheckDockState();
    // A placement that does not fit the current displays counts as none: the frame starts maximised.
    const std::optional<WindowPlacement> placement = ReadWindowPlacement(p, kPlacementSection, kPlacementKey);
    in.placementReadable = placement && UsablePlacementRect(placement->normal, DisplayAreas()).has_value();
    in.twoFilePanels = p.GetInt(def, "2 file panels", 0);
    in.lock = p.GetInt(def, "Lock", 0);
    in.startedInTray = startedInTray_;
    // A saved layout may show list 2 on the way, but the start decides in the end.
    list2OnHold_ = true;
    for (StartupAction a : PlanStartup(in)) ApplyStartupAction(a);
    list2OnHold_ = false;
    if (IsPaneShown(kPaneList2)) EnsureList2();
    mgr_.Update();
}

void CMainFrame::ApplyStartupAction(StartupAction a) {
    FrameState& fs = ctx_.frame;
    switch (a) {
    case StartupAction::LoadDockState: ApplyLayoutText(ctx_.profile.GetString(kDockBarsSection, kDockBarsKey)); break;
    case StartupAction::ShowAsGiven:
        // Minimised (7) or maximised (3), as the start asked.
        if (startShowCommand_ == kShowMaximized) StartMaximized();
        Show();
        if (startShowCommand_ == kShowMinNoActive) Iconize(true);
        break;
    case StartupAction::ApplyPlacement:
        if (auto pl = ReadWindowPlacement(ctx_.profile, kPlacementSection, kPlacementKey)) ApplyPlacement(*pl);
        Show();
        // A window manager places a new window where it likes: the saved position is asked for
        // again once the window is up (it stays where the manager does not allow it).
        if (!IsMaximized() && !awaitingMaximize_ && IsSaveablePlacementRect(ToRect(normalRect_))) {
            placementWanted_ = normalRect_;
            placementUntil_ = wxGetLocalTimeMillis() + 2000;
            CallAfter([this, want = normalRect_] {
                // The whole rectangle: the size may still be a passing one here.
                if (!IsMaximized() && !IsIconized() && GetRect() != want) SetSize(want);
            });
        }
        break;
    case StartupAction::ShowMaximized:
        StartMaximized();
        Show();
        break;
    case StartupAction::HideList2: mgr_.GetPane(kPaneList2).Hide(); break;
    case StartupAction::SetSingleFileMode: fs.folderMode = kFolderModeSingleFile; break;
    case StartupAction::HideTree: mgr_.GetPane(kPaneTree).Hide(); break;
    case StartupAction::HideList1: mgr_.GetPane(kPaneList1).Hide(); break;
    case StartupAction::ShowTree: mgr_.GetPane(kPaneTree).Show(); break;
    case StartupAction::ShowList1: mgr_.GetPane(kPaneList1).Show(); break;
    case StartupAction::CopyPathToOpenBuffers:
        ctx_.state.scratchPath = fs.startPath;
        ctx_.state.currentPath = fs.startPath;
        break;
    case StartupAction::ClearStartPath: fs.startPath.clear(); break;
    case StartupAction::PostOpenCurrentFile: {
        // Posted, so that it runs after start-up has finished.
        wxCommandEvent* cmd = new wxCommandEvent(wxEVT_MENU, UiId(kCmdOpenCurrentFile));
        wxQueueEvent(this, cmd);
        break;
    }
    case StartupAction::PostSelectStartFolder:
        wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, UiId(kCmdSelectStartFolder)));
        break;
    case StartupAction::SelectFolders:
        if (IFolderTree* t = tree_ ? tree_->FolderTree() : nullptr)
            t->SelectFolders(ctx_.state.scratchPath.string(), 0);
        break;
    case StartupAction::PostImageBrowser:
        wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, UiId(kCmdImageBrowser)));
        break;
    case StartupAction::SetTreeModeSearch:
        if (tree_) tree_->SetTreeMode(kFolderModeSearch, 1);
        break;
    case StartupAction::SetTreeModeFtp:
        if (tree_) tree_->SetTreeMode(kFolderModeFtp, 0);
        break;
    case StartupAction::LockList1:
        if (list1_) list1_->LockList();
        break;
    case StartupAction::LockList2:
        if (IListPane* list2 = EnsureList2()) list2->LockList();
        break;
    case StartupAction::HideToTray:
        if (trayIconOn_)
            ShowFromTray(false);
        else
            Iconize(true);  // no notification area on this desktop: start minimised instead
        break;
    case StartupAction::ClearStepFile:
        fs.stepFilePath.clear();
        fs.stepListPane = nullptr;
        break;
    case StartupAction::EnableSingleClickOpen: fs.noPreview = 0; break;
    }
}

void CMainFrame::OnHandOver(const HandOverRequest& request) {
    // The receiver raises its own window: a second start cannot bring another process's window forward.
    if (!shown_ || !IsShown()) ShowFromTray(true);
    if (IsIconized()) Iconize(false);
    Raise();
    if (request.kind != HandOverKind::OpenPath) return;
    ctx_.frame.startPath = request.path;
    StartPathKind kind = ClassifyStartPath(request.path);
    if (kind == StartPathKind::Folder || kind == StartPathKind::Missing) {
        // The tree selects the hand-over's path, not the open buffer.
        ctx_.state.scratchPath = request.path;
    }
    // A handed-over folder is selected in the tree, which shows it in list 1.
    for (StartupAction a : PlanHandOverReceive(kind)) ApplyStartupAction(a);
    mgr_.Update();
}

void CMainFrame::ShowFromTray(bool show) {
    shown_ = show;
    if (!show) {
        Hide();
        return;
    }
    if (minimizedToTray_) {
        minimizedToTray_ = false;
        if (IsIconized()) Iconize(false);
        Show();
        return;
    }
    Show();
    Raise();
    SetFocus();
    if (ctx_.frame.folderMode <= 0 && tree_ && tree_->FolderTree() && !tree_->FolderTree()->IsFilled()) {
        tree_->FolderTree()->SetFilled();
        ShowPane(kPaneList1, true);
    }
}

// ---- placement and layout ----

void CMainFrame::TrackNormalRect() {
    // While a window is realized, restored or un-maximized the toolkit reports passing sizes
    // (4 x 26 at 0,0); only a usable size is remembered as the normal placement.
    // A window that starts maximised is first placed at its normal size by the window manager
    // and then maximised: those first events are not the user's normal placement.
    if (IsMaximized()) {
        awaitingMaximize_ = false;
        wasMaximized_ = true;
        return;
    }
    if (awaitingMaximize_) return;
    if (wasMaximized_ && IsShown() && !IsIconized()) {
        // Un-maximised: a window maximised before it was first shown comes back at the size
        // the window manager last saw, its smallest. It takes its normal rectangle instead,
        // once the restore has settled.
        wasMaximized_ = false;
        const wxRect want = normalRect_;
        if (IsSaveablePlacementRect(ToRect(want)))
            CallAfter([this, want] {
                if (!IsMaximized() && !IsIconized() && GetRect().GetSize() != want.GetSize()) SetSize(want);
            });
        return;
    }
    if (IsShown() && !IsIconized() && !IsFullScreen() && IsSaveablePlacementRect(ToRect(GetRect())))
        normalRect_ = GetRect();
}

void CMainFrame::ApplyPlacement(const WindowPlacement& p) {
    if (auto fit = UsablePlacementRect(p.normal, DisplayAreas())) {
        normalRect_ = wxRect(fit->left, fit->top, fit->Width(), fit->Height());
        SetSize(normalRect_);
        if (p.showCmd == static_cast<unsigned>(kShowMaximized)) StartMaximized();
    } else {
        StartMaximized();  // the default placement
    }
}

void CMainFrame::StartMaximized() {
    // The window manager un-maximises to the size the window had before: without a usable
    // saved one that is a good share of the display, not the frame's smallest size.
    if (!IsSaveablePlacementRect(ToRect(normalRect_))) {
        const Rect r = DefaultNormalRect(ToRect(wxDisplay(0u).GetClientArea()));
        normalRect_ = wxRect(r.left, r.top, r.Width(), r.Height());
        SetSize(normalRect_);
    }
    awaitingMaximize_ = true;
    Maximize();
}

WindowPlacement CMainFrame::CurrentPlacement() const {
    WindowPlacement p;
    p.flags = 0;
    p.showCmd = IsMaximized() ? kShowMaximized : kShowNormal;
    p.minX = p.minY = p.maxX = p.maxY = -1;
    // The normal rectangle: the window's own while it is normal, else the last usable one the
    // size and move events reported, else the frame's default size centred on the first display.
    // (After a passing 4 x 26 report during a restore the toolkit keeps 0,0 as the position until
    // the window moves: the tracked rectangle of the same size has the true one.)
    wxRect r = normalRect_;
    if (!IsMaximized() && !IsIconized() && !IsFullScreen()) {
        const wxRect now = GetRect();
        if (IsSaveablePlacementRect(ToRect(now)) && now.GetSize() != normalRect_.GetSize()) r = now;
    }
    if (!IsSaveablePlacementRect(ToRect(r))) {
        const Rect d = DefaultNormalRect(ToRect(wxDisplay(0u).GetClientArea()));
        r = wxRect(d.left, d.top, d.Width(), d.Height());
    }
    p.normal = ToRect(r);
    return p;
}

bool CMainFrame::ApplyLayoutText(const std::string& text) {
    // Checked and rebuilt over the frame's own panes first: the docking manager takes any value it
    // is given and lays out zero proportions or negative sizes until it crashes.
    std::optional<std::string> merged = MergeDockLayout(text, defaultPerspective_, DockPaneNames(), DisplayAreas());
    if (!merged) return false;
    // Loaded with the manager's refresh: loading a perspective frees the manager's docks while
    // its laid-out parts still point into them, and the next size event (the first Show) would
    // lay out through those freed docks. The refresh rebuilds the parts at once.
    return mgr_.LoadPerspective(orv::gui::ToolkitText(*merged), true);
}

void CMainFrame::ResetLayout() {
    mgr_.LoadPerspective(orv::gui::ToolkitText(defaultPerspective_), true);
    // The bars keep the visibility the user chose in the View menu.
    ShowPane(kPaneNavBar, showButtons_ != 0);
    if (contextBar_) ShowPane(kPaneContextBar, previewBar_ != 0);
    mgr_.Update();
}

bool CMainFrame::CheckDockState() const {
    std::string text = ctx_.profile.GetString(kDockBarsSection, kDockBarsKey);
    return CheckDockLayoutText(text, DockPaneNames());
}

void CMainFrame::SaveDockState() {
    ctx_.profile.WriteString(kDockBarsSection, kDockBarsKey, orv::gui::TextFromToolkit(mgr_.SavePerspective()));
}

bool CMainFrame::SaveLayoutFile() {
    const bool list2 = IsPaneShown(kPaneList2);
    const int last = contextState_.lastKind();
    if (last) SetContextToolBar(0);
    std::filesystem::path file = LayoutFilePath();
    bool ok = plat::EnsurePrivateFolder(file.parent_path()) &&
              plat::WriteFileAtomically(file, orv::gui::TextFromToolkit(mgr_.SavePerspective()));
    if (ok && list2) ShowPane(kPaneList2, true);
    if (last) SetContextToolBar(last);
    return ok;
}

bool CMainFrame::LoadLayoutFile() {
    std::string text;
    // A missing or damaged file leaves the current layout.
    bool ok = plat::ReadWholeFile(LayoutFilePath(), text) && ApplyLayoutText(text);
    mgr_.Update();
    return ok;
}

FrameOptionValues CMainFrame::OptionValues() const {
    FrameOptionValues f;
    f.childFramesMaximized = ctx_.frame.childFramesMaximized;
    f.trayIcon = trayIconOn_ ? 1 : 0;
    f.folderMode = ctx_.frame.folderMode;
    f.toolsBar = toolsBar_;
    f.listBar = ctx_.frame.showListBar;
    f.previewBar = previewBar_;
    f.buttons = showButtons_;
    f.ruler = ctx_.frame.ruler;
    f.foregroundColor = ctx_.frame.foregroundColor;
    f.editorStatus = ctx_.frame.editorStatusBar;
    f.ftpStatus = ctx_.frame.ftpStatusWindow;
    f.ftpLog = ctx_.settings.ftpLog;
    f.ftpLogClear = ctx_.settings.ftpLogClear;
    return f;
}

// ---- events ----

void CMainFrame::OnIconize(wxIconizeEvent& e) {
    e.Skip();
    if (e.IsIconized() && trayIconOn_) {
        minimizedToTray_ = true;
        ShowFromTray(false);
    }
}

void CMainFrame::OnMessage(OvMessageEvent& e) { router_.Dispatch(e.Take()); }

bool CMainFrame::IsInsideActiveViewer(wxWindow* w) {
    ViewerChildFrame* v = ActiveViewer();
    for (; w && v; w = w->GetParent())
        if (w == v) return true;
    return false;
}

bool CMainFrame::FromViewerEditMenu(const wxCommandEvent& e) const {
    wxMenuBar* bar = GetMenuBar();
    auto* menu = dynamic_cast<wxMenu*>(e.GetEventObject());
    if (!bar || !menu || editMenuKind_ < 0) return false;
    while (menu->GetParent()) menu = menu->GetParent();
    const int index = bar->FindMenu(Text(ids::kEditMenu));
    return index != wxNOT_FOUND && bar->GetMenu(static_cast<size_t>(index)) == menu;
}

bool CMainFrame::OfferToActiveViewer(wxCommandEvent& e) {
    if (ViewerChildFrame* v = ActiveViewer())
        if (ViewerView* view = v->FirstView())
            if (auto* w = static_cast<wxWindow*>(view->Window()); w && w->GetEventHandler()->ProcessEventLocally(e))
                return true;
    return false;
}

void CMainFrame::OnCommand(wxCommandEvent& e) {
    const int command = CommandOf(e.GetId());
    if (onCommand && onCommand(command)) return;
    if (IsKeyCommand(e)) {
        RunKeyCommand(e, command, KeyTargetNow());
        return;
    }
    wxWindow* focus = wxWindow::FindFocus();
    const bool inPane = focus && IsInsidePane(focus) && !IsInsideActiveViewer(focus);
    // The viewer's own Edit menu, and its bar while a pane holds the focus, are the viewer's:
    // a list must not read their numbers as its own (Copy, Open in Textavo).
    const wxObject* from = e.GetEventObject();
    const bool fromBar = contextBar_ && from == contextBar_;
    if ((FromViewerEditMenu(e) || (fromBar && inPane)) && (OfferToActiveViewer(e) || OpenViewedFileInEditor(command)))
        return;
    if (ExecuteCommand(command)) return;
    // A command of the active viewer (the Edit menu's, a bar button's, Print File): offered to its
    // view. Not while the user types into a text box outside the viewer (an address or filter
    // box): Ctrl+V there pastes into the box, not also into the document.
    const bool typingElsewhere = focus && dynamic_cast<wxTextEntry*>(focus) && !IsInsideActiveViewer(focus);
    if (!typingElsewhere && (OfferToActiveViewer(e) || OpenViewedFileInEditor(command))) return;
    e.Skip();
}

void CMainFrame::RunKeyCommand(wxCommandEvent& e, int command, KeyTarget target) {
    // In the viewer its Edit menu's keys are the view's before the frame's, as their clicks are.
    if (target == KeyTarget::Viewer && FromViewerEditMenu(e) &&
        (OfferToActiveViewer(e) || OpenViewedFileInEditor(command)))
        return;
    // The File menu's list commands act on the list with selected rows: not from a key pressed
    // in a viewer.
    const bool listMenu = std::find(std::begin(cmd::kListMenuCommands), std::end(cmd::kListMenuCommands), command) !=
                          std::end(cmd::kListMenuCommands);
    if (listMenu && target != KeyTarget::Frame) return;
    if (ExecuteCommand(command)) return;
    // A key the focused pane, a box or the page does not answer does nothing: it never acts on a
    // viewer the user is not typing in.
    if (target == KeyTarget::Viewer && (OfferToActiveViewer(e) || OpenViewedFileInEditor(command))) return;
    e.Skip();
}

bool CMainFrame::IsKeyCommand(const wxCommandEvent& e) const {
    const wxObject* from = e.GetEventObject();
    // The menu bar runs its items' keys itself: such an event comes as the menu's.
    if (dynamic_cast<const wxMenu*>(from)) return ToolkitHandlesKeyPress();
    return !(contextBar_ && from == contextBar_);
}

CMainFrame::KeyTarget CMainFrame::KeyTargetNow() {
    ViewerChildFrame* v = ActiveViewer();
    if (!v) return KeyTarget::Frame;
    wxWindow* focus = wxWindow::FindFocus();
    // The web engine's page takes the focus unseen by the toolkit's focus tracking: the top
    // window's focus widget tells.
    if (HoldsToolkitFocus(v) || IsInsideActiveViewer(focus)) {
        if (auto* html = dynamic_cast<CHtmlChildWnd*>(v); html && HoldsToolkitFocus(html->HtmlView()))
            return KeyTarget::Page;
        return KeyTarget::Viewer;
    }
    // A pane or a text box holds the focus: the key is theirs or the frame's. With the focus on
    // none of them (the frame itself, the tab strip) the key is the shown viewer's.
    if (focus && (IsInsidePane(focus) || dynamic_cast<wxTextEntry*>(focus))) return KeyTarget::Frame;
    return KeyTarget::Viewer;
}

bool CMainFrame::TryBefore(wxEvent& event) {
    // Every key goes where the keyboard focus is, by whichever way the toolkit brings it (the
    // frame's key table, a menu item's key). The MDI parent hands a command to the active viewer
    // window before the frame sees it: so does a key pressed in that viewer. A key pressed
    // elsewhere (a list, the tree pane, a box of a bar) goes straight to the frame's handler,
    // which asks the focused pane or runs the frame's command, and never to the open document.
    // In an HTML window's page the page's own commands run; another key reaches the frame alone,
    // never the source pane beside the page. A click on a menu item or a viewer's bar button is
    // the shown viewer's.
    if (event.GetEventType() == wxEVT_MENU && IsKeyCommand(static_cast<wxCommandEvent&>(event))) {
        const KeyTarget target = KeyTargetNow();
        if (target == KeyTarget::Page &&
            static_cast<CHtmlChildWnd*>(ActiveViewer())->RunPageCommand(CommandOf(event.GetId())))
            return true;
        if (target != KeyTarget::Viewer) return wxFrame::TryBefore(event);
    }
    return wxMDIParentFrame::TryBefore(event);
}

void CMainFrame::OnCharHook(wxKeyEvent& e) {
    e.Skip();
    const int code = e.GetKeyCode();
    // Ctrl+S in an HTML window's page saves the window's document, as the Save of its menu
    // does (the page has no save of its own, and the menu's key does not reach it there).
    if (e.GetModifiers() == wxMOD_CONTROL && (code == 'S' || code == 's') && KeyTargetNow() == KeyTarget::Page) {
        wxCommandEvent save(wxEVT_MENU, UiId(kSaveDocument));
        save.SetEventObject(this);
        if (OfferToActiveViewer(save)) e.Skip(false);
        return;
    }
    const bool altE = e.GetModifiers() == wxMOD_ALT && (code == 'E' || code == 'e');
    if (!altE || KeyTargetNow() != KeyTarget::Viewer) return;
    // The text panes answer Alt+E themselves (the key reaches them as it is).
    ViewerChildFrame* v = ActiveViewer();
    if (!v) return;
    const ViewerKind kind = v->Document().Kind();
    if (kind == ViewerKind::Source || kind == ViewerKind::Html) return;
    // The key table's command, taken here: handled, the key goes no further (the menu bar
    // would open its Edit menu by the same key).
    wxCommandEvent command(wxEVT_MENU, UiId(listcmd::kOpenInEditor));
    command.SetEventObject(this);
    ProcessWindowEvent(command);
    e.Skip(false);
}

bool CMainFrame::OpenViewedFileInEditor(int command) {
    // Open in Textavo of a viewer whose view has no answer of its own (the RTF and hex views):
    // the editor program on the file shown, or empty for one that is not text.
    if (command != listcmd::kOpenInEditor) return false;
    ViewerChildFrame* v = ActiveViewer();
    if (!v) return false;
    const std::string file = v->Document().path.string();
    std::vector<std::string> argv = {(GetModuleFolder() / "TextavoX").string()};
    if (!file.empty() && file.front() == '/' && IsBinaryFile(file) == 0) argv.insert(argv.end(), {"--", file});
    orv::SpawnOptions options;
    options.searchPath = false;
    options.newSession = true;
    options.nullStdio = true;
    std::string error;
    if (!orv::SpawnProcess(argv, options, &error)) orv::NotifyWarning(argv.front() + ": " + error);
    return true;
}

void CMainFrame::ToggleMaximizeEditor() {
    // On: the docked visible panes hide (remembered) and the viewer tabs take the frame; off:
    // those panes return, last hidden first. Floating panes stay where they are.
    if (!maximize_.On()) {
        std::vector<PaneFacts> facts;
        for (const char* name : {kPaneTree, kPaneList1, kPaneList2}) {
            wxAuiPaneInfo& info = mgr_.GetPane(name);
            facts.push_back({name, info.IsOk(), info.IsOk() && info.IsDocked(), info.IsOk() && info.IsShown()});
        }
        for (const std::string& name : maximize_.Begin(facts, false)) mgr_.GetPane(name).Hide();
    } else {
        for (const std::string& name : maximize_.End()) mgr_.GetPane(name).Show();
    }
    ctx_.frame.maximizeEditor = maximize_.On();
    mgr_.Update();
    RefreshActiveView();
}

void CMainFrame::OnClose(wxCloseEvent& e) {
    CloseInputs in;
    in.trayIcon = trayIconOn_;
    in.exitRequested = exitRequested_ || !e.CanVeto() || ctx_.frame.systemShutdown;
    // An end forced from outside (logout, a termination signal) closes an open print preview
    // with the program; a user's close closes only the preview and the program stays.
    if (!e.CanVeto() || ctx_.frame.systemShutdown) orv::gui::CloseOpenPrintPreviews();
    in.printPreviewActive = orv::gui::IsPrintPreviewOpen();
    in.waitWindowShown = closing_;
    in.backgroundWorkPending = false;  // the stub panes never have pending work
    in.minimized = IsIconized() || !IsShown();
    in.folderMode = ctx_.frame.folderMode;
    in.maximizeEditor = ctx_.frame.maximizeEditor;
    const std::vector<CloseStep> plan = PlanClose(in);
    if (plan.empty()) {
        e.Veto();
        return;
    }
    // Closing the program closes every document: each modified one is offered for saving first,
    // and Cancel (or a save that fails) keeps the program open. An end forced from outside (the
    // session's end, a termination signal) cannot wait for an answer.
    const bool userClose = (e.CanVeto() || exitByUser_) && !ctx_.frame.systemShutdown;
    exitByUser_ = false;
    if (userClose && !closing_ && plan.front() != CloseStep::HideToTray &&
        plan.front() != CloseStep::ClosePrintPreview) {
        const std::vector<const void*> open = children_.InOrder();
        for (const void* f : open) {
            auto* child = const_cast<ViewerChildFrame*>(static_cast<const ViewerChildFrame*>(f));
            if (OfferToSave(child->Document())) continue;
            exitRequested_ = false;
            if (e.CanVeto()) e.Veto();
            return;
        }
    }
    plat::Profile::Batch batch(ctx_.profile);
    for (CloseStep step : plan) {
        switch (step) {
        case CloseStep::HideToTray:
            ShowFromTray(false);
            e.Veto();
            return;
        case CloseStep::ClosePrintPreview:
            orv::gui::CloseOpenPrintPreviews();
            exitRequested_ = false;
            e.Veto();
            return;
        case CloseStep::SetFrameClosing:
            closing_ = true;
            ctx_.frame.frameClosing = true;
            break;
        case CloseStep::WaitForBackgroundWork: break;
        case CloseStep::SaveWindowPlacement:
            WriteWindowPlacement(ctx_.profile, kPlacementSection, kPlacementKey, CurrentPlacement());
            break;
        case CloseStep::SaveMarkedFiles: SharedMarkedFiles().Save(GetTagIniPath()); break;
        case CloseStep::RemoveContextToolBar: SetContextToolBar(0); break;
        case CloseStep::SaveListRebars:
            if (list1_) list1_->SaveRebarState();
            if (list2_ && IsListPaneVisible(2)) list2_->SaveRebarState();
            break;
        case CloseStep::WriteLockAndPanels:
            WriteListPaneSettings(ctx_.profile, IsListPaneVisible(2), list1_ && list1_->IsLocked(),
                                  list2_ && list2_->IsLocked());
            break;
        case CloseStep::SaveDockState: SaveDockState(); break;
        case CloseStep::SaveTreeState:
            SaveLastFolder();
            if (IFolderTree* t = tree_ ? tree_->FolderTree() : nullptr) t->SaveState();
            break;
        case CloseStep::SaveOptions:
            SaveOptions(ctx_.profile, OptionValues(), ctx_.defaults, ctx_.state, ctx_.options);
            break;
        case CloseStep::CleanUpAtClose: CleanUpAtClose(); break;
        case CloseStep::DestroyToolWindows: DestroyImageToolWindows(); break;
        case CloseStep::DestroyFrame: {
            // The settings are written now, while the user can still be told that they could not be.
            std::string error;
            if (!ctx_.profile.Save(&error)) {
                const std::string text = "The settings could not be saved: " + error;
                if (userClose)
                    ShowMessage(gui::ShownText(text), wxICON_ERROR);
                else
                    orv::NotifyError(text);
            }
            trayIcon_.reset();
            Destroy();
            break;
        }
        case CloseStep::DeleteTempFiles: ctx_.tempFiles.DeleteAll(); break;
        }
    }
}

}  // namespace orv::app
