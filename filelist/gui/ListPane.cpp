#include "filelist/gui/ListPane.h"

#include "common/ByteSizeText.h"
#include "common/TempFolder.h"

#include <glib.h>
#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/bmpcbox.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "browser/TreeCommands.h"
#include "browser/gui/CaptionBar.h"
#include "common/NameForDisplay.h"
#include "common/ResourceText.h"
#include "common/UserFolders.h"
#include "common/gui/SaveName.h"
#include "common/gui/ShownText.h"
#include "filelist/AddressIcons.h"
#include "filelist/FolderProblems.h"
#include "filelist/ListCommands.h"
#include "filelist/gui/ListBandBar.h"
#include "filelist/gui/ListPrintout.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/SearchList.h"
#include "imaging/gui/OpeningFilterDialogs.h"
#include "platform/paths/XdgDirs.h"
#include "platform/profile/Profile.h"
#include "platform/shell/ShellNamespace.h"
#include "platform/shell/FileOperations.h"
#include "ui/ShadeSlider.h"
#include "common/gui/ToolkitText.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace orv {

namespace {

// Menu texts of the view modes, by view-mode word, and of the sort keys.
constexpr unsigned kViewModeText[kViewModeCount] = {40965, 40968, 40966, 40967, 43836};
// The order of the View menu: icons, small icons, list, details, thumbnails.
constexpr int kViewMenuOrder[kViewModeCount] = {kViewIcons, kViewSmallIcons, kViewList, kViewDetails, kViewThumbnails};
struct SortEntry {
    int key;
    unsigned text;
};
constexpr SortEntry kSortMenu[] = {
    {kColName, 41765}, {kColType, 41767}, {kColSize, 41768}, {kColModified, 41766}, {kColImageSize, 43903},
};
constexpr unsigned kReverseText = 41776;

wxString Text(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }

// The toolkit's ids of the pane's tools and menu entries (its menus take ids below 0x7FFF only).
constexpr int kViewTool = wxID_HIGHEST + 90;
constexpr ui::Rgb kSliderOnColour{82, 142, 181}, kSliderOffColour{192, 192, 192};
constexpr int kSortTool = wxID_HIGHEST + 91;
constexpr int kReverseCommand = wxID_HIGHEST + 92;
constexpr int kBackTool = wxID_HIGHEST + 93;
constexpr int kForwardTool = wxID_HIGHEST + 94;

// The list toolbar's buttons for the folder, the lock, opening, marks and the selection, and the
// filter bar's two search-list options; each sends the command of its program id.
constexpr int kUpTool = wxID_HIGHEST + 80;
constexpr int kLockTool = wxID_HIGHEST + 81;
constexpr int kOpenTool = wxID_HIGHEST + 82;
constexpr int kMarkTool = wxID_HIGHEST + 83;
constexpr int kSelectAllTool = wxID_HIGHEST + 84;
constexpr int kSelectMarkedTool = wxID_HIGHEST + 85;
constexpr int kClearSelectionTool = wxID_HIGHEST + 86;
constexpr int kExcludeTypesTool = wxID_HIGHEST + 87;
constexpr int kIncludeFolderTool = wxID_HIGHEST + 88;
constexpr int kUpCommand = 41778;
constexpr int kLockCommand = 9938;
constexpr int kOpenAsDefaultCommand = 43523;
constexpr int kToggleMarksCommand = 10858;
constexpr int kSelectAllCommand = 43933;
constexpr int kSelectMarkedCommand = 43939;
constexpr int kClearSelectionCommand = 43945;
constexpr int kExcludeTypesCommand = 43825;
constexpr int kIncludeFolderCommand = 43870;
constexpr int kNewFolderCommand = 43377;
// The background menu's commands that are not the toolbar's, its texts and its New items.
constexpr int kInvertSelectionListCommand = 41074;
constexpr int kPasteCommand = 43931;
constexpr int kPropertiesCommand = 43617;
constexpr int kRefreshCommand = 40998;
constexpr int kPrintListPreviewCommand = 43627;
constexpr int kPrintListCommand = 43625;
constexpr int kSaveListCommand = 43525;
constexpr int kBackgroundItemBase = wxID_HIGHEST + 700;  // past the type-group items
constexpr int kTemplateItemBase = wxID_HIGHEST + 720;
constexpr int kTemplateItemSpan = 100;
constexpr unsigned kBackgroundViewText = 61784;
constexpr unsigned kBackgroundSortText = 61785;
constexpr unsigned kBackgroundNewFolderText = 61786;
constexpr unsigned kBackgroundNewText = 61787;
constexpr unsigned kBackgroundSelectAllText = 61788;
constexpr unsigned kBackgroundInvertText = 61789;
constexpr unsigned kBackgroundPasteText = 61790;
constexpr unsigned kBackgroundRefreshText = 61791;
constexpr unsigned kBackgroundPrintPreviewText = 61792;
constexpr unsigned kBackgroundPrintText = 61793;
constexpr unsigned kBackgroundSaveListText = 61794;
constexpr unsigned kBackgroundPropertiesText = 61795;
constexpr unsigned kBackgroundNoTemplatesText = 61796;
constexpr unsigned kSaveListTitleText = 575;
constexpr unsigned kSaveListFilterText = 576;
constexpr unsigned kNewFolderText = 65450;
// Tool ids to program commands, and the texts of their tips.
struct ToolCommand {
    int tool;
    int command;
    unsigned text;
};
constexpr ToolCommand kToolCommands[] = {
    {kUpTool, kUpCommand, 41778},
    {kLockTool, kLockCommand, 9938},
    {kOpenTool, kOpenAsDefaultCommand, 43523},
    {kMarkTool, kToggleMarksCommand, 43938},
    {kSelectAllTool, kSelectAllCommand, 43933},
    {kSelectMarkedTool, kSelectMarkedCommand, 43939},
    {kClearSelectionTool, kClearSelectionCommand, 43945},
    {kExcludeTypesTool, kExcludeTypesCommand, 43825},
    {kIncludeFolderTool, kIncludeFolderCommand, 43870},
};
const ToolCommand* ToolCommandOf(int tool) {
    for (const ToolCommand& t : kToolCommands)
        if (t.tool == tool) return &t;
    return nullptr;
}

// The background menu (below View and Sort): a command with its text, or a separator.
struct BackgroundItem {
    int command;
    unsigned text;
};
constexpr BackgroundItem kBackgroundItems[] = {
    {kNewFolderCommand, kBackgroundNewFolderText},
    {0, 0},
    {kSelectAllCommand, kBackgroundSelectAllText},
    {kInvertSelectionListCommand, kBackgroundInvertText},
    {kPasteCommand, kBackgroundPasteText},
    {kRefreshCommand, kBackgroundRefreshText},
    {0, 0},
    {kPrintListPreviewCommand, kBackgroundPrintPreviewText},
    {kPrintListCommand, kBackgroundPrintText},
    {kSaveListCommand, kBackgroundSaveListText},
    {0, 0},
    {kPropertiesCommand, kBackgroundPropertiesText},
};

// Texts of the history buttons and of a folder that cannot be shown.
constexpr unsigned kBackText = 43415;
constexpr unsigned kForwardText = 43416;
constexpr unsigned kNotAFolderText = 58096;
constexpr unsigned kSearchResultsText = 43666;
constexpr unsigned kSearchStoppedText = 33452;  // " (stopped)"
// The frame's commands that show the tree pane's search form and its folder tree.
constexpr int kSearchPanelCommand = 10834;
constexpr int kFoldersPanelCommand = 43385;

// The filter bar: its commands and texts.
constexpr int kAllTypesTool = wxID_HIGHEST + 95;
constexpr int kAddTypesTool = wxID_HIGHEST + 96;
constexpr int kFilterBarTool = wxID_HIGHEST + 97;
constexpr int kInvertSelectionCommand = wxID_HIGHEST + 98;
constexpr int kGroupToolBase = wxID_HIGHEST + 140;  // + group
constexpr int kGroupItemBase = wxID_HIGHEST + 200;  // + 80 group + index
constexpr int kGroupItemSpan = 80;
constexpr unsigned kAllTypesText = 43088;
constexpr unsigned kAddTypesText = 3111;
constexpr unsigned kFilterBarText = 3110;
constexpr unsigned kAllOfTheAboveText = 40;
constexpr unsigned kGroupPromptText = 43089;  // + group, "prompt\ntool tip"; group 5 has none
constexpr int kFilterBoxWidth = 150;

// The tool tip part ("prompt\ntip") of a command text.
wxString ToolTipOf(unsigned id) {
    const std::string text = LoadResourceText(id);
    const size_t nl = text.find('\n');
    return orv::gui::ToolkitText(nl == std::string::npos ? text : text.substr(nl + 1));
}

// The file system holding a path, by the mount table: removable media by the device's flag (in
// /sys, never under the mount) or a media mount point, network shares by their type.
std::optional<AddressMount> MountOf(const std::vector<plat::shell::MountEntry>& mounts, const std::string& path) {
    const plat::shell::MountEntry* best = nullptr;
    for (const plat::shell::MountEntry& m : mounts) {
        const std::string& p = m.mountPoint;
        const bool prefix =
            p == "/" || (path.compare(0, p.size(), p) == 0 && (path.size() == p.size() || path[p.size()] == '/'));
        if (prefix && (!best || p.size() >= best->mountPoint.size())) best = &m;
    }
    if (!best) return std::nullopt;
    AddressMount out;
    out.mountPoint = best->mountPoint;
    static const std::set<std::string> kNetworkTypes = {
        "nfs", "nfs4", "cifs",      "smb3",  "sshfs",           "fuse.sshfs", "9p",
        "afs", "ceph", "glusterfs", "davfs", "fuse.gvfsd-fuse", "ncpfs",      "fuse.rclone"};
    out.network = kNetworkTypes.count(best->fsType) > 0;
    const std::string& mp = best->mountPoint;
    out.removable = mp.starts_with("/media/") || mp.starts_with("/run/media/") || best->fsType == "iso9660" ||
                    best->fsType == "udf";
    if (!out.removable && !best->device.empty() && !best->device.starts_with("0:")) {
        std::error_code ec;
        std::filesystem::path dev = std::filesystem::canonical("/sys/dev/block/" + best->device, ec);
        if (!ec) {
            if (std::filesystem::exists(dev / "partition", ec)) dev = dev.parent_path();
            std::ifstream flag(dev / "removable");
            char c = 0;
            out.removable = flag.get(c) && c == '1';
        }
    }
    return out;
}

// The desktop's templates folder (the New items), "~/Templates" when none is set.
std::filesystem::path TemplatesFolder() {
    if (const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_TEMPLATES); dir && *dir) return dir;
    return plat::HomeFolder() / "Templates";
}

// The list toolbar's buttons take the width of their pictures and little more (their height
// stays), so that the whole bar, thumbnail slider included, fits the pane at the window's usual
// size; the toolkit's own padding would push the slider behind the overflow button.
void CompactListToolBar(wxToolBar* toolbar) {
#ifdef __WXGTK__
    static GtkCssProvider* provider = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            css,
            "#orv-list-toolbar { padding-left: 0; padding-right: 0; }"
            "#orv-list-toolbar button { padding-left: 2px; padding-right: 2px; min-width: 0; }"
            "#orv-list-toolbar separator { margin-left: 2px; margin-right: 2px; }",
            -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return css;
    }();
    (void)provider;
    if (GtkWidget* widget = toolbar->GetHandle()) gtk_widget_set_name(widget, "orv-list-toolbar");
    toolbar->InvalidateBestSize();
#else
    (void)toolbar;
#endif
}

}  // namespace

std::string FormatNotAFolder(const std::string& address) {
    std::string text = LoadResourceText(kNotAFolderText);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, address);
    return text;
}

int AllTypesCommand() { return kAllTypesTool; }
int InvertSelectionCommand() { return kInvertSelectionCommand; }
int AddTypesCommand() { return kAddTypesTool; }
int FilterBarCommand() { return kFilterBarTool; }
int TypeGroupCommand(int group) { return kGroupToolBase + group; }
int TypeGroupItemCommand(int group, int index) { return kGroupItemBase + kGroupItemSpan * group + index; }

namespace {
FtpPaneChild& RegisteredFtpChild() {
    static FtpPaneChild child;
    return child;
}
constexpr int kBackCommand = 43415;
constexpr int kForwardCommand = 43416;
constexpr int kListViewsCommand = 42800;
// The FTP view's sort commands for the sort menu's keys (pane mode 2); 0 for a key it lacks.
constexpr int kFtpReverseCommand = 41776;
int FtpSortCommandOf(int key) {
    switch (key) {
    case kColName: return 41765;
    case kColModified: return 41766;
    case kColType: return 41767;
    case kColSize: return 41768;
    default: return 0;
    }
}

// The commands ExecuteListCommand answers: the frame's list commands, which reach the pane with
// the focus (keys and menu items), and those of the pane's own bars and background menu.
constexpr int kListCommands[] = {
    kSelectAllCommand,
    kInvertSelectionListCommand,
    kClearSelectionCommand,
    43938,  // Mark
    43940,  // Unmark
    kToggleMarksCommand,
    kSelectMarkedCommand,
    43930,  // Copy Selection
    43929,  // Cut Selection
    41080,  // Delete
    41349,  // Delete permanently
    43597,  // Copy to Folder
    43598,  // Move to Folder
    43024,  // Rename
    kPropertiesCommand,
    43366,  // Create Shortcut
    kPasteCommand,
    43027,  // the focused row's context menu
    43690,  // Open
    kOpenAsDefaultCommand,
    kUpCommand,
    kNewFolderCommand,
    kLockCommand,
    kExcludeTypesCommand,
    kIncludeFolderCommand,
    kBackCommand,
    kForwardCommand,
    kListViewsCommand,
    // The rows' open, editor and mail commands the frame's menus, bars and keys send (the row
    // menu runs the others itself, FileListRowCommands.cpp).
    listcmd::kOpenAsText,
    listcmd::kOpenAsRtf,
    listcmd::kOpenAsImage,
    listcmd::kOpenAsHex,
    listcmd::kOpenAsMedia,
    listcmd::kOpenInEditor,
    listcmd::kSendFiles,
};
// The background menu's commands that it carries out itself.
constexpr int kBackgroundOwnCommands[] = {kRefreshCommand, kPrintListPreviewCommand, kPrintListCommand,
                                          kSaveListCommand, kPropertiesCommand};
}  // namespace

std::span<const int> CListPane::ListCommands() { return kListCommands; }

bool CListPane::RunFtpCommand(int command) {
    return command && state_.PaneMode() == kPaneFtp && ftpChild_ && RegisteredFtpChild().command &&
           RegisteredFtpChild().command(ftpChild_, command);
}

std::vector<int> CListPane::OwnSentCommands() {
    std::vector<int> sent = {kBackCommand, kForwardCommand};  // the Back and Forward buttons
    // The sort menu in pane mode 2: the FTP view's sort commands.
    for (const SortEntry& e : kSortMenu)
        if (const int c = FtpSortCommandOf(e.key)) sent.push_back(c);
    sent.push_back(kFtpReverseCommand);
    for (const ToolCommand& t : kToolCommands) sent.push_back(t.command);
    for (const BackgroundItem& item : kBackgroundItems)
        if (item.command) sent.push_back(item.command);
    return sent;
}

std::span<const int> CListPane::BackgroundMenuOwnCommands() { return kBackgroundOwnCommands; }

void CListPane::RegisterFtpChild(FtpPaneChild child) { RegisteredFtpChild() = std::move(child); }

int ViewModeCommand(int mode) { return wxID_HIGHEST + 100 + mode; }
int SortCommand(int key) { return wxID_HIGHEST + 120 + key; }

CListPane::CListPane(wxWindow* parent, int number, plat::Profile& profile,
                     std::function<void(const std::string&, const std::string&)> openFile)
    : wxPanel(parent, wxID_ANY),
      profile_(profile),
      state_(number == 2 ? 1 : 0),
      ns_(std::make_unique<plat::shell::ShellNamespace>(plat::shell::DefaultRoots())) {
    state_.Load(profile_);
    typeGroups = [] { return BuiltInOpeningFilters(); };
    state_.RestoreFilter(GroupPatterns(kImageGroup));

    caption_ = new CMyDialogBar(this);
    bands_ = new CListBandBar(this);
    toolbar_ = new wxToolBar(bands_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
    toolbar_->SetToolBitmapSize(wxSize(16, 16));
    toolbar_->AddCheckTool(kFilterBarTool, Text(kFilterBarText),
                           wxArtProvider::GetBitmap(wxART_FIND, wxART_TOOLBAR, wxSize(16, 16)), wxNullBitmap,
                           Text(kFilterBarText));
    toolbar_->AddSeparator();
    toolbar_->AddTool(kBackTool, Text(kBackText),
                      wxArtProvider::GetBitmap(wxART_GO_BACK, wxART_TOOLBAR, wxSize(16, 16)), Text(kBackText));
    toolbar_->AddTool(kForwardTool, Text(kForwardText),
                      wxArtProvider::GetBitmap(wxART_GO_FORWARD, wxART_TOOLBAR, wxSize(16, 16)), Text(kForwardText));
    auto tool = [this](int id, const wxArtID& art, wxItemKind kind = wxITEM_NORMAL) {
        const wxString tip = Text(ToolCommandOf(id)->text);
        toolbar_->AddTool(id, tip, wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(16, 16)), tip, kind);
    };
    tool(kUpTool, wxART_GO_DIR_UP);
    toolbar_->AddSeparator();
    tool(kLockTool, wxART_MISSING_IMAGE, wxITEM_CHECK);
    toolbar_->SetToolNormalBitmap(kLockTool,
                                  wxArtProvider::GetBitmap("changes-prevent", wxART_TOOLBAR, wxSize(16, 16)));
    tool(kOpenTool, wxART_FILE_OPEN);
    // View and Sort are drop-down buttons: a click or the arrow shows their menu.
    toolbar_->AddTool(kViewTool, Text(43845),
                      wxArtProvider::GetBitmap(wxART_REPORT_VIEW, wxART_TOOLBAR, wxSize(16, 16)), Text(43845),
                      wxITEM_DROPDOWN);
    toolbar_->AddTool(kSortTool, Text(65409), wxArtProvider::GetBitmap(wxART_GO_DOWN, wxART_TOOLBAR, wxSize(16, 16)),
                      Text(65409), wxITEM_DROPDOWN);
    toolbar_->SetDropdownMenu(kViewTool, MakeViewMenu().release());
    toolbar_->SetDropdownMenu(kSortTool, MakeSortMenu().release());
    toolbar_->AddSeparator();
    tool(kMarkTool, wxART_TICK_MARK);
    toolbar_->AddSeparator();
    tool(kSelectAllTool, wxART_LIST_VIEW);
    tool(kSelectMarkedTool, wxART_ADD_BOOKMARK);
    tool(kClearSelectionTool, wxART_DEL_BOOKMARK);
    toolbar_->AddSeparator();
    slider_ = new ui::CShadeSlider(toolbar_, kThumbnailSliderId, state_.Slider(), kSliderMin, kSliderMax,
                                   wxDefaultPosition, wxSize(100, -1));
    toolbar_->AddControl(slider_);
    CompactListToolBar(toolbar_);
    toolbar_->Realize();

    // The address box: Enter follows the typed text, choosing an item follows that item.
    address_ = addressIcons_ = new wxBitmapComboBox(bands_, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                                    nullptr, wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    addressBox_.Attach(address_);
    address_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { FollowAddress(addressBox_.Get().native()); });
    address_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) {
        const auto& items = state_.Addresses().Items();
        const int n = e.GetSelection();
        if (n >= 0 && size_t(n) < items.size()) FollowAddress(ListPaneState::AddressTarget(items[size_t(n)]));
    });

    // The FTP address box (pane mode 2): Enter or a chosen item goes to that remote folder.
    ftpAddress_ = new wxComboBox(bands_, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                 wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    ftpAddress_->SetName("FtpAddressBox");
    ftpAddressBox_.Attach(ftpAddress_);
    ftpAddress_->Hide();
    auto followFtp = [this](const std::string& address) {
        if (ftpChild_ && RegisteredFtpChild().followAddress) RegisteredFtpChild().followAddress(ftpChild_, address);
    };
    ftpAddress_->Bind(wxEVT_TEXT_ENTER,
                      [this, followFtp](wxCommandEvent&) { followFtp(ftpAddressBox_.Get().native()); });
    ftpAddress_->Bind(wxEVT_COMBOBOX, [this, followFtp](wxCommandEvent& e) {
        const auto& items = state_.FtpAddresses().Items();
        const int n = e.GetSelection();
        if (n >= 0 && size_t(n) < items.size()) followFtp(items[size_t(n)].text);
    });

    CreateFilterBar();
    // Keys typed into the address and filter boxes are theirs: the function keys, which the
    // boxes do not use, go nowhere (F2 renames no row, F5 refreshes nothing), and while a box has
    // the focus the frame leaves its keys aside.
    for (wxComboBox* box : {address_, ftpAddress_, filterBox_}) {
        box->Bind(wxEVT_KEY_DOWN, [](wxKeyEvent& e) {
            const int key = e.GetKeyCode();
            if (key >= WXK_F1 && key <= WXK_F24 && !e.HasModifiers()) return;
            e.Skip();
        });
        box->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            if (onBarBoxFocus) onBarBoxFocus(true);
        });
        box->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            if (onBarBoxFocus) onBarBoxFocus(false);
        });
    }

    // The progress band: shown while the list fills.
    progress_ = new wxGauge(bands_, wxID_ANY, 100, wxDefaultPosition, wxSize(-1, 6), wxGA_HORIZONTAL | wxGA_SMOOTH);
    progress_->Hide();

    list_ = new CFileListView(this, state_, profile_, *ns_);
    search_ = std::make_unique<CSearchList>(*list_, state_, *ns_);
    list_->openFile = std::move(openFile);
    list_->onChanged = [this] { UpdateCaption(); };
    list_->onTotals = [this] { ShowTotals(); };
    // Explore of a folder row: the pane shows it (leaving search results for the folder list).
    list_->exploreFolder = [this](const std::string& folder) { ShowFolder(folder); };
    list_->onSelectionStatus = [this](const std::string& count, uint64_t size) { ShowSelectionTotals(count, size); };
    // A click or a key shows the file the way opening it does, into the viewer.
    list_->previewFile = [this](const std::string& path, const std::string&) {
        if (list_->openFile) list_->openFile(path, path);
    };
    list_->closeFileWindow = [this](const std::string& path) { return !closeFileWindow || closeFileWindow(path); };
    list_->openFileAs = [this](const std::string& path, uint32_t typeCode) {
        if (openFileAs) openFileAs(path, typeCode);
    };
    list_->backgroundMenu = [this](const wxPoint& screen) { return RunBackgroundMenu(screen); };
    list_->onLabelEdit = [this](bool active) {
        if (onLabelEdit) onLabelEdit(active);
    };

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(caption_, 0, wxEXPAND | wxALL, 3);
    sizer->Add(bands_, 0, wxEXPAND);
    sizer->Add(list_, 1, wxEXPAND);
    SetSizer(sizer);
    // The bands, each on a row of its own until the user arranges them; the arrangement saved
    // at the last close comes back.
    bands_->AddBand(toolbar_, kListToolBand, true);
    bands_->AddBand(address_, kAddressBand, true);
    bands_->AddBand(ftpAddress_, kFtpAddressBand, true);
    bands_->AddBand(filterBar_, kFilterBand, true);
    bands_->AddBand(progress_, kProgressBand, true);
    bands_->RestoreBandState(profile_, BandSection());

    toolbar_->Bind(wxEVT_TOOL, [this](wxCommandEvent& e) {
        if (e.GetId() == kViewTool) {
            // The View button steps the mode; its arrow shows the menu.
            OnSetViewMode(NextViewMode(state_.ViewMode()));
            return;
        }
        if (e.GetId() == kBackTool) {
            GoBack();
            return;
        }
        if (e.GetId() == kForwardTool) {
            GoForward();
            return;
        }
        if (e.GetId() == kFilterBarTool) {
            ToggleFilterBar();
            return;
        }
        if (e.GetId() == kSortTool) {
            auto menu = MakeSortMenu();
            toolbar_->PopupMenu(menu.get());
            return;
        }
        if (const ToolCommand* t = ToolCommandOf(e.GetId())) {
            ExecuteListCommand(t->command);
            UpdateToolBar();
            return;
        }
        e.Skip();
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnCommand(e.GetId()); });
    // The bar's buttons are on and checked as the pane's command table says.
    auto updateTool = [this](wxUpdateUIEvent& e) {
        int command = 0;
        if (e.GetId() == kBackTool)
            command = kBackCommand;
        else if (e.GetId() == kForwardTool)
            command = kForwardCommand;
        else if (const ToolCommand* t = ToolCommandOf(e.GetId()))
            command = t->command;
        const std::optional<PaneRoute> route = command ? CommandState(command) : std::nullopt;
        if (!route) return;
        // Open, marks and the selection buttons stay on: they act on the rows when pressed.
        if (route->target == PaneTarget::kNone || command == kBackCommand || command == kForwardCommand ||
            command == kUpCommand || command == kLockCommand)
            e.Enable(route->enabled.value_or(true));
        if (route->checked) e.Check(*route->checked);
    };
    for (int tool : {kBackTool, kForwardTool, kUpTool, kLockTool, kOpenTool, kMarkTool, kSelectAllTool,
                     kSelectMarkedTool, kClearSelectionTool})
        toolbar_->Bind(wxEVT_UPDATE_UI, updateTool, tool);
    // The cells follow the slider while it is dragged, and when a key or a click moves it.
    slider_->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& e) { SetSlider(e.GetPosition()); });
    slider_->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent& e) { SetSlider(e.GetPosition()); });
    UpdateToolBar();

    // The home folder shows at start (in the second pane when it is first shown); the folder
    // tree or a hand-over replaces it.
    if (number != 2) {
        ShowFolder(plat::HomeFolder().string());
    } else {
        Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
            e.Skip();
            if (e.IsShown() && list_ && !list_->HasFolder()) ShowFolder(plat::HomeFolder().string());
        });
    }
}

CListPane::~CListPane() {
    if (wxTheApp) wxTheApp->Unbind(EVT_FILTER_GROUP_RENAMED, &CListPane::OnGroupRenamed, this);
    // The list (and its fill thread) uses the state and the namespace kept here: it goes first,
    // before the members it refers to, not with the other children after them. A search still
    // running is stopped and its results freed before the list goes.
    search_.reset();
    delete list_;
    list_ = nullptr;
    state_.Save(profile_);
}

std::string CListPane::BandSection() const { return "ListRebar1" + std::to_string(state_.PaneIndex()); }

void CListPane::SaveRebarState() { bands_->SaveBandState(profile_, BandSection()); }

bool CListPane::ShowFolder(const std::string& pathOrUri) {
    if (!list_->ShowFolder(pathOrUri)) return false;
    folderNotice_.clear();
    if (state_.PaneMode() == kPaneSearch) search_->RequestStop();
    if (state_.PaneMode() == kPaneFtp) LeaveFtpMode();
    state_.SetPaneMode(kPaneFolder);
    UpdateCaption();
    return true;
}

bool CListPane::ShowFolderEntry(const std::string& entry) {
    if (ShowFolder(entry)) return true;
    for (const std::string& path : FolderSourcePaths(entry))
        if (path != entry && ShowFolder(path)) return true;
    return false;
}

void CListPane::OnShownFolderRemoved() {
    if (state_.PaneMode() != kPaneFolder || list_->FolderSourceCount() == 0) return;
    state_.RecordFolderSources(list_->FolderSourceCount(), list_->FolderPathsText());
    UpdateAddressBox();
}

bool CListPane::FollowAddress(const std::string& typed) {
    // Blanks around a typed address are no part of it.
    const size_t b = typed.find_first_not_of(" \t");
    const size_t e = typed.find_last_not_of(" \t");
    std::string address = b == std::string::npos ? std::string() : typed.substr(b, e - b + 1);
    if (address.empty()) return false;
    // The box shows a folder name that is no UTF-8 as every name is shown (orv::NameForDisplay):
    // the text as shown stands for the folder itself.
    if (address != addressShown_ && address == NameForDisplay(addressShown_)) address = addressShown_;
    switch (ClassifyAddress(address)) {
    case AddressKind::kFolderSources:
        // The folder list itself: the pane shows its folder contents again.
        if (state_.PaneMode() == kPaneSearch) {
            if (frameCommand) frameCommand(kFoldersPanelCommand);
            ShowFolderList();
        }
        return false;
    case AddressKind::kSearchResults:
        // The results of the last search, shown again from the kept records, with the find form
        // beside them.
        if (state_.PaneMode() != kPaneSearch && frameCommand) frameCommand(kSearchPanelCommand);
        if (search_->Results().RecordCount() == 0 && !search_->IsSearching()) return false;
        state_.SetPaneMode(kPaneSearch);
        search_->Refill();
        UpdateCaption();
        return true;
    case AddressKind::kFolder: break;
    }
    const bool leavesResults = state_.PaneMode() == kPaneSearch;
    if (ShowFolderEntry(address)) {
        // The folders panel comes back with the folder list.
        if (leavesResults && frameCommand) frameCommand(kFoldersPanelCommand);
        return true;
    }
    SetStatus(FormatNotAFolder(address));
    // The box shows the folder that stays on show.
    addressShown_.clear();
    UpdateAddressBox();
    return false;
}

void CListPane::UpdateAddressBox() {
    const HistoryComboList& list = state_.Addresses();
    if (list.Revision() != addressRevision_) {
        addressRevision_ = list.Revision();
        wxArrayString texts;
        for (const HistoryComboItem& item : list.Items()) texts.Add(gui::ShownText(item.text));
        address_->Set(texts);
        // Each item's icon by its text and data and the mount table: no item is read.
        const std::vector<plat::shell::MountEntry> mounts = plat::shell::ReadMounts();
        const std::string home = plat::HomeFolder().string();
        for (size_t i = 0; i < list.Items().size(); ++i) {
            const AddressIcon icon = AddressItemIcon(
                list.Items()[i], home, [&mounts](const std::string& path) { return MountOf(mounts, path); });
            addressIcons_->SetItemBitmap(unsigned(i),
                                         wxArtProvider::GetBitmap(AddressIconName(icon), wxART_MENU, wxSize(16, 16)));
        }
        addressShown_.clear();
    }
    // Typing in the box is left alone while the same folder stays on show; search results show
    // as "Search Results".
    const std::string shown =
        state_.PaneMode() == kPaneSearch ? LoadResourceText(kSearchResultsText) : state_.CurrentFolder();
    if (addressShown_ != shown) {
        addressShown_ = shown;
        if (state_.PaneMode() == kPaneSearch) {
            addressBox_.Set({});
            address_->ChangeValue(gui::ShownText(addressShown_));
        } else {
            addressBox_.Set(addressShown_);
        }
    }
}

void CListPane::CreateFilterBar() {
    filterBar_ = new wxToolBar(bands_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
    filterBar_->SetToolBitmapSize(wxSize(16, 16));
    filterBox_ = new wxComboBox(filterBar_, wxID_ANY, wxString(), wxDefaultPosition, wxSize(kFilterBoxWidth, -1), 0,
                                nullptr, wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    filterBar_->AddControl(filterBox_);
    auto art = [](const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, wxSize(16, 16)); };
    filterBar_->AddTool(kAllTypesTool, Text(kAllTypesText), art(wxART_NORMAL_FILE), Text(kAllTypesText));
    filterBar_->AddCheckTool(kAddTypesTool, Text(kAddTypesText), art(wxART_PLUS), wxNullBitmap, Text(kAddTypesText));
    filterBar_->AddCheckTool(kExcludeTypesTool, Text(43825), art(wxART_MINUS), wxNullBitmap, Text(43825));
    filterBar_->AddCheckTool(kIncludeFolderTool, Text(43870), art(wxART_FOLDER), wxNullBitmap, Text(43870));
    const auto names = LoadFilterGroupNames(profile_);
    const wxArtID groupArt[kFilterGroupCount] = {wxART_EXECUTABLE_FILE, wxART_REPORT_VIEW, wxART_EDIT,
                                                 wxART_HARDDISK,        wxART_CDROM,       wxART_HELP_BOOK};
    for (int g = 0; g < kFilterGroupCount; ++g) {
        const wxString tip =
            g < 5 ? ToolTipOf(kGroupPromptText + unsigned(g)) : orv::gui::ToolkitText(names[size_t(g)]);
        filterBar_->AddTool(kGroupToolBase + g, orv::gui::ToolkitText(names[size_t(g)]), art(groupArt[g]), tip,
                            wxITEM_DROPDOWN);
        filterBar_->SetDropdownMenu(kGroupToolBase + g, new wxMenu);
    }
    filterBar_->Realize();
    filterBar_->Show(state_.ShowFilterBar());
    if (wxTheApp) wxTheApp->Bind(EVT_FILTER_GROUP_RENAMED, &CListPane::OnGroupRenamed, this);

    filterBar_->Bind(wxEVT_TOOL, [this](wxCommandEvent& e) {
        if (const ToolCommand* t = ToolCommandOf(e.GetId())) {
            ExecuteListCommand(t->command);
            return;
        }
        if (!OnCommand(e.GetId())) e.Skip();
    });
    // A group's menu is built from the groups as they are when it drops down.
    filterBar_->Bind(wxEVT_TOOL_DROPDOWN, [this](wxCommandEvent& e) {
        const int g = e.GetId() - kGroupToolBase;
        if (g >= 0 && g < kFilterGroupCount) filterBar_->SetDropdownMenu(e.GetId(), MakeGroupMenu(g).release());
        e.Skip();
    });
    filterBox_->Bind(wxEVT_TEXT_ENTER,
                     [this](wxCommandEvent&) { EnterTypeFilter(orv::gui::TextFromToolkit(filterBox_->GetValue())); });
    filterBox_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) { ChooseTypeFilter(e.GetSelection()); });
    UpdateFilterBox();
}

void CListPane::OnGroupRenamed(wxCommandEvent& e) {
    e.Skip();  // every pane relabels its own button
    const int g = e.GetInt();
    if (!filterBar_ || g < 0 || g >= kFilterGroupCount) return;
    const wxString name = orv::gui::ToolkitText(LoadFilterGroupNames(profile_)[size_t(g)]);
    if (wxToolBarToolBase* tool = filterBar_->FindById(kGroupToolBase + g)) {
        tool->SetLabel(name);
        if (g >= 5) tool->SetShortHelp(name);
        filterBar_->Realize();
    }
}

std::vector<std::string> CListPane::GroupPatterns(int group) const {
    std::vector<std::string> out;
    if (!typeGroups || group < 0 || group >= kFilterGroupCount) return out;
    const OpeningFilterGroups groups = typeGroups();
    for (const OpeningFilterRecord& r : groups[size_t(group)]) out.push_back(r.patterns);
    return out;
}

std::unique_ptr<wxMenu> CListPane::MakeGroupMenu(int group) const {
    auto menu = std::make_unique<wxMenu>();
    if (!typeGroups) return menu;
    const OpeningFilterGroups groups = typeGroups();
    const OpeningFilterGroup& records = groups[size_t(group)];
    if (records.empty()) return menu;
    // A group's ids hold 80 entries: the records beyond 79 (with "All of the Above") are not offered.
    const int count = std::min<int>(int(records.size()), kGroupItemSpan - 1);
    for (int i = 0; i < count; ++i)
        menu->Append(TypeGroupItemCommand(group, i), orv::gui::ToolkitText(records[size_t(i)].name));
    menu->Append(TypeGroupItemCommand(group, count), Text(kAllOfTheAboveText));
    menu->Append(kAllTypesTool, "*.*");
    return menu;
}

void CListPane::ShowSearchResults(const std::string& folderText) {
    state_.SetPaneMode(kPaneSearch);
    searchFolder_ = folderText;
    UpdateCaption();
}

void CListPane::ShowFolderList() {
    search_->RequestStop();
    state_.SetPaneMode(kPaneFolder);
    if (list_->HasFolder() || !list_->CurrentFolderText().empty()) list_->ShowFolder(list_->CurrentFolder());
    UpdateCaption();
}

void CListPane::Reshow() {
    UpdateFilterBox();
    if (state_.PaneMode() == kPaneSearch) {
        // The search results under the new filter: refused while the search runs.
        if (search_->IsSearching())
            SetStatus(LoadResourceText(40030));
        else
            search_->Refill();
    } else if (state_.PaneMode() == kPaneFtp) {
        if (ftpChild_ && RegisteredFtpChild().refill) RegisteredFtpChild().refill(ftpChild_);
    } else if (list_ && list_->HasFolder()) {
        list_->ShowFolder(list_->CurrentFolder());
    }
    UpdateCaption();
}

wxWindow* CListPane::ShowFtpMode() {
    // Already on show: every log batch of a transfer finds the view this way, and must not refill
    // the address box (what the user types there stays) or lay the pane out again.
    if (ftpChild_ && state_.PaneMode() == kPaneFtp && ftpChild_->IsShown() && ftpAddress_->IsShown()) return ftpChild_;
    if (!ftpChild_) {
        if (!RegisteredFtpChild().make) return nullptr;
        ftpChild_ = RegisteredFtpChild().make(*this, this);
        if (!ftpChild_) return nullptr;
        GetSizer()->Add(ftpChild_, 1, wxEXPAND);
    }
    if (state_.PaneMode() == kPaneSearch) search_->RequestStop();
    state_.SetPaneMode(kPaneFtp);
    list_->Hide();
    address_->Hide();
    ftpAddress_->Show();
    ftpChild_->Show();
    UpdateFtpAddressBox();
    Layout();
    UpdateCaption();
    return ftpChild_;
}

void CListPane::LeaveFtpMode() {
    if (ftpChild_) ftpChild_->Hide();
    ftpAddress_->Hide();
    address_->Show();
    list_->Show();
    Layout();
}

void CListPane::SetFtpCaption(const std::string& text) {
    ftpCaption_ = text;
    UpdateCaption();
}

void CListPane::AddFtpAddress(const std::string& path) {
    state_.FtpAddresses().Add(path, {});
    UpdateFtpAddressBox();
}

void CListPane::UpdateFtpAddressBox() {
    wxArrayString texts;
    for (const HistoryComboItem& item : state_.FtpAddresses().Items()) texts.Add(orv::gui::ShownText(item.text));
    ftpAddress_->Set(texts);
    if (!texts.empty()) ftpAddressBox_.Set(state_.FtpAddresses().Items().front().text);
}

void CListPane::EnterTypeFilter(const std::string& filter) {
    state_.TypeFilterEntered(filter);
    filterRevision_ = ~uint64_t(0);  // the box shows the filter as kept (lower case)
    Reshow();
}

void CListPane::ChooseTypeFilter(int n) {
    const auto& items = state_.Filters().Items();
    if (n < 0 || size_t(n) >= items.size()) return;
    state_.SetTypeFilter(items[size_t(n)].data.empty() ? items[size_t(n)].text : items[size_t(n)].data);
    filterBox_->ChangeValue(orv::gui::ToolkitText(FilterComboText(state_.TypeFilter())));
    Reshow();
}

void CListPane::ToggleFilterBar() {
    state_.SetShowFilterBar(!state_.ShowFilterBar());
    filterBar_->Show(state_.ShowFilterBar());
    toolbar_->ToggleTool(kFilterBarTool, state_.ShowFilterBar());
    Layout();
}

void CListPane::UpdateFilterBox() {
    const HistoryComboList& list = state_.Filters();
    if (list.Revision() == filterRevision_) return;
    filterRevision_ = list.Revision();
    wxArrayString texts;
    for (const HistoryComboItem& item : list.Items()) texts.Add(orv::gui::ShownText(item.text));
    filterBox_->Set(texts);
    filterBox_->ChangeValue(orv::gui::ToolkitText(FilterComboText(state_.TypeFilter())));
}

bool CListPane::GoBack() {
    if (state_.PaneMode() == kPaneFtp)
        return ftpChild_ && RegisteredFtpChild().command && RegisteredFtpChild().command(ftpChild_, kBackCommand);
    return !state_.GoBack([this](const std::string& entry) { ShowHistoryEntry(entry); }).empty();
}

bool CListPane::GoForward() {
    if (state_.PaneMode() == kPaneFtp)
        return ftpChild_ && RegisteredFtpChild().command && RegisteredFtpChild().command(ftpChild_, kForwardCommand);
    return !state_.GoForward([this](const std::string& entry) { ShowHistoryEntry(entry); }).empty();
}

void CListPane::ShowHistoryEntry(const std::string& entry) {
    if (!ShowFolderEntry(entry)) {
        SetStatus(FormatNotAFolder(entry));
        UpdateCaption();  // the buttons follow the step all the same
    }
}

void CListPane::ShowTotals() {
    if (state_.PaneMode() == kPaneFtp) return;  // the FTP view's totals are on show
    const TotalsPaneTexts texts = list_->TotalsTexts();
    totalsText_ = texts.size;
    // Why the list is empty, or which folder it shows in place of one that went, comes before
    // the count of its rows.
    if (!list_->FolderProblem().empty())
        SetCountStatus(list_->FolderProblem());
    else if (!folderNotice_.empty() && noticeFolder_ == list_->ShownFolderPath())
        SetCountStatus(folderNotice_);
    else
        SetCountStatus(texts.count);
    if (!onStatusText) WriteFrameStatus(texts.size, 1);
}

void CListPane::ShowSelectionTotals(const std::string& count, uint64_t size) {
    if (state_.PaneMode() == kPaneFtp) return;
    totalsText_ = FormatByteSize(size);
    SetCountStatus(count);
    if (!onStatusText) WriteFrameStatus(totalsText_, 1);
}

void CListPane::StartSlideshow() { list_->StartSlideshow(); }

void CListPane::SelectDateRange(std::time_t first, std::time_t last) {
    if (state_.PaneMode() == kPaneFtp) {
        if (ftpChild_ && RegisteredFtpChild().dateRange) RegisteredFtpChild().dateRange(ftpChild_, first, last);
        return;
    }
    auto dateOf = [](std::time_t t) {
        struct tm local {};
        localtime_r(&t, &local);
        return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    };
    list_->SelectByDateRange(dateOf(first), dateOf(last), wxGetKeyState(WXK_SHIFT), wxGetKeyState(WXK_CONTROL));
}

void CListPane::StepFile(const std::string& fromPath, int direction) {
    if (state_.PaneMode() == kPaneFtp) {
        if (ftpChild_ && RegisteredFtpChild().step) RegisteredFtpChild().step(ftpChild_, direction, fromPath);
        return;
    }
    list_->SelectListItem(direction, fromPath);
}

void CListPane::ShowFtpTotals(const std::string& count, const std::string& size) {
    totalsText_ = size;
    SetCountStatus(count);
    if (!onStatusText) WriteFrameStatus(size, 1);
}

void CListPane::SetCountStatus(const std::string& text) {
    if (lastStatusText) *lastStatusText = LastStatusTextOf(text);
    SetStatus(text);
}

void CListPane::SetStatus(const std::string& text) {
    statusText_ = text;
    if (onStatusText) {
        onStatusText(text);
        return;
    }
    WriteFrameStatus(text, 0);
}

void CListPane::WriteFrameStatus(const std::string& text, int field) {
    if (frameStatusTaken && frameStatusTaken()) return;
    if (auto* frame = wxDynamicCast(wxGetTopLevelParent(this), wxFrame))
        if (wxStatusBar* bar = frame->GetStatusBar(); bar && bar->GetFieldsCount() > field)
            frame->SetStatusText(gui::ShownText(text), field);
}

void CListPane::OnSetViewMode(int mode) {
    if (mode < 0 || mode >= kViewModeCount) return;
    wxBusyCursor wait;
    list_->SetViewMode(mode);
    UpdateToolBar();
}

void CListPane::SetSlider(int value) {
    if (!state_.SetSlider(value)) return;
    list_->SetThumbnailBox(state_.ThumbnailBox());
}

std::unique_ptr<wxMenu> CListPane::MakeViewMenu() const {
    auto menu = std::make_unique<wxMenu>();
    for (int mode : kViewMenuOrder) menu->AppendRadioItem(ViewModeCommand(mode), Text(kViewModeText[mode]));
    menu->Check(ViewModeCommand(state_.ViewMode()), true);
    return menu;
}

std::unique_ptr<wxMenu> CListPane::MakeSortMenu() const {
    auto menu = std::make_unique<wxMenu>();
    for (const SortEntry& e : kSortMenu) menu->AppendRadioItem(SortCommand(e.key), Text(e.text));
    menu->AppendSeparator();
    menu->Append(kReverseCommand, Text(kReverseText));
    if (menu->FindItem(SortCommand(state_.Sort().key))) menu->Check(SortCommand(state_.Sort().key), true);
    return menu;
}

int CListPane::RunBackgroundMenu(const wxPoint& screen) {
    // Program commands lie past the toolkit's menu ids: the menu's items carry ids of their own.
    const auto& kItems = kBackgroundItems;
    wxMenu menu;
    menu.AppendSubMenu(MakeViewMenu().release(), Text(kBackgroundViewText));
    menu.AppendSubMenu(MakeSortMenu().release(), Text(kBackgroundSortText));
    menu.AppendSeparator();
    const bool hasRows = list_->RowCount() > 0;
    for (size_t i = 0; i < std::size(kItems); ++i) {
        if (kItems[i].command == 0) {
            menu.AppendSeparator();
            continue;
        }
        const int id = kBackgroundItemBase + int(i);
        menu.Append(id, Text(kItems[i].text));
        const int c = kItems[i].command;
        if (c == kPrintListPreviewCommand || c == kPrintListCommand || c == kSaveListCommand) menu.Enable(id, hasRows);
        if (c == kNewFolderCommand) menu.AppendSubMenu(MakeNewSubmenu().release(), Text(kBackgroundNewText));
    }

    const int chosen =
        popupMenu ? popupMenu(menu, screen) : list_->GetPopupMenuSelectionFromUser(menu, list_->ScreenToClient(screen));
    if (chosen <= 0 || chosen == wxID_NONE) return 0;
    if (chosen >= kTemplateItemBase && size_t(chosen - kTemplateItemBase) < templates_.size()) {
        NewFromTemplate(templates_[size_t(chosen - kTemplateItemBase)]);
        return chosen;
    }
    if (chosen < kBackgroundItemBase || size_t(chosen - kBackgroundItemBase) >= std::size(kItems)) {
        OnCommand(chosen);  // the view and sort items
        return chosen;
    }
    switch (const int command = kItems[size_t(chosen - kBackgroundItemBase)].command) {
    case kRefreshCommand: Refresh(); break;
    case kPrintListPreviewCommand:
    case kPrintListCommand:
        PrintFileList(*list_, list_->CurrentFolderText(), command == kPrintListPreviewCommand);
        break;
    case kSaveListCommand: SaveFileListAs(); break;
    case kPropertiesCommand: list_->ShowFolderProperties(); break;
    default: ExecuteListCommand(command); break;
    }
    return chosen;
}

std::unique_ptr<wxMenu> CListPane::MakeNewSubmenu() {
    auto menu = std::make_unique<wxMenu>();
    templates_.clear();
    const std::filesystem::path folder = TemplatesFolder();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code fileEc;
        if (e.is_regular_file(fileEc) && e.path().filename().string().front() != '.')
            templates_.push_back(e.path().string());
    }
    std::sort(templates_.begin(), templates_.end());
    for (size_t i = 0; i < templates_.size() && i < size_t(kTemplateItemSpan); ++i) {
        const std::filesystem::path t(templates_[i]);
        menu->Append(kTemplateItemBase + int(i), orv::gui::ShownText(t.stem().native()));
    }
    if (templates_.empty()) {
        std::string none = LoadResourceText(kBackgroundNoTemplatesText);
        if (const size_t at = none.find("%s"); at != std::string::npos) none.replace(at, 2, folder.string());
        menu->Append(kTemplateItemBase + kTemplateItemSpan, orv::gui::ToolkitText(none));
        menu->Enable(kTemplateItemBase + kTemplateItemSpan, false);
    }
    return menu;
}

void CListPane::NewFromTemplate(const std::string& templatePath) {
    const std::string folder = list_->ShownFolderPath();
    if (folder.empty()) return;
    const std::string name =
        plat::shell::FreeNameIn(folder, std::filesystem::path(templatePath).filename().string(), false);
    if (name.empty()) return;
    const std::filesystem::path made = std::filesystem::path(folder) / name;
    std::error_code ec;
    // Never over a file that came meanwhile: the copy refuses an existing name.
    if (!std::filesystem::copy_file(templatePath, made, std::filesystem::copy_options::none, ec)) {
        SetStatus(made.string() + ": " + ec.message());
        return;
    }
    list_->RefreshRows(FolderChangeSet{false, {name}});
}

void CListPane::SaveFileListAs() {
    if (list_->RowCount() == 0) return;
    std::string dir = KeptFolder(profile_.GetString("List", "Dir"));
    if (dir.empty()) dir = GetListsFolder().string();
    std::string path = (std::filesystem::path(dir) / profile_.GetString("List", "Name", "MyList.txt")).string();
    if (askListFile) {
        if (!askListFile(path)) return;
    } else {
        std::string filter = LoadResourceText(kSaveListFilterText);
        if (!filter.empty() && filter.back() == '|') filter.pop_back();
        const std::filesystem::path p(path);
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        orv::gui::FileChoice choice{Text(kSaveListTitleText), p.parent_path(), p.filename(),
                                    orv::gui::ToolkitText(filter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT};
        const std::optional<std::filesystem::path> chosen = orv::gui::ChooseFile(this, choice);
        if (!chosen) return;
        path = chosen->native();
    }
    const std::optional<std::filesystem::path> named = SaveNameWithExtension(this, path, ".txt");
    if (!named) return;
    path = named->string();
    std::string error;
    if (!list_->SaveFileList(path, &error)) {
        // A failed write keeps the remembered name, and the old file as it was.
        list_->ReportError(path + ": " + error);
        return;
    }
    const std::filesystem::path saved(path);
    profile_.WriteString("List", "Name", saved.filename().string());
    if (!IsRemovedAtExit(saved.parent_path())) profile_.WriteString("List", "Dir", saved.parent_path().string());
}

bool CListPane::ExecuteListCommand(int command) {
    // In pane mode 2 the FTP view takes the list commands it knows.
    if (state_.PaneMode() == kPaneFtp && ftpChild_ && RegisteredFtpChild().command &&
        RegisteredFtpChild().command(ftpChild_, command))
        return true;
    if (std::find(std::begin(kListCommands), std::end(kListCommands), command) == std::end(kListCommands)) return false;
    // A command the pane's table turns off in this mode is refused (a key reaches it all the same).
    if (const std::optional<PaneRoute> route = RoutePaneCommand(command, Facts());
        route && (route->target == PaneTarget::kNone || route->enabled == false))
        return true;
    CFileListView& l = *list_;
    switch (command) {
    case 43933: l.SelectAll(); return true;
    case 41074: l.InvertSelection(); return true;
    case 43945: l.ClearSelection(); return true;
    case 43938: l.MarkSelection(true); return true;
    case 43940: l.MarkSelection(false); return true;
    case 10858: l.ToggleMarkSelection(); return true;
    case 43939: l.SelectMarked(); return true;
    case 43930: l.PutSelectionOnClipboard(false); return true;
    case 43929: l.PutSelectionOnClipboard(true); return true;
    case 41080: l.DeleteSelection(false); return true;
    case 41349: l.DeleteSelection(true); return true;
    case 43597: l.CopyOrMoveToFolder(false); return true;
    case 43598: l.CopyOrMoveToFolder(true); return true;
    case 43024: l.BeginRename(); return true;
    case 43617: l.ShowSelectionProperties(); return true;
    case 43366: l.CreateShortcuts(); return true;
    case 43931: l.PasteIntoSelection(); return true;
    case 43027: return l.ShowContextMenuAtSelection();
    case 43690: l.OpenSelection(); return true;
    case kOpenAsDefaultCommand: {
        // The first selected row opens in the program's viewer when it is a file.
        const auto selected = l.SelectedRows();
        if (!selected.empty() && !l.Row(selected.front()).IsFolder()) l.OpenItem(selected.front());
        return true;
    }
    case listcmd::kOpenAsText:
    case listcmd::kOpenAsRtf:
    case listcmd::kOpenAsImage:
    case listcmd::kOpenAsHex:
    case listcmd::kOpenAsMedia:
    case listcmd::kOpenInEditor:
    case listcmd::kSendFiles: l.RunRowCommand(command); return true;

    case kUpCommand: GoUp(); return true;
    case kBackCommand: GoBack(); return true;
    case kForwardCommand: GoForward(); return true;
    case kListViewsCommand: OnSetViewMode(NextViewMode(state_.ViewMode())); return true;
    case kNewFolderCommand: NewFolder(); return true;
    case kLockCommand:
        state_.ToggleLock();
        if (state_.IsLocked() && onLocked) onLocked();
        UpdateToolBar();
        UpdateCaption();
        return true;
    case kExcludeTypesCommand:
        // Nothing to exclude while every type is listed.
        if (state_.ToggleExcludeTypes()) Reshow();
        UpdateToolBar();
        return true;
    case kIncludeFolderCommand:
        state_.ToggleIncludeFolders();
        Reshow();
        UpdateToolBar();
        return true;
    default: return false;
    }
}

bool CListPane::OnCommand(int id) {
    const int mode = id - ViewModeCommand(0);
    if (mode >= 0 && mode < kViewModeCount) {
        OnSetViewMode(mode);
        return true;
    }
    const int key = id - SortCommand(0);
    if (key >= 0 && key < kListColumnCount) {
        if (RunFtpCommand(FtpSortCommandOf(key))) return true;  // pane mode 2 sorts the FTP view
        list_->SortBy(key);
        UpdateToolBar();
        return true;
    }
    if (id == kInvertSelectionCommand) {
        list_->InvertSelection();
        return true;
    }
    if (id == kAllTypesTool) {
        state_.ShowAllTypes();
        Reshow();
        return true;
    }
    if (id == kAddTypesTool) {
        state_.ToggleAddTypes();
        filterBar_->ToggleTool(kAddTypesTool, state_.AddTypes());
        return true;
    }
    if (id == kFilterBarTool) {
        ToggleFilterBar();
        return true;
    }
    if (id >= kGroupToolBase && id < kGroupToolBase + kFilterGroupCount) {
        if (state_.ApplyWholeTypeGroup(GroupPatterns(id - kGroupToolBase))) Reshow();
        return true;
    }
    if (id >= kGroupItemBase && id < kGroupItemBase + kGroupItemSpan * kFilterGroupCount) {
        const int g = (id - kGroupItemBase) / kGroupItemSpan, i = (id - kGroupItemBase) % kGroupItemSpan;
        std::vector<std::string> patterns = GroupPatterns(g);
        // The menu offers at most 79 records: its last entry is "All of the Above".
        if (patterns.size() >= size_t(kGroupItemSpan)) patterns.resize(kGroupItemSpan - 1);
        if (state_.ApplyTypeGroup(patterns, i)) Reshow();
        return true;
    }
    if (id == kReverseCommand) {
        if (RunFtpCommand(kFtpReverseCommand)) return true;
        state_.ReverseSort();
        list_->SortBy(state_.Sort().key);
        UpdateToolBar();
        return true;
    }
    return false;
}

void CListPane::UpdateToolBar() {
    // The drop-down menus show the current choices when they open next (the toolbar owns them).
    wxToolBarToolBase* viewTool = toolbar_->FindById(kViewTool);
    wxToolBarToolBase* sortTool = toolbar_->FindById(kSortTool);
    if (wxMenu* view = viewTool ? viewTool->GetDropdownMenu() : nullptr)
        view->Check(ViewModeCommand(state_.ViewMode()), true);
    if (wxMenu* sort = sortTool ? sortTool->GetDropdownMenu() : nullptr)
        if (sort->FindItem(SortCommand(state_.Sort().key))) sort->Check(SortCommand(state_.Sort().key), true);
    slider_->SetValue(state_.Slider());
    // Drawn in blue while it sizes thumbnails, in grey otherwise.
    slider_->SetColor(state_.SliderEnabled() ? kSliderOnColour : kSliderOffColour);
    slider_->Enable(state_.SliderEnabled());
    toolbar_->ToggleTool(kFilterBarTool, state_.ShowFilterBar());
    toolbar_->ToggleTool(kLockTool, state_.IsLocked());
    toolbar_->EnableTool(kUpTool, state_.PaneMode() == kPaneFolder && !ParentFolder().empty());
    if (filterBar_) {
        filterBar_->ToggleTool(kExcludeTypesTool, state_.ExcludeTypes());
        filterBar_->EnableTool(kExcludeTypesTool, !IsAllTypesFilter(state_.TypeFilter()));
        filterBar_->ToggleTool(kIncludeFolderTool, state_.IncludeFolders());
    }
}

std::string CListPane::ParentFolder() const {
    const std::string shown = list_ ? list_->ShownFolderPath() : std::string();
    // The desktop is the top of the namespace, whatever folder holds its files.
    if (shown.empty() || shown == "/" || list_->CurrentFolder().IsDesktop()) return {};
    const std::filesystem::path parent = std::filesystem::path(shown).parent_path();
    return parent.empty() ? std::string() : parent.string();
}

std::string CListPane::NewFolderTarget() const {
    if (!list_ || !list_->HasFolder()) return {};
    if (std::string path = list_->ShownFolderPath(); !path.empty()) return path;
    // A location GIO reaches takes new folders by its URI; Computer and the Trash take none.
    const plat::shell::ShellId& shown = list_->CurrentFolder();
    if (shown.IsDesktop() || shown.First().FirstKind() != plat::shell::ItemKind::kUri) return {};
    return ns_->DisplayNameOf(shown, plat::shell::NameKind::kForParsing).value_or(std::string());
}

std::string CListPane::NewFolder() {
    // Only while the folder list shows its folder with folders listed.
    if (state_.PaneMode() != kPaneFolder || !state_.IncludeFolders()) return {};
    const std::string parent = NewFolderTarget();
    if (parent.empty()) return {};
    std::string made;
    const std::string base = LoadResourceText(kNewFolderText);
    const int err = plat::shell::IsLocationUri(parent)
                        ? plat::shell::MakeFolderAt(parent, base.empty() ? "New Folder" : base, made)
                        : MakeNewFolder(parent, made, base.empty() ? "New Folder" : base);
    if (err) {
        SetStatus(parent + ": " + std::strerror(err));
        return {};
    }
    const std::string path = plat::shell::IsLocationUri(parent) ? plat::shell::ChildLocation(parent, made)
                                                                : (std::filesystem::path(parent) / made).string();
    list_->RememberNewFolder(path);
    // The list's own change: its row comes at once, selected for its name.
    list_->RefreshRows(FolderChangeSet{false, {made}});
    return path;
}

bool CListPane::GoUp() {
    if (state_.PaneMode() != kPaneFolder) return false;
    if (ShowsNamespaceFolder()) {
        plat::shell::ShellId parent;
        if (!NamespaceParent(parent)) return false;
        ShowFolderId(parent);
        return true;
    }
    const std::string parent = ParentFolder();
    return !parent.empty() && ShowFolder(parent);
}

bool CListPane::ShowsNamespaceFolder() const { return list_ && list_->HasFolder() && list_->ShownFolderPath().empty(); }

bool CListPane::NamespaceParent(plat::shell::ShellId& parent) const {
    if (!ShowsNamespaceFolder()) return false;
    const plat::shell::ShellId& shown = list_->CurrentFolder();
    if (shown.IsDesktop()) return false;
    // A folder right below the desktop (Computer, the Trash, a location) goes to the desktop.
    parent = shown.Parent().value_or(plat::shell::ShellId());
    return true;
}

void CListPane::ShowFolderId(const plat::shell::ShellId& id) {
    list_->ShowFolder(id);
    folderNotice_.clear();
    if (state_.PaneMode() == kPaneSearch) search_->RequestStop();
    if (state_.PaneMode() == kPaneFtp) LeaveFtpMode();
    state_.SetPaneMode(kPaneFolder);
    UpdateCaption();
}

PaneFacts CListPane::Facts() const {
    PaneFacts f;
    f.mode = state_.PaneMode();
    f.namespaceFolder = ShowsNamespaceFolder();
    f.includeFolders = state_.IncludeFolders();
    f.canGoBack = state_.CanGoBack();
    f.canGoForward = state_.CanGoForward();
    plat::shell::ShellId parent;
    f.canGoUp = f.namespaceFolder ? NamespaceParent(parent) : !ParentFolder().empty();
    f.canMakeFolder = list_ && !NewFolderTarget().empty();
    f.bothListsShown = bothListsShown && bothListsShown();
    f.locked = state_.IsLocked();
    f.filterBarShown = state_.ShowFilterBar();
    if (ftpChild_ && RegisteredFtpChild().canRun) {
        wxWindow* child = ftpChild_;
        f.ftpEnabled = [child](int command) { return RegisteredFtpChild().canRun(child, command); };
    }
    return f;
}

std::optional<PaneRoute> CListPane::CommandState(int command) const {
    std::optional<PaneRoute> route = RoutePaneCommand(command, Facts());
    if (!route || route->enabled) return route;
    // The list decides: the view modes are always on, the selection commands want rows, the
    // others selected rows.
    if ((command >= 40965 && command <= 40968) || command == 43836)
        route->enabled = true;
    else if (command == kSelectAllCommand || command == kClearSelectionCommand || command == kSelectMarkedCommand)
        route->enabled = list_ && list_->RowCount() > 0;
    else
        route->enabled = list_ && list_->HasSelectedRows();
    return route;
}

std::string CListPane::Caption() const {
    if (state_.PaneMode() == kPaneFtp) return ftpCaption_;
    if (state_.PaneMode() != kPaneSearch) return state_.CaptionText();
    std::string text = LoadResourceText(43669);
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, searchFolder_);
    if (!IsAllTypesFilter(state_.TypeFilter())) text += LoadResourceText(82);
    // A search stopped by the user says so: its rows are what it found until then.
    if (search_ && !search_->IsSearching() && search_->WasStopped()) text += LoadResourceText(kSearchStoppedText);
    return text;
}

void CListPane::UpdateCaption() {
    std::string text = Caption();
    caption_->SetCaption(text);
    // The progress band counts the rows received against the count the fill announced.
    const bool filling = list_->IsFilling() || search_->IsSearching();
    if (filling) {
        const size_t expected = list_->ExpectedRowCount();
        if (expected > 0) {
            progress_->SetRange(100);
            progress_->SetValue(static_cast<int>(std::min<size_t>(100, list_->RowCount() * 100 / expected)));
        } else {
            progress_->Pulse();
        }
    }
    UpdateAddressBox();
    if (state_.PaneMode() == kPaneFtp) {
        const FtpPaneChild& ftp = RegisteredFtpChild();
        toolbar_->EnableTool(kBackTool, ftpChild_ && ftp.canRun && ftp.canRun(ftpChild_, kBackCommand));
        toolbar_->EnableTool(kForwardTool, ftpChild_ && ftp.canRun && ftp.canRun(ftpChild_, kForwardCommand));
    } else {
        toolbar_->EnableTool(kBackTool, state_.CanGoBack());
        toolbar_->EnableTool(kForwardTool, state_.CanGoForward());
    }
    toolbar_->EnableTool(kUpTool, state_.PaneMode() == kPaneFolder && !ParentFolder().empty());
    if (filterBar_) filterBar_->EnableTool(kExcludeTypesTool, !IsAllTypesFilter(state_.TypeFilter()));
    if (progress_->IsShown() != filling) {
        progress_->Show(filling);
        Layout();
    }
}

int CListPane::HasListItems() const {
    if (state_.PaneMode() == kPaneFtp)
        return ftpChild_ && RegisteredFtpChild().rowCount && RegisteredFtpChild().rowCount(ftpChild_) > 0 ? 1 : 0;
    return list_ && list_->RowCount() > 0 ? 1 : 0;
}

void CListPane::Refresh() {
    if (state_.PaneMode() == kPaneFtp) {
        if (ftpChild_ && RegisteredFtpChild().command) RegisteredFtpChild().command(ftpChild_, 43651);
        return;
    }
    if (state_.PaneMode() == kPaneSearch) {
        if (onRepeatSearch) onRepeatSearch();
        return;
    }
    if (!list_ || (list_->CurrentFolderText().empty() && list_->RowCount() == 0)) return;
    // A folder that went while it was shown: the nearest folder above it that is still there.
    const std::string shown = list_->ShownFolderPath();
    std::error_code ec;
    if (!shown.empty() && !std::filesystem::is_directory(shown, ec)) {
        const std::string parent = NearestExistingFolder(shown);
        if (!parent.empty() && ShowFolder(parent)) {
            folderNotice_ = FolderGoneText(shown, parent);
            noticeFolder_ = list_->ShownFolderPath();
            SetStatus(folderNotice_);
            return;
        }
    }
    // Lists the folder again keeping the rows that did not change (and their pictures).
    list_->RefreshRows();
}

int CListPane::PendingOperations() const {
    if (!list_) return 0;
    return (list_->IsFilling() ? 1 : 0) + static_cast<int>(list_->Jobs().Pending());
}

}  // namespace orv
