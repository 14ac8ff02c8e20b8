/*
 * Shows a server folder chosen in the site tree as a sortable file list above a log of the
 * engine's status rows, and runs the commands on both. A listing reaches ShowFolder and goes into
 * the row model; FillList then filters and sorts it, and the virtual list reads its cells and
 * icons back from the model as it paints. Menus, keys and the host pane meet in RunCommand, which
 * hands server work to the site's connection or to the tree, so results arrive later as a new
 * listing or as log rows. The site may close at any moment, so actions look it up again through
 * Site and Ready. RegisterFtpPaneView plugs the view into the list pane and AttachTreeToPane feeds
 * it from the tree.
 */
#include "ftp/gui/FtpView.h"

#include <wx/artprov.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>

#include "common/ByteSizeText.h"
#include "common/DigitGrouping.h"
#include "common/FileTypeCodes.h"
#include "common/LocaleDates.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/gui/PathChooser.h"
#include "common/ShellItemsSpecial.h"
#include "common/TempFolder.h"
#include "common/gui/BrowseFolderDlg.h"
#include "filelist/FileListFill.h"
#include "filelist/gui/BaseListCtrl.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/ListIcons.h"
#include "filelist/gui/ListPane.h"
#include "filelist/gui/ShellDropTarget.h"
#include "imaging/formats/OpeningFilters.h"
#include "ftp/FtpDragPayload.h"
#include "ftp/FtpConnection.h"
#include "ftp/FtpDownloadOpener.h"
#include "ftp/FtpSiteDialogsCore.h"
#include "ftp/FtpTransferQueue.h"
#include "ftp/gui/FolderNameQuestion.h"
#include "ftp/gui/FtpSiteDialogs.h"
#include "ftp/gui/FtpTreeView.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/profile/Profile.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::ftp::gui {

namespace {
wxString U(const std::string& s) { return orv::gui::ShownText(s); }

constexpr unsigned kFolderTypeText = 30214;  // "File Folder"
constexpr unsigned kSaveListTitle = 575;     // "Get List File Name"
constexpr unsigned kSaveListFilter = 576;    // "List (*.TXT)|*.txt|All files (*.*)|*.*|"
constexpr unsigned kWriteErrorText = 486;    // "Error writing file"
constexpr unsigned kDownloadTitle = 65222;   // "Select a Directory to Download to"
constexpr unsigned kQuoteCaption = 43663;
constexpr unsigned kQuotePrompt = 43664;
constexpr uint16_t kAttrNormal = 0x80;
constexpr uint16_t kAttrDirectory = 0x10;
constexpr int kIconSize = 16;

constexpr int kRefreshCommand = 43651;
constexpr int kDeleteCommand = 41080;
constexpr int kRenameCommand = 43024;
constexpr int kMoveToCommand = 43705;
constexpr int kQuoteCommand = 43819;
constexpr int kHelpCommand = 43862;
constexpr int kChmodCommand = 30001;
constexpr int kDisconnectCommand = 43105;
constexpr int kUploadFilesCommand = 43106;
constexpr int kUploadFoldersCommand = 43650;
constexpr int kRememberFolderCommand = 43850;
// Type, Size, Modified Date and Attributes columns (9932 ..), shown or hidden.
constexpr int kFirstColumnCommand = 9932;
constexpr int kBackCommand = 43415;
constexpr int kForwardCommand = 43416;
constexpr int kOpenDefaultKeyCommand = 997;
constexpr int kOpenAssociatedCommand = 43690;
constexpr int kOpenInEditorCommand = 43661;
constexpr int kNewHexWindowCommand = 43383;

// What an opened row becomes: the viewer of a type code (0: the name's type), the desktop's
// program for the type (503) or the text editor program (505).
struct OpenCommand {
    int command;
    // Kinds are never negative, which leaves -1 free in OpenKindOfCommand for "not an open
    // command"; 0 is a real kind, so callers test for >= 0.
    int kind;
};
constexpr OpenCommand kOpenCommands[] = {
    {CMD_FTPV_OPEN_DEFAULT, 0},
    {kOpenDefaultKeyCommand, 0},
    {43381, 500},
    {40962, 501},
    {kNewHexWindowCommand, 502},
    {43791, 219},
    {CMD_FTPV_OPEN_TEXT, 550},
    {43790, 306},
    {43846, 557},
    {43834, 504},
    {kOpenAssociatedCommand, 503},
    {kOpenInEditorCommand, 505},
};

// The row menu's "Open As" submenu: the viewer kinds a row can be opened as.
constexpr std::pair<int, const char*> kOpenAsItems[] = {
    {43791, "Image"},    {CMD_FTPV_OPEN_TEXT, "Text"}, {43790, "RTF"},     {43846, "HTML"},
    {43834, "Resource"}, {43381, "Media Player"},      {40962, "ActiveX"}, {kNewHexWindowCommand, "Hex"},
};

// The header's column chooser: the columns of a file list, those the view cannot show disabled
// (Name always shows), then Default widths.
constexpr int kNameColumnCommand = 9930;
// The order here is the order of the header menu. The commands count from 9932 for Type, so 9933
// is Size and 9935 is Attributes.
constexpr struct {
    int command;  // 0: a column the view has not
    unsigned text;
} kColumnMenuItems[] = {{kNameColumnCommand, 136},
                        {0, 90},  // Folder
                        {kFirstColumnCommand, 71},
                        {kFirstColumnCommand + 1, 88},
                        {kFirstColumnCommand + 2, 89},
                        {kFirstColumnCommand + 3, 669},
                        {0, 58079}};  // Image Size

// The background menu's View submenu.
constexpr std::pair<int, const char*> kViewMenuItems[] = {{CMD_FTPV_SHOW_GRID, "Show &Grid"},
                                                          {CMD_FTPV_FULL_ROW, "&Full Row Selection"}};

// The context menus: on rows, what acts on them (and the Open As submenu); on the background,
// the folder's commands.
constexpr std::pair<int, const char*> kRowMenuItems[] = {{CMD_FTPV_OPEN_DEFAULT, "Open As Default"},
                                                         {kOpenAssociatedCommand, "Open"},
                                                         {kOpenInEditorCommand, "Edit"},
                                                         {CMD_FTPV_DOWNLOAD, "Download..."},
                                                         {kRenameCommand, "Rename"},
                                                         {kDeleteCommand, "Delete"},
                                                         {kMoveToCommand, "Move to..."},
                                                         {kChmodCommand, "CHMOD..."}};
constexpr std::pair<int, const char*> kFolderMenuItems[] = {{kRefreshCommand, "Refresh"},
                                                            {kUploadFilesCommand, "Upload Files..."},
                                                            {kUploadFoldersCommand, "Upload Folders..."},
                                                            {CMD_FTPV_SAVE_LIST, "Save File List..."},
                                                            {kDisconnectCommand, "Disconnect"}};

// What RunCommand answers besides the open kinds above (and the file-type range); every other
// command is not the view's.
constexpr int kViewCommands[] = {CMD_FTPV_DOWNLOAD,
                                 kDeleteCommand,
                                 kRenameCommand,
                                 kMoveToCommand,
                                 kChmodCommand,
                                 kQuoteCommand,
                                 kHelpCommand,
                                 kRefreshCommand,
                                 CMD_FTPV_SAVE_LIST,
                                 CMD_FTPV_SELECT_ALL,
                                 CMD_FTPV_CLEAR_SELECTION,
                                 CMD_FTPV_SHOW_GRID,
                                 CMD_FTPV_FULL_ROW,
                                 CMD_FTPV_SORT_NAME,
                                 CMD_FTPV_SORT_TYPE,
                                 CMD_FTPV_SORT_SIZE,
                                 CMD_FTPV_SORT_DATE,
                                 CMD_FTPV_REVERSE,
                                 CMD_FTPV_DEFAULT_COLUMNS,
                                 CMD_FTPV_CLEAR_STATUS,
                                 kBackCommand,
                                 kForwardCommand,
                                 kRememberFolderCommand,
                                 kDisconnectCommand,
                                 kUploadFilesCommand,
                                 kUploadFoldersCommand,
                                 kFirstColumnCommand,
                                 kFirstColumnCommand + 1,
                                 kFirstColumnCommand + 2,
                                 kFirstColumnCommand + 3};

bool IsViewCommand(int command) {
    return std::find(std::begin(kViewCommands), std::end(kViewCommands), command) != std::end(kViewCommands);
}

// The open kind of a command (the file-type submenu's ids give their type code); -1: none.
int OpenKindOfCommand(int command) {
    // The table comes before the id range, so a command listed in it keeps its kind even if its id
    // also lies in the range.
    for (const OpenCommand& c : kOpenCommands)
        if (c.command == command) return c.kind;
    // The range spans six groups of ids. An id in it without a file type converts to 0 and falls
    // through to -1; returning the 0 would turn it into "open by the name's type".
    if (command >= int(kFirstOpenAsCommand) && command < int(kFirstOpenAsCommand + 6 * kOpenAsCommandsPerGroup))
        if (const uint16_t code = CommandIdToFileType(uint32_t(command))) return code;
    return -1;
}

// The file list's columns: Name, Type, Size, Modified, Attributes (never filled for remote files).
std::vector<BaseListColumn> RemoteColumns() {
    // The position in this list is the column index: CellText switches on it and the column
    // commands count from it (9932 is Type, index 1). A column put in the middle shifts both. The
    // third value is the sort key, with -1 for a column that has none.
    return {{136, 200, kRemoteKeyName, false},
            {71, 125, kRemoteKeyType, false},
            {88, 100, kRemoteKeySize, true},
            {89, 125, kRemoteKeyDate, false},
            {669, 0, -1, false}};
}

// The local short date and the time without seconds.
std::string FormatRemoteTime(int64_t when) {
    const time_t t = static_cast<time_t>(when);
    struct tm local {};
    // localtime_r writes into the caller's struct, so the result does not depend on the static
    // buffer that localtime shares between callers.
    localtime_r(&t, &local);
    const DateLocale& locale = DateLocale::User();
    return locale.Format(locale.ShortDateFormat(), local) + " " + locale.Format(locale.ShortTimeFormat(), local);
}
}  // namespace

namespace {
// The live views by their drag-source id: a drop on a local window finds the view of a drag here.
std::map<uint64_t, CFTPView*>& LiveViews() {
    // The map holds plain pointers. The constructor adds the view and the destructor erases it, so
    // a pointer found here belongs to a view that still exists. As a local static the map is built
    // on first use.
    static std::map<uint64_t, CFTPView*> views;
    return views;
}
}  // namespace

// Builds the lists and the splitter from the stored settings, then binds the events. Each list
// gets its cell and image callbacks before InitReportColumns and before it has rows, because a
// virtual list keeps no text of its own and asks for it while painting.
CFTPView::CFTPView(wxWindow* parent, plat::Profile& profile, int paneIndex, FtpViewHost host)
    : wxPanel(parent, wxID_ANY), profile_(profile), paneIndex_(paneIndex), host_(std::move(host)) {
    SetName("FtpView");
    icons_ = std::make_unique<CListIcons>();
    // Folder rows share one icon index and one type text, so both are looked up once here instead
    // of on each repaint.
    folderIcon_ = GetSmallIconIndexByAttributes("folder", kAttrDirectory);
    folderTypeText_ = LoadResourceText(kFolderTypeText);

    // The split ratio: an invalid setting becomes 2/3 and is written back.
    const StatusRatio r = ParseStatusRatio(profile_.GetString("Settings", "Ratio"));
    ratio_ = r.value;
    if (r.writeBack) profile_.WriteString("Settings", "Ratio", FormatStatusRatio(ratio_));
    statusShown_ = profile_.GetInt("FTP", "Status", 1) != 0;

    splitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3DSASH);
    splitter_->SetMinimumPaneSize(kStatusMinPane);
    // Gravity equal to the ratio lets the splitter divide a change of height in the same
    // proportion; RelayoutPanes then puts the line exactly where the ratio wants it.
    splitter_->SetSashGravity(ratio_);
    list_ = new CBaseListCtrl(splitter_, profile_, "ftp", RemoteColumns());
    list_->SetName("FtpFileList");
    // Without this style the control opens no edit field, and the Rename command, which goes
    // through EditLabel, would have no effect.
    list_->SetWindowStyleFlag(list_->GetWindowStyleFlag() | wxLC_EDIT_LABELS);
    list_->cellText = [this](long row, int column) { return CellText(row, column); };
    list_->rowImage = [this](long row) { return RowImage(row); };
    list_->onSortChanged = [this] { Resort(); };
    list_->InitReportColumns();
    auto* images = new wxImageList(kIconSize, kIconSize, true, 0);
    // Row images are plain indices into this list, so it must reach at least as far as the
    // folder's icon. FillList extends it again when the file types of a folder need higher
    // indices.
    icons_->Extend(*images, folderIcon_, kIconSize);
    // AssignImageList passes ownership to the control, unlike SetImageList, so nothing here
    // deletes the images.
    list_->AssignImageList(images, wxIMAGE_LIST_SMALL);

    statusPanel_ = new wxPanel(splitter_);
    statusCaption_ = new wxStaticText(statusPanel_, wxID_ANY, "Status:");
    // The log: a virtual report list over the StatusLog; its column widths and order are kept
    // as "status tab %u" and "status array %u". Its columns do not sort.
    statusList_ = new CBaseListCtrl(
        statusPanel_, profile_, "status",
        {{42912, 100, -1, false}, {42913, 100, -1, true}, {42901, 100, -1, true}, {42914, 400, -1, false}});
    statusList_->SetName("FtpStatusList");
    statusList_->cellText = [this](long item, int column) -> wxString {
        // The control can ask for a row that a cleared log no longer has, so the index is checked
        // on each call.
        if (item < 0 || size_t(item) >= log_.Size()) return {};
        const StatusRow& r = log_.Row(size_t(item));
        if (r.blank) return {};
        switch (column) {
        case 0: return U(StatusKindText(r.kind));
        case 1: return U(r.site);
        case 2: return U(r.code);
        case 3: return U(r.message);
        default: return {};
        }
    };
    statusList_->rowImage = [this](long item) {
        if (item < 0 || size_t(item) >= log_.Size() || log_.Row(size_t(item)).blank) return -1;
        return static_cast<int>(log_.Row(size_t(item)).kind);
    };
    statusList_->InitReportColumns();
    // The six row icons, from the icon theme: received, sent, connecting, connected, failed, closed.
    auto* statusImages = new wxImageList(kIconSize, kIconSize, true, 0);
    // The row's kind serves directly as the image index, so this order must follow the numeric
    // order of the kinds. A new kind needs its icon at the same position.
    const wxArtID statusIcons[kStatusRowKindCount] = {wxART_GO_DOWN,   wxART_GO_UP, wxART_GO_FORWARD,
                                                      wxART_TICK_MARK, wxART_ERROR, wxART_CROSS_MARK};
    for (const wxArtID& id : statusIcons) {
        wxBitmap bmp = wxArtProvider::GetBitmap(id, wxART_LIST, wxSize(kIconSize, kIconSize));
        // An icon theme may lack one of these. The information icon fills the gap, because an
        // image left out would move the later ones down by one and give their kinds the wrong
        // icon.
        if (!bmp.IsOk()) bmp = wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_LIST, wxSize(kIconSize, kIconSize));
        statusImages->Add(bmp);
    }
    statusList_->AssignImageList(statusImages, wxIMAGE_LIST_SMALL);
    auto* ss = new wxBoxSizer(wxVERTICAL);
    ss->Add(statusCaption_, 0, wxLEFT | wxTOP | wxBOTTOM, 2);
    ss->Add(statusList_, 1, wxEXPAND);
    statusPanel_->SetSizer(ss);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(splitter_, 1, wxEXPAND);
    SetSizer(sizer);
    if (statusShown_)
        splitter_->SplitHorizontally(list_, statusPanel_);
    else {
        // Initialize makes the list the splitter's single window. The log panel is a child of the
        // splitter all the same and would stay visible without the Hide.
        splitter_->Initialize(list_);
        statusPanel_->Hide();
    }

    splitter_->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, [this](wxSplitterEvent& e) {
        e.Skip();
        // A handler of this event may still change the position, so the ratio is taken from the
        // splitter once the event is over.
        CallAfter([this] { OnSashChanged(); });
    });
    splitter_->Bind(wxEVT_SPLITTER_DOUBLECLICKED, [](wxSplitterEvent& e) { e.Veto(); });  // never unsplit
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        // The sizer gives the splitter its new height after this handler has skipped the event; a
        // height read right here would still be the old one.
        CallAfter([this] { RelayoutPanes(); });
    });
    list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CFTPView::OnActivated, this);
    list_->Bind(wxEVT_LIST_END_LABEL_EDIT, &CFTPView::OnEndLabelEdit, this);
    list_->Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, [this](wxListEvent& e) {
        // A rename needs the connection, so the edit field does not open without one. The row is
        // checked too, since OnEndLabelEdit relies on editRow naming a row of the model.
        if (!Ready() || e.GetIndex() < 0 || size_t(e.GetIndex()) >= model_.RowCount()) {
            e.Veto();
            return;
        }
        list_->editRow = e.GetIndex();
    });
    // Supplies the edit field's text in the toolkit's form of the name, which OnEndLabelEdit turns
    // back into the server's bytes. A negative row becomes a huge size_t and fails the same range
    // test.
    list_->editText = [this](long row) {
        return size_t(row) < model_.RowCount() ? orv::gui::ToolkitFileName(model_.Row(size_t(row)).name) : wxString();
    };
    list_->Bind(wxEVT_LIST_KEY_DOWN, &CFTPView::OnKey, this);
    showWxTimer_.SetOwner(this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnShowTimer(); }, showWxTimer_.GetId());
    list_->Bind(wxEVT_LIST_BEGIN_DRAG, [this](wxListEvent&) { StartDrag(false); });
    list_->Bind(wxEVT_LIST_BEGIN_RDRAG, [this](wxListEvent&) { StartDrag(true); });
    // The id travels in the drag's payload and leads a drop back to this view through LiveViews,
    // so it is entered in both registries before any drag can start.
    dragSourceId_ = FtpDragRegistry::Get().AddSource();
    LiveViews()[dragSourceId_] = this;
    dropTarget_ = new FtpDropTarget(*this);
    // The list owns the drop target from here on; dropTarget_ is a plain pointer that must not be
    // deleted.
    list_->SetDropTarget(dropTarget_);
    list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
        e.Skip();
        ShowSelectionStatus();
        // A click (the toolkit has selected the row when it arrives) previews the row unless the
        // "no preview" option is on; keys preview through HandleListKey.
        const wxMouseState m = wxGetMouseState();
        // Clicks with Shift, Ctrl or Alt build up a selection and do not preview. A selection made
        // by code also raises this event, but normally with no button down.
        if (m.LeftIsDown() && !m.ShiftDown() && !m.ControlDown() && !m.AltDown())
            CallAfter([this, row = e.GetIndex()] {
                // The call runs after the click is done, when another folder may be on show;
                // OpenRow checks the row again for that reason.
                if (!NoPreview()) OpenRow(row, 0);
            });
    });
    auto popUp = [this](std::unique_ptr<wxMenu> menu, const std::vector<int>& commands) {
        // Item ids run on from kFirstMenuItemId in step with the commands vector, so the
        // difference is the index: the third item gives 2 and runs commands[2]. A dismissed menu
        // returns wxID_NONE, which the range check turns away.
        const int chosen = list_->GetPopupMenuSelectionFromUser(*menu) - kFirstMenuItemId;
        if (chosen >= 0 && size_t(chosen) < commands.size()) RunMenuChoice(commands[size_t(chosen)]);
    };
    list_->Bind(wxEVT_CONTEXT_MENU, [this, popUp](wxContextMenuEvent&) {
        std::vector<int> commands;
        std::unique_ptr<wxMenu> menu = MakeListMenu(commands);
        popUp(std::move(menu), commands);
    });
    // A right click on the header: the columns to show.
    list_->Bind(wxEVT_LIST_COL_RIGHT_CLICK, [this, popUp](wxListEvent&) {
        std::vector<int> commands;
        std::unique_ptr<wxMenu> menu = MakeColumnMenu(commands);
        popUp(std::move(menu), commands);
    });
    statusList_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
        wxMenu menu;
        menu.Append(kFirstMenuItemId, U(LoadResourceText(CMD_FTPV_CLEAR_STATUS)));
        if (statusList_->GetPopupMenuSelectionFromUser(menu) == kFirstMenuItemId) RunCommand(CMD_FTPV_CLEAR_STATUS);
    });
}

CFTPView::~CFTPView() {
    showWxTimer_.Stop();
    // The view leaves both registries before its parts go, so a drop that comes later finds no
    // view instead of a half-destroyed one.
    LiveViews().erase(dragSourceId_);
    FtpDragRegistry::Get().RemoveSource(dragSourceId_);
    // The column layouts are read from the live controls, so they have to be saved before
    // DestroyChildren.
    statusList_->SaveColumnLayout();
    list_->SaveColumnLayout();
    // The lists go while the view's members still live: their last events reach a whole view.
    DestroyChildren();
}

wxListCtrl& CFTPView::StatusList() { return *statusList_; }

// Looks the site up anew on each call and gives null when the tree is gone, no folder is on show
// or the item has left the model. The pointer is good for the moment only: look it up again after
// a dialog, a menu or a deferred call.
FtpSite* CFTPView::Site() const {
    CFTPTreeView* tree = tree_.get();
    if (!tree || !item_ || !tree->Model().Exists(item_)) return nullptr;
    return tree->Model().GetItemSite(item_);
}

bool CFTPView::Ready() const {
    const FtpSite* s = Site();
    return s && s->Ready();
}

std::string CFTPView::FullPath(const std::string& name) const {
    return JoinPathWithSeparator(model_.RemotePath(), name, '/');
}

// Takes a listing from the tree, or empties the view when the item is 0. The tree, the item and
// the history are set before the model takes the rows, so whatever FillList reports to the host
// already belongs to the new folder.
void CFTPView::ShowFolder(CFTPTreeView* tree, SiteItemId item, const std::string& folderPath, SharedListing listing) {
    if (!item) {
        ClearList();
        return;
    }
    list_->LoadColumnLayout();
    // The tree names folders with a closing "/"; the view shows them without it ("/" stays).
    std::string remotePath = folderPath;
    while (remotePath.size() > 1 && remotePath.back() == '/') remotePath.pop_back();
    tree_ = tree;
    if (tree) {
        // A site's own item lists under its first child.
        FtpSiteTree& m = tree->Model();
        if (item && m.Exists(item) && m.GetSiteItem(item) == item && !m.Children(item).empty())
            item = m.Children(item).front();
    }
    item_ = item;
    // The tree's history of folders shown: compared with case, as server paths are.
    if (!navigating_ && history_.GetCurrent() != remotePath) history_.Add(remotePath);
    if (host_.addAddress) host_.addAddress(remotePath);
    model_.Show(remotePath, std::move(listing));
    FillList();
}

// Setting item_ to 0 makes Site and Ready fail, which turns off the commands that need a server.
// The log, the history and the tree pointer are kept, so the next ShowFolder carries on from
// there.
void CFTPView::ClearList() {
    model_.Clear();
    item_ = 0;
    list_->dropRow = -1;
    list_->SetItemCount(0);
    list_->Refresh();
    if (host_.setCaption) host_.setCaption({});
}

// Rebuilds the rows from the listing the model already holds, without asking the server, so a
// changed type filter shows at once. The rows, their icons and their order must be ready before
// SetItemCount, because from then on the list asks for cells and images by index.
void CFTPView::FillList() {
    const std::string filter = host_.typeFilter ? host_.typeFilter() : std::string("*.*");
    if (!model_.HasFolder()) {
        list_->SetItemCount(0);
        return;
    }
    if (IsAllTypesFilter(filter))
        model_.Fill(nullptr);
    else
        model_.Fill([filter](const std::string& name) {
            // A name without an extension matches no type.
            return name.find('.') != std::string::npos && MatchesTypeFilter(name, filter);
        });
    if (host_.setCaption) host_.setCaption(RemoteListCaption(model_.RemotePath(), filter.empty() ? "*.*" : filter));
    // Icons of the rows' types, loaded once into the image list.
    if (wxImageList* images = list_->GetImageList(wxIMAGE_LIST_SMALL)) {
        // Finds the highest icon index in use, starting with the folder's, so folder rows need no
        // look. With 40 images loaded (0 to 39) a highest index of 52 extends the list; one of 39
        // does not.
        int top = folderIcon_;
        for (size_t r = 0; r < model_.RowCount(); ++r)
            if (!model_.Row(r).isFolder)
                top = std::max(top, GetSmallIconIndexByAttributes(model_.Row(r).name, kAttrNormal));
        if (top >= images->GetImageCount()) icons_->Extend(*images, top, kIconSize);
    }
    model_.Sort(list_->SortKey(), list_->SortDirection());
    // The virtual list keeps its selection by row number. Left alone, row 3 would stay selected
    // and now be another file, which Delete or Move would then act on.
    list_->SelectAllRows(false);
    list_->SetItemCount(long(model_.RowCount()));
    list_->Refresh();
    ShowTotals();
    if (auto span = model_.DateSpan(); span && host_.dateSpan) host_.dateSpan(span->first, span->second);
}

// Sorting moves the files under the same row numbers, so the selection is dropped instead of
// passing to whatever files land there. The count does not change and needs no update.
void CFTPView::Resort() {
    model_.Sort(list_->SortKey(), list_->SortDirection());
    list_->SelectAllRows(false);
    list_->Refresh();
}

// Called by the virtual list for each cell it paints. Rows are checked because the model can be
// emptied before the control learns its new count; Attributes ends in the default case and stays
// blank.
wxString CFTPView::CellText(long row, int column) const {
    if (row < 0 || size_t(row) >= model_.RowCount()) return {};
    const RemoteItem& item = model_.Row(size_t(row));
    switch (column) {
    case 0: return U(item.name);
    case 1: return U(item.isFolder ? folderTypeText_ : GetShellTypeNameByName(item.name));
    case 2: return item.isFolder ? wxString() : U(FormatInt64WithCommas(int64_t(item.size)));
    // A time of 0 counts as unknown and leaves the cell blank, where formatting it would show a
    // date around the start of 1970.
    case 3: return item.modified ? U(FormatRemoteTime(item.modified)) : wxString();
    default: return {};
    }
}

int CFTPView::RowImage(long row) const {
    if (row < 0 || size_t(row) >= model_.RowCount()) return -1;
    const RemoteItem& item = model_.Row(size_t(row));
    return item.isFolder ? folderIcon_ : GetSmallIconIndexByAttributes(item.name, kAttrNormal);
}

void CFTPView::ShowTotals() {
    // The last argument is 1 for the totals of the whole folder; ShowSelectionStatus passes 0 for
    // its counts.
    const ObjectCountPaneTexts t = ObjectCountTexts(model_.RowCount(), model_.TotalSize(), 1);
    ShowCounts(*t.pane0, *t.pane1);
}

// A host that takes totals gets the two texts apart. Otherwise they are joined with a space into
// one status text, which Status drops when the host has no place for it either.
void CFTPView::ShowCounts(const std::string& count, const std::string& size) {
    if (host_.totals)
        host_.totals(count, size);
    else
        Status(count + " " + size);
}

// The list and the model share their row numbers, because the model does the filtering and the
// sorting. Numbers past the model's end are left out, so callers may index the model with the
// result directly.
std::vector<size_t> CFTPView::SelectedModelRows() const {
    std::vector<size_t> rows;
    for (long r : list_->SelectedRows())
        if (size_t(r) < model_.RowCount()) rows.push_back(size_t(r));
    return rows;
}

void CFTPView::ShowSelectionStatus() {
    const RemoteSelectionTotals t = model_.SelectionTotals(SelectedModelRows());
    if (t.count == 0) return;
    const ObjectCountPaneTexts texts = ObjectCountTexts(t.count, t.fileBytes, 0);
    ShowCounts(*texts.pane0, *texts.pane1);
}

void CFTPView::Status(const std::string& text) {
    if (host_.statusText) host_.statusText(text);
}

bool CFTPView::Ask(const std::string& caption, const std::string& prompt, std::string& value,
                   FolderQuestionAnswer answer) {
    if (askText) return askText(caption, prompt, value);
    return AskFolderNameText(this, caption, prompt, value, answer);
}

// ---- status area ----

void CFTPView::AddStatusRows(std::vector<StatusRow> rows) {
    // A site that closed took its folders with it: the rows of one of them go too.
    if (item_ && (!tree_ || !tree_->Model().Exists(item_))) ClearList();
    // Rows that arrive while the log is hidden are dropped, not stored, so the log starts from
    // what it held before when it is shown again.
    if (!statusShown_ || rows.empty()) return;
    // The log follows its end until the user moves it; moved back to the end it follows again.
    // Only a move away from where the log last put itself counts: a list not laid out yet (or
    // that has not scrolled yet) keeps following.
    const long count = statusList_->GetItemCount();
    // The position is measured before the new rows go in. Measured afterwards, a list that stood
    // at its end would seem to be above it and would stop following.
    const long perPage = statusList_->GetCountPerPage();
    const long top = statusList_->GetTopItem();
    // Say the log last scrolled itself to top row 80. If the top is still 80, nobody moved it and
    // followEnd_ stays as it is; if it is 30, the user scrolled and StatusListAtEnd decides again.
    // A page of one row or less means the list has no real size yet.
    if (count > 0 && perPage > 1 && top != followTop_) followEnd_ = StatusListAtEnd(top, perPage, count);
    log_.Add(std::move(rows));
    statusList_->SetItemCount(long(log_.Size()));
    if (followEnd_) {
        statusList_->EnsureVisible(long(log_.Size()) - 1);
        // The top row is read back after scrolling, so that the log's own move is not taken for
        // one of the user's at the next call.
        followTop_ = statusList_->GetTopItem();
    }
    statusList_->Refresh();
}

void CFTPView::SetStatusShown(bool shown) {
    if (shown == statusShown_) return;
    statusShown_ = shown;
    if (shown) {
        statusPanel_->Show();
        splitter_->SplitHorizontally(list_, statusPanel_);
        RelayoutPanes();
    } else {
        // Unsplit hides the panel itself and leaves it a child of the splitter, ready for the next
        // SplitHorizontally.
        splitter_->Unsplit(statusPanel_);
    }
}

void CFTPView::RelayoutPanes() {
    if (!statusShown_ || !splitter_->IsSplit()) return;
    const int height = splitter_->GetClientSize().GetHeight();
    if (height <= 0) return;
    laying_ = true;
    // The split line is the middle of the sash.
    const int sash = splitter_->GetSashSize();
    // SetSashPosition wants the top edge of the sash. A split line at 400 with a sash of 6 gives
    // 397, and OnSashChanged adds the 3 back.
    splitter_->SetSashPosition(StatusSplitLine(height, sash, ratio_) - sash / 2);
    laying_ = false;
}

void CFTPView::OnSashChanged() {
    if (laying_ || !splitter_->IsSplit()) return;
    const int height = splitter_->GetClientSize().GetHeight();
    // A window that is not laid out yet has no height, and the ratio below divides by it.
    if (height <= 0) return;
    // The list's share of the height, measured to the middle of the sash: a position of 397 with a
    // sash of 6 in a height of 600 gives 400 / 600, about 0.667. A share that is not strictly
    // between 0 and 1 is neither used nor saved.
    const double ratio = (splitter_->GetSashPosition() + splitter_->GetSashSize() / 2.0) / height;
    if (!(ratio > 0 && ratio < 1)) return;
    ratio_ = ratio;
    splitter_->SetSashGravity(ratio_);
    profile_.WriteString("Settings", "Ratio", FormatStatusRatio(ratio_));
}

// ---- commands ----

std::vector<int> FtpViewCommands() {
    // The file-type ids of the "Open As" range are left out here, although RunCommand answers them
    // as well.
    std::vector<int> all;
    for (const OpenCommand& c : kOpenCommands) all.push_back(c.command);
    all.insert(all.end(), std::begin(kViewCommands), std::end(kViewCommands));
    return all;
}

std::vector<int> FtpViewMenuCommands() {
    std::vector<int> all;
    for (const auto& [id, text] : kRowMenuItems) all.push_back(id);
    for (const auto& [id, text] : kOpenAsItems) all.push_back(id);
    for (const auto& [id, text] : kFolderMenuItems) all.push_back(id);
    for (const auto& [id, text] : kViewMenuItems) all.push_back(id);
    for (const auto& item : kColumnMenuItems)
        if (item.command && item.command != kNameColumnCommand) all.push_back(item.command);
    all.push_back(CMD_FTPV_DEFAULT_COLUMNS);
    all.push_back(CMD_FTPV_CLEAR_STATUS);  // the status list's menu
    return all;
}

std::unique_ptr<wxMenu> CFTPView::MakeListMenu(std::vector<int>& commands) const {
    // On rows: what acts on them; on the background: the folder's commands and the View
    // submenu. The program's command ids lie above the toolkit's menu ids: the items get their
    // own and the chosen one runs its command after the menu has closed.
    auto menu = std::make_unique<wxMenu>();
    commands.clear();
    // Each call adds one menu item and one command, which keeps item ids and vector indices in
    // step. An item added without its command would make the ones after it run the wrong thing.
    auto add = [&](wxMenu& to, int command, const char* text, bool check = false) {
        const int item = kFirstMenuItemId + int(commands.size());
        commands.push_back(command);
        if (check) {
            to.AppendCheckItem(item, text);
            // Any checked command other than the grid shows the full-row state, so a third check
            // item would need a case of its own.
            to.Check(item, command == CMD_FTPV_SHOW_GRID ? list_->Grid() : list_->FullRow());
        } else {
            to.Append(item, text);
        }
        to.Enable(item, IsCommandEnabled(command));
    };
    if (list_->GetSelectedItemCount() > 0) {
        for (const auto& [id, text] : kRowMenuItems) add(*menu, id, text);
        // The row as a given kind of file, whatever its name says.
        auto* openAs = new wxMenu;
        for (const auto& [id, text] : kOpenAsItems) add(*openAs, id, text);
        // And as each file type of the opening filters, one submenu per group.
        const OpeningFilterGroups groups = BuiltInOpeningFilters();
        const auto titles = LoadFilterGroupNames(profile_);
        openAs->AppendSeparator();
        for (size_t g = 0; g < groups.size(); ++g) {
            // The raw pointers pass to the parent menu in AppendSubMenu, and the submenus are
            // deleted along with the menu that is returned.
            auto* group = new wxMenu;
            for (const OpeningFilterRecord& record : groups[g]) {
                const int item = kFirstMenuItemId + int(commands.size());
                commands.push_back(-int(record.code));  // a type code, not a command
                group->Append(item, U(record.name));
                group->Enable(item, Ready());
            }
            openAs->AppendSubMenu(group, U(titles[g]));
        }
        menu->AppendSubMenu(openAs, "Open As");
    } else {
        for (const auto& [id, text] : kFolderMenuItems) add(*menu, id, text);
        auto* view = new wxMenu;
        for (const auto& [id, text] : kViewMenuItems) add(*view, id, text, true);
        menu->AppendSubMenu(view, U(LoadResourceText(43845)));  // "View"
    }
    return menu;
}

std::unique_ptr<wxMenu> CFTPView::MakeColumnMenu(std::vector<int>& commands) const {
    auto menu = std::make_unique<wxMenu>();
    // The vector is emptied because the item ids start again from the first id for each new menu.
    commands.clear();
    for (const auto& c : kColumnMenuItems) {
        const int item = kFirstMenuItemId + int(commands.size());
        // A column the view does not have pushes its 0 as well, so that ids and indices stay in
        // step. Its item is disabled, and RunMenuChoice does nothing for 0.
        commands.push_back(c.command);
        menu->AppendCheckItem(item, U(LoadResourceText(c.text)));
        const bool column = c.command >= kFirstColumnCommand && c.command < kFirstColumnCommand + 4;
        menu->Enable(item, column);
        menu->Check(item, c.command == kNameColumnCommand ||
                              (column && list_->IsColumnShown(c.command - kFirstColumnCommand + 1)));
    }
    menu->AppendSeparator();
    const int item = kFirstMenuItemId + int(commands.size());
    commands.push_back(CMD_FTPV_DEFAULT_COLUMNS);
    menu->Append(item, U(LoadResourceText(CMD_FTPV_DEFAULT_COLUMNS)));
    return menu;
}

// The sign says what was chosen: a positive value is a command, a negative one a type code to open
// the first selected row with. An entry of -219 ends in OpenRow(row, 219).
void CFTPView::RunMenuChoice(int command) {
    if (command > 0) {
        RunCommand(command);
    } else if (command < 0) {
        if (const auto selected = list_->SelectedRows(); !selected.empty()) OpenRow(selected.front(), -command);
    }
}

// Answers both the menus and the host pane. RunCommand makes its own checks on top, because the
// connection or the selection can change between the question and the command.
bool CFTPView::IsCommandEnabled(int command) const {
    const bool rows = model_.RowCount() > 0;
    if (const int kind = OpenKindOfCommand(command); kind >= 0) {
        // The editor program also starts without a row; the hex window is never greyed.
        if (command == kOpenInEditorCommand || command == kNewHexWindowCommand) return true;
        return Ready();
    }
    switch (command) {
    case kMoveToCommand:
    case kQuoteCommand:
    case kHelpCommand:
    case kRefreshCommand: return Ready();
    case CMD_FTPV_DOWNLOAD:
    case kChmodCommand: return Ready() && list_->GetSelectedItemCount() > 0;
    // Delete and Rename stay enabled without a selection or a connection; RunCommand returns false
    // for them in that case.
    case kDeleteCommand:
    case kRenameCommand: return true;
    case kDisconnectCommand: return Ready();
    case kRememberFolderCommand: return Site() != nullptr;
    case CMD_FTPV_SAVE_LIST:
    case CMD_FTPV_SELECT_ALL: return rows;
    case CMD_FTPV_CLEAR_SELECTION: return list_->GetSelectedItemCount() > 0;
    case kBackCommand: return CanGoBack();
    case kForwardCommand: return CanGoForward();
    // The view's other commands, such as sorting, grid and columns, work on the view alone and are
    // enabled; an id that is not the view's gives false.
    default: return IsViewCommand(command);
    }
}

// Returns false when the command is not the view's, its conditions are not met or a dialog was
// cancelled. For server work true means that the work was handed over, not that the server did it:
// that shows later in a listing or in the log.
bool CFTPView::RunCommand(int command) {
    if (const int kind = OpenKindOfCommand(command); kind >= 0) {
        const auto rows = list_->SelectedRows();
        if (rows.empty()) {
            // Open in HTML Editor with no row starts the editor program on its own.
            if (command != kOpenInEditorCommand) return false;
            if (startEditor) return startEditor();
            if (!StartEditorProgram({})) NotifyError("Cannot start the editor program");
            return true;
        }
        return OpenRow(rows.front(), kind);
    }
    if (!IsViewCommand(command)) return false;
    switch (command) {
    case CMD_FTPV_DOWNLOAD: {
        if (!IsCommandEnabled(command)) return false;
        std::string folder = KeptFolder(profile_.GetString("APP", "Download dir"));
        if (askFolder) {
            if (!askFolder(folder)) return false;
        } else {
            folder = BrowseForFolder(this, LoadResourceText(kDownloadTitle), folder, true);
        }
        if (folder.empty()) return false;
        // A folder that is removed at exit would be gone at the next start, so it is used for this
        // download but not remembered.
        if (!IsRemovedAtExit(folder)) profile_.WriteString("APP", "Download dir", folder);
        return DownloadSelection(folder);
    }
    case kDeleteCommand: return DeleteSelection();
    case kRenameCommand: {
        const auto rows = list_->SelectedRows();
        if (rows.empty() || !Ready()) return false;
        // This just asks for the edit field. The rename is sent from OnEndLabelEdit when the edit
        // ends without being cancelled.
        list_->EditLabel(rows.front());
        return true;
    }
    case kMoveToCommand: {
        if (list_->GetSelectedItemCount() == 0) return false;
        std::string folder = model_.RemotePath().empty() ? "/" : model_.RemotePath();
        if (!Ask("Move to", "Folder:", folder) || folder.empty()) return false;
        return MoveSelectionTo(folder);
    }
    case kChmodCommand: {
        const auto rows = list_->SelectedRows();
        if (rows.empty() || !Ready()) return false;
        std::string mode;
        bool ok = false;
        if (askPermission)
            ok = askPermission(mode);
        else {
            CFtpPermissionDlg dlg(this, profile_);
            ok = dlg.ShowModal() == wxID_OK;
            mode = dlg.Mode();
        }
        // The dialog ran its own event loop, in which the site may have closed. Without the second
        // Ready, Site() could be null two lines below.
        if (!ok || !IsValidPermissionMode(mode) || !Ready()) return false;
        const std::string path = FullPath(model_.Row(size_t(rows.front())).name);
        // The work runs later on the connection, so the mode and the path go along by value and
        // nothing in it refers to the view.
        Site()->connection->Post([mode, path](FtpConnection& c) { c.SendSiteChmod(mode, path); });
        return true;
    }
    case kQuoteCommand:
    case kHelpCommand: {
        std::string line;
        if (!Ask(LoadResourceText(kQuoteCaption), LoadResourceText(kQuotePrompt), line, FolderQuestionAnswer::Text) ||
            line.empty() || !Ready())
            return false;
        if (command == kHelpCommand) {
            Site()->connection->Post([](FtpConnection& c) { c.SendHelp(); });
            return true;
        }
        // One command line: a line break would smuggle in a second command.
        if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
        Site()->connection->Post([line](FtpConnection& c) { c.SendQuote(line); });
        return true;
    }
    case kRefreshCommand:
        if (!Ready() || model_.RemotePath().empty()) return false;
        // The new listing does not come back here: the tree takes it and passes it to ShowFolder,
        // which refills the list.
        Site()->connection->ListFolder(model_.RemotePath());
        return true;
    case CMD_FTPV_SAVE_LIST: {
        if (model_.RowCount() == 0) return false;
        std::string path = (std::filesystem::path(KeptFolder(profile_.GetString("List", "Dir"))) /
                            profile_.GetString("List", "Name", "MyList.txt"))
                               .string();
        if (askSaveFile) {
            if (!askSaveFile(path)) return false;
        } else {
            std::string filter = LoadResourceText(kSaveListFilter);
            // The resource text ends in "|", but the toolkit wants plain pairs of description and
            // pattern; the closing bar would begin a pair that has no pattern.
            if (!filter.empty() && filter.back() == '|') filter.pop_back();
            const std::filesystem::path p(path);
            orv::gui::FileChoice choice{U(LoadResourceText(kSaveListTitle)), p.parent_path(), p.filename(), U(filter),
                                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT};
            const std::optional<std::filesystem::path> chosen = orv::gui::ChooseFile(this, choice);
            if (!chosen) return false;
            path = chosen->native();
        }
        return SaveFileList(path);
    }
    case CMD_FTPV_SELECT_ALL:
        list_->SetFocus();
        list_->SelectAllRows(true);
        ShowSelectionStatus();
        return true;
    case CMD_FTPV_CLEAR_SELECTION:
        list_->SetFocus();
        list_->SelectAllRows(false);
        ShowSelectionStatus();
        return true;
    case CMD_FTPV_SHOW_GRID: list_->SetGrid(!list_->Grid()); return true;
    case CMD_FTPV_FULL_ROW: list_->SetFullRow(!list_->FullRow()); return true;
    case CMD_FTPV_SORT_NAME: list_->SortBy(kRemoteKeyName); return true;
    case CMD_FTPV_SORT_TYPE: list_->SortBy(kRemoteKeyType); return true;
    case CMD_FTPV_SORT_SIZE: list_->SortBy(kRemoteKeySize); return true;
    case CMD_FTPV_SORT_DATE: list_->SortBy(kRemoteKeyDate); return true;
    case CMD_FTPV_REVERSE: list_->ReverseSort(); return true;
    case CMD_FTPV_DEFAULT_COLUMNS: list_->DefaultColumns(); return true;
    case CMD_FTPV_CLEAR_STATUS:
        // An empty log follows its end again, wherever the user had scrolled the old one.
        // followTop_ goes back to 0 to match the top row of an empty list.
        followEnd_ = true;
        followTop_ = 0;
        log_.Clear();
        statusList_->SetItemCount(0);
        statusList_->Refresh();
        return true;
    case kBackCommand: return GoBack();
    case kForwardCommand: return GoForward();
    case kRememberFolderCommand: {
        // A selected folder row is the folder remembered; else the folder on show.
        const auto rows = list_->SelectedRows();
        FtpSite* site = Site();
        if (!rows.empty() && model_.Row(size_t(rows.front())).isFolder && site && tree_) {
            // The tree names folders with a closing "/", which FullPath does not add, so it is put
            // on here before the folder is remembered.
            RememberFolder(*site, FullPath(model_.Row(size_t(rows.front())).name) + "/");
            tree_->SaveSiteFile();
            return true;
        }
        if (!tree_ || !item_ || !tree_->Model().Exists(item_)) return false;
        // The tree runs commands on its current item, so the folder on show has to be selected
        // there first.
        tree_->Select(item_);
        return tree_->RunCommand(command);
    }
    case kDisconnectCommand:
    case kUploadFilesCommand:
    case kUploadFoldersCommand:
        // The site tree's own commands on the folder on show.
        if (!tree_ || !item_ || !tree_->Model().Exists(item_)) return false;
        tree_->Select(item_);
        return tree_->RunCommand(command);
    default:
        if (command >= kFirstColumnCommand && command < kFirstColumnCommand + 4) {
            // Column 0 is Name, which has no toggle, hence the + 1: 9932 toggles column 1 (Type)
            // and 9935 column 4 (Attributes).
            list_->ToggleColumn(command - kFirstColumnCommand + 1);
            return true;
        }
        return false;
    }
}

// Starts a download of one file into the program's temporary folder, marked to be opened when it
// is there. Opening happens later, through the tree's onOpenFile, so true means that the transfer
// was started. A kind of 0 leaves the choice of viewer to the file's name.
bool CFTPView::OpenRow(long row, int kind) {
    if (row < 0 || size_t(row) >= model_.RowCount()) return false;
    const RemoteItem& item = model_.Row(size_t(row));
    if (!ShouldOpenRemoteRow(item, model_.HasFolder(), false, 0)) return false;
    std::string why;
    // The server's name has to become a local path here. When no target can be made, the reason
    // goes into the log and nothing is transferred.
    const auto target = MakeRemoteOpenTarget(ProgramTempFolder(), model_.RemotePath(), item.name, &why);
    if (!target) {
        AddStatusRows({StatusRow{StatusRowKind::Reply, {}, {}, "Not opened: " + item.name + " (" + why + ")"}});
        return false;
    }
    if (!Ready()) return false;
    std::error_code ec;
    std::filesystem::create_directories(target->folder, ec);
    // A file left at this path by an earlier opening goes first, so that the viewer is not handed
    // the old contents.
    std::filesystem::remove(target->file, ec);
    RemoteFolder record;
    record.isDownload = 1;
    record.sourceFolder = record.sourceRoot = model_.RemotePath();
    record.targetFolder = record.targetRoot = target->folder.string();
    record.openAfterDownload = 1;
    record.openKind = static_cast<int16_t>(kind);
    // The record leaves with a copy of its own, since the model may show another folder while the
    // transfer is still running. The link fields go along so that the engine knows a link from a
    // plain file.
    RemoteItem copy;
    copy.name = item.name;
    copy.size = item.size;
    copy.modified = item.modified;
    copy.isLink = item.isLink;
    copy.linkTarget = item.linkTarget;
    record.items.push_back(std::move(copy));
    RemoteFolderList list;
    list.push_back(std::move(record));
    Site()->connection->StartTransfer(std::move(list));
    return true;
}

bool CFTPView::DownloadSelection(const std::string& localFolder) {
    const auto rows = SelectedModelRows();
    if (rows.empty() || !Ready()) return false;
    std::vector<std::string> skipped;
    // Names that cannot be taken are reported one by one in the log and the others still go. If
    // nothing is left, no transfer starts and the caller gets false.
    RemoteFolderList list = model_.BuildTransferList(rows, localFolder, &skipped);
    for (const std::string& name : skipped)
        AddStatusRows({StatusRow{StatusRowKind::Reply, {}, {}, "Not downloaded: " + name}});
    if (list.empty()) return false;
    Site()->connection->StartTransfer(std::move(list));
    return true;
}

bool CFTPView::DeleteSelection() {
    const auto rows = SelectedModelRows();
    if (rows.empty() || !Ready()) return false;
    RemoteItemList items;
    for (size_t r : rows) {
        RemoteItem copy;
        copy.name = model_.Row(r).name;
        copy.size = model_.Row(r).size;
        copy.isFolder = model_.Row(r).isFolder;
        copy.modified = model_.Row(r).modified;
        items.push_back(std::move(copy));
    }
    // Server files go at once and for good: one question first, No by default. The answer may
    // come later; it acts on the site and folder asked about, whatever is on show by then.
    const std::string text = "Delete " + std::to_string(rows.size()) + " item(s) from the server, starting with \"" +
                             items.front().name + "\"?";
    // The site is kept by its item, not by a pointer. When the answer comes, the lookup gives null
    // for a site that has gone, and the delete is dropped.
    const SiteItemId siteItem = tree_ ? tree_->Model().GetSiteItem(item_) : 0;
    wxWeakRef<CFTPTreeView> tree = tree_;
    // A std::function has to be copyable. Sharing the list keeps the answer's lambda copyable
    // without copying the items, and they are moved out once, when the delete runs on the
    // connection.
    auto shared = std::make_shared<RemoteItemList>(std::move(items));
    GetNotifier().AskAsync(
        Question::Confirm(NoticeKind::Question, text, NoticeButtons::YesNo, NoticeAnswer::No),
        [tree, siteItem, folder = model_.RemotePath(), shared](Answer a) {
            if (a.button != NoticeAnswer::Yes || !tree) return;
            FtpSite* site = tree->Model().Site(siteItem);
            if (!site || !site->Ready()) return;
            site->connection->Post([folder, shared](FtpConnection& c) { c.DeleteItems(folder, std::move(*shared)); });
        });
    // True means that the question was put; nothing has been deleted yet.
    return true;
}

bool CFTPView::RenameRow(long row, const std::string& newName) {
    if (row < 0 || size_t(row) >= model_.RowCount() || newName.empty() || !Ready()) return false;
    const std::string from = FullPath(model_.Row(size_t(row)).name);
    const std::string to = FullPath(newName);
    Site()->connection->Post([from, to](FtpConnection& c) { c.RenameItem(from, to); });
    return true;
}

bool CFTPView::MoveSelectionTo(const std::string& targetFolder) {
    const auto rows = SelectedModelRows();
    if (rows.empty() || !Ready()) return false;
    std::vector<std::string> paths;
    for (size_t r : rows) {
        // The path has no closing slash, so the test below adds one. Moving "/a/b" to "/a/b/c" or
        // "/a/b/" is refused, while "/a/bc" passes, because it does not start with "/a/b/". Other
        // selected rows still move when one is refused.
        const std::string path = FullPath(model_.Row(r).name);
        // A folder cannot go into itself or one of its own subfolders.
        if (model_.Row(r).isFolder && (targetFolder == path || targetFolder.rfind(path + "/", 0) == 0)) {
            AddStatusRows({StatusRow{StatusRowKind::Reply, {}, {}, "Not moved into itself: " + path}});
            continue;
        }
        paths.push_back(path);
    }
    if (paths.empty()) return false;
    Site()->connection->Post([paths = std::move(paths), targetFolder](FtpConnection& c) mutable {
        c.MoveItems(std::move(paths), targetFolder);
    });
    return true;
}

bool CFTPView::SaveFileList(const std::string& path) {
    plat::AtomicOutputFile out;
    const std::string text = model_.SavedListText();
    // Open, Write and Commit run in this order and the first failure skips the rest. The name and
    // folder are remembered further down, after a full success, so a failed save does not change
    // what the next dialog suggests.
    if (!out.Open(path) || !out.Write(text) || !out.Commit()) {
        NotifyError(LoadResourceText(kWriteErrorText) + ": " + out.Error());
        return false;
    }
    // The chosen name and folder are kept; only "/" splits them.
    const size_t slash = path.rfind('/');
    // "/home/lists/My.txt" is kept as the name "My.txt" and the folder "/home/lists". A path
    // without a slash is all name and leaves the stored folder alone.
    profile_.WriteString("List", "Name", slash == std::string::npos ? path : path.substr(slash + 1));
    if (slash != std::string::npos && !IsRemovedAtExit(path.substr(0, slash)))
        profile_.WriteString("List", "Dir", path.substr(0, slash));
    return true;
}

void CFTPView::OnActivated(wxListEvent& e) {
    const long row = e.GetIndex();
    if (row < 0 || size_t(row) >= model_.RowCount()) return;
    const RemoteItem& item = model_.Row(size_t(row));
    if (!item.isFolder) {
        OpenRow(row, 0);
        return;
    }
    FollowAddress(FullPath(item.name));
}

void CFTPView::OnEndLabelEdit(wxListEvent& e) {
    const long edited = list_->editRow;
    // editRow is cleared before the refresh, so the row repaints as one that is no longer being
    // edited. The range check covers a list that was refilled with fewer rows during the edit.
    list_->editRow = -1;
    if (edited >= 0 && edited < list_->GetItemCount()) list_->RefreshItem(edited);
    // The list keeps the old text: the new name shows when the folder is listed again.
    e.Veto();
    if (e.IsEditCancelled()) return;
    // A server's name typed around its toolkit text: its bytes, those of the name kept.
    RenameRow(e.GetIndex(), orv::gui::PathFromToolkit(e.GetLabel()).native());
}

void CFTPView::OnKey(wxListEvent& e) {
    if (e.GetKeyCode() == WXK_F5 && !wxGetKeyState(WXK_ALT)) {
        RunCommand(kRefreshCommand);
        return;
    }
    if (!HandleListKey(e.GetKeyCode(), wxGetKeyState(WXK_SHIFT), wxGetKeyState(WXK_CONTROL), wxGetKeyState(WXK_ALT)))
        e.Skip();
}

// Without an answer from the host, previews are off: each preview is a download, so it has to be
// allowed explicitly.
bool CFTPView::NoPreview() const { return !host_.noPreview || host_.noPreview(); }

// Milliseconds from a steady clock, which does not jump when the system time is set, so a pending
// delay is neither cut short nor stretched. The clock hook, when set, replaces it.
int64_t CFTPView::Now() const {
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CFTPView::StartShowTimer(int64_t delayMs) { StartListShowTimer(showTimer_, showWxTimer_, Now(), delayMs); }

void CFTPView::OnShowTimer() {
    // The toolkit's timer event alone does not show anything; the delay must also have passed by
    // Now(), which makes the clock hook count here too.
    if (!ListShowTimerDue(showTimer_, showWxTimer_, Now())) return;
    ShowSelectionStatus();
    const auto rows = list_->SelectedRows();
    if (!rows.empty() && !NoPreview()) OpenRow(rows.front(), 0);
}

// Returns true when the key is used up. False lets OnKey skip the event, so the control still
// moves the selection itself, even where a timer or a deferred call was set up here to preview the
// row it reaches.
bool CFTPView::HandleListKey(int keyCode, bool shift, bool ctrl, bool alt) {
    if (IsModifierKeyCode(keyCode)) return false;
    switch (ActionForKey(ListKeyOfCode(keyCode), shift, alt)) {
    case ListKeyAction::kNone: return false;
    case ListKeyAction::kOpenFirstSelected: {
        const auto rows = list_->SelectedRows();
        if (!rows.empty()) OpenRow(rows.front(), 0);
        return true;
    }
    // The preview waits because each one starts a download: paging through a long folder would
    // otherwise fetch a file at every stop.
    case ListKeyAction::kShowAfterPaging: StartShowTimer(kPagingShowDelayMs); return false;
    case ListKeyAction::kShowAfterTyping:
        if (ctrl) return false;  // shortcuts are not typing
        StartShowTimer(kTypingShowDelayMs);
        return false;
    case ListKeyAction::kShowNext:
        // The control moves the selection; the row it reaches opens right after.
        CallAfter([this] {
            ShowSelectionStatus();
            // The focused row is the one the key arrived at. With several rows selected, the first
            // selected one could be another.
            const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
            if (row >= 0 && !NoPreview()) OpenRow(row, 0);
        });
        return false;
    case ListKeyAction::kDelete: DeleteSelection(); return true;
    case ListKeyAction::kDeletePermanently: return true;  // nothing here deletes past the server's delete
    case ListKeyAction::kRename: RunCommand(kRenameCommand); return true;
    }
    return false;
}

// Moves to a neighbouring file for a viewer and opens it. The start is the row of the given file,
// or without a path the first selected row, or row 0 when nothing is selected. In an empty list
// without a path it stays -1.
int CFTPView::StepFile(int mode, const std::string& path) {
    long start = -1;
    if (!path.empty()) {
        start = model_.FindRow(RemoteNamePart(path));
    } else if (model_.RowCount() > 0) {
        const auto rows = list_->SelectedRows();
        start = rows.empty() ? 0 : rows.front();
    }
    const RemoteStep step = StepRemoteList(mode, model_.RowCount(), start);
    if (step.select >= 0) {
        list_->SelectOnly(step.select);
        ShowSelectionStatus();
        OpenRow(step.select, 0);
    }
    return step.result;
}

// Selects the rows whose dates fall in the range and scrolls to the first of them. `add` keeps the
// rows already selected. Without a date span in the folder nothing happens and the old selection
// stays.
void CFTPView::SelectDateRange(int64_t first, int64_t last, bool add) {
    if (!model_.DateSpan()) return;
    if (!add) list_->SelectAllRows(false);
    const auto hits = model_.DateRangeHits(first, last);
    for (size_t r : hits) list_->SetItemState(long(r), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    if (!hits.empty()) list_->EnsureVisible(long(hits.front()));
    ShowSelectionStatus();
}

// An empty history is ruled out before it is asked about steps, so both directions are off until a
// folder has been shown.
bool CFTPView::CanGoBack() const { return history_.UsedCount() > 0 && history_.CanStepBack(); }
bool CFTPView::CanGoForward() const { return history_.UsedCount() > 0 && history_.CanStepForward(); }

bool CFTPView::GoBack() {
    if (!CanGoBack()) return false;
    const std::string path = history_.StepBack();
    // FollowAddress may reach ShowFolder before it returns. The flag keeps that call from adding
    // the folder as a new visit, which would spoil the history that is being stepped through.
    navigating_ = true;
    const bool ok = FollowAddress(path);
    navigating_ = false;
    return ok;
}

bool CFTPView::GoForward() {
    if (!CanGoForward()) return false;
    const std::string path = history_.StepForward();
    navigating_ = true;
    const bool ok = FollowAddress(path);
    navigating_ = false;
    return ok;
}

// Goes to a folder of the connected site, typed or taken from a row. True means that the tree
// selected the folder or asked the server for it; in the second case the list changes when the
// listing comes.
bool CFTPView::FollowAddress(const std::string& typed) {
    CFTPTreeView* tree = tree_.get();
    if (!tree) return false;
    std::string path = typed;
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
    if (path.empty()) return false;
    // A relative address starts from the folder on show: "docs" typed in "/pub" becomes
    // "/pub/docs".
    if (path.front() != '/') path = FullPath(path);
    // Only a folder of the site on show: the tree lists it (from its cache when it has it).
    const SiteItemId siteItem = item_ ? tree->Model().GetSiteItem(item_) : 0;
    if (!siteItem || !Ready()) return false;
    // A folder the tree already knows is just selected there. An unknown one has to be listed by
    // the server first, and the tree selects it when its listing arrives.
    if (SiteItemId found = tree->Model().FindRemoteItem(siteItem, path)) {
        tree->Select(found);
        return true;
    }
    return tree->ListFolderToShow(siteItem, path);
}

// ---- drag and drop ----

CFTPView* CFTPView::OfDragSource(uint64_t id) {
    auto it = LiveViews().find(id);
    return it == LiveViews().end() ? nullptr : it->second;
}

// Fills two things: the record with the paths that goes into the drag, and the view's own copies
// of the rows, which DownloadDraggedRows uses for a drop on a local folder. It returns a record
// without paths when no folder is on show.
FtpDragRecord CFTPView::PrepareDrag(bool rightButton) {
    FtpDragRecord record;
    record.kind = FtpDragKind::ViewRows;
    record.rightButton = rightButton;
    // The copies of an earlier drag are cleared before the first return, so a drag that cannot
    // start leaves nothing that a later drop could pick up.
    dragItems_.clear();
    dragFolder_.clear();
    dragSiteItem_ = 0;
    CFTPTreeView* tree = tree_.get();
    if (!tree || !item_ || !tree->Model().Exists(item_)) return record;
    record.item = item_;
    for (size_t r : SelectedModelRows()) {
        const RemoteItem& row = model_.Row(r);
        record.paths.push_back(FullPath(row.name));
        RemoteItem copy;
        copy.name = row.name;
        copy.size = row.size;
        copy.isFolder = row.isFolder;
        copy.modified = row.modified;
        copy.isLink = row.isLink;
        dragItems_.push_back(std::move(copy));
    }
    dragFolder_ = model_.RemotePath();
    dragSiteItem_ = tree->Model().GetSiteItem(item_);
    return record;
}

void CFTPView::StartDrag(bool rightButton) {
    // The drag's loop still handles events, so a second begin-drag event can arrive during it; it
    // must not replace the copies the running drag depends on.
    if (dragging_) return;
    FtpDragRecord record = PrepareDrag(rightButton);
    if (record.paths.empty()) return;
    // The drag runs its own loop: the site may close and the rows go meanwhile; a drop then
    // finds the drag's copies and a site that is no longer Ready.
    wxWeakRef<CFTPView> self(this);
    dragging_ = true;
    StartFtpDrag(list_, dragSourceId_, FtpDragKind::ViewRows, record.item, std::move(record.paths), rightButton);
    // The view may have been destroyed during the drag's loop. In that case no member may be
    // touched any more, not even dragging_.
    if (!self) return;
    dragging_ = false;
    dragItems_.clear();
}

bool CFTPView::DownloadDraggedRows(const std::string& localFolder) {
    CFTPTreeView* tree = tree_.get();
    if (!tree || dragItems_.empty() || localFolder.empty()) return false;
    // Goes by the site the drag began on, not by item_, because the view may show another folder
    // or site when the drop lands.
    FtpSite* site = tree->Model().Site(dragSiteItem_);
    if (!site || !site->Ready()) return false;
    std::vector<const RemoteItem*> items;
    for (const RemoteItem& item : dragItems_) items.push_back(&item);
    std::vector<std::string> skipped;
    RemoteFolderList list = BuildDownloadRecords(dragFolder_, items, localFolder, &skipped);
    for (const std::string& name : skipped)
        AddStatusRows({StatusRow{StatusRowKind::Reply, {}, {}, "Not downloaded: " + name}});
    if (list.empty()) return false;
    site->connection->StartTransfer(std::move(list));
    return true;
}

// Finds the tree item a drop at this point of the list goes to: the folder row under the pointer,
// or the folder on show for a file row or empty space. 0 means no target. rowOut gets the row to
// highlight, or -1 when the target is the folder on show.
SiteItemId CFTPView::DropFolderItem(wxCoord x, wxCoord y, long* rowOut) const {
    if (rowOut) *rowOut = -1;
    CFTPTreeView* tree = tree_.get();
    if (!tree || !item_ || !tree->Model().Exists(item_) || !model_.HasFolder()) return 0;
    int flags = 0;
    const long row = list_->HitTest(wxPoint(x, y), flags);
    if (row < 0 || size_t(row) >= model_.RowCount() || !model_.Row(size_t(row)).isFolder) return item_;
    // A folder row: its own item in the tree (made when the folder on show was listed).
    if (rowOut) *rowOut = row;
    const SiteItemId siteItem = tree->Model().GetSiteItem(item_);
    return siteItem ? tree->Model().FindRemoteItem(siteItem, FullPath(model_.Row(size_t(row)).name)) : 0;
}

// Called for each move of a drag, so it returns early when the row is the same and otherwise
// repaints just the old and the new row. Both are checked against the count, since the list may
// have been refilled since the last move.
void CFTPView::SetDropRow(long row) {
    if (row == list_->dropRow) return;
    const long old = list_->dropRow;
    list_->dropRow = row;
    if (old >= 0 && old < list_->GetItemCount()) list_->RefreshItem(old);
    if (row >= 0 && row < list_->GetItemCount()) list_->RefreshItem(row);
}

wxDragResult CFTPView::OnFtpDragOver(wxCoord x, wxCoord y, wxDragResult) {
    long row = -1;
    const SiteItemId target = DropFolderItem(x, y, &row);
    SetDropRow(row);
    // The suggested result is not used: a target on a Ready site answers copy and everything else
    // answers none.
    return target && Ready() ? wxDragCopy : wxDragNone;
}

void CFTPView::OnFtpDragLeave() { SetDropRow(-1); }

bool CFTPView::OnFtpDropFiles(wxCoord x, wxCoord y, const std::vector<std::string>& paths, bool menu) {
    const SiteItemId target = DropFolderItem(x, y);
    SetDropRow(-1);
    CFTPTreeView* tree = tree_.get();
    if (!target || !tree || !Ready() || paths.empty()) return false;
    // The drop comes in coordinates of the list, while the menu is placed by a point on the
    // screen.
    if (menu) return tree->ChooseDropAction(target, paths, list_->ClientToScreen(wxPoint(x, y)));
    return tree->UploadDroppedFiles(target, paths);
}

bool CFTPView::OnFtpDropRemote(wxCoord x, wxCoord y, const FtpRemoteDrop& drop, wxDragResult) {
    const SiteItemId target = DropFolderItem(x, y);
    SetDropRow(-1);
    CFTPTreeView* tree = tree_.get();
    if (!target || !tree || !Ready() || drop.record.paths.empty()) return false;
    // Entries dropped on the folder they are in already stay where they are.
    std::string into = tree->Model().GetRemotePath(target);
    while (into.size() > 1 && into.back() == '/') into.pop_back();
    bool allThere = true;
    for (const std::string& p : drop.record.paths) {
        const size_t slash = p.rfind('/');
        // The folder a path lies in: "/a/b" gives "/a", "/a" gives "/", and a path without a slash
        // gives an empty text, which matches no target. The target had its closing slash cut off
        // above so that the two compare equal.
        const std::string parent = slash == std::string::npos ? std::string() : slash == 0 ? "/" : p.substr(0, slash);
        if (parent != into) allThere = false;
    }
    // A single entry from another folder is enough to go on; the drop is refused when all of them
    // are in the target already.
    if (allThere) return false;
    return tree->DropTreeItemOnRemoteFolder(target, drop);
}

// Handles FTP rows dropped on a local folder. The payload has to decode with this process's id and
// token and has to name a view's drag that is still running. It serves to find the view; the rows
// to download come from the copies the view made when the drag began.
int DropFtpRowsIntoFolder(const void* data, size_t size, const std::string& localFolder) {
    const FtpDragRegistry& reg = FtpDragRegistry::Get();
    const FtpDragDecoded d = AcceptFtpDragPayload(static_cast<const uint8_t*>(data), size, reg.Pid(), reg.Token());
    if (d.error != FtpDragPayloadError::None) return kDropEffectNone;
    const FtpDragRecord* record = reg.ActiveDrag(d.stamp.id);
    CFTPView* view = CFTPView::OfDragSource(d.stamp.id);
    if (!record || record->kind != FtpDragKind::ViewRows || !view) return kDropEffectNone;
    return view->DownloadDraggedRows(localFolder) ? kDropEffectCopy : kDropEffectNone;
}

// ---- the list pane's mode-2 child ----

CFTPView* FtpViewOfPane(wxWindow* pane, bool create) {
    // A null window, or one that is not a list pane, gives null here, so callers can pass on
    // whatever the program calls its list pane.
    auto* p = dynamic_cast<CListPane*>(pane);
    if (!p) return nullptr;
    // With `create` the pane is switched to its FTP mode; without it, a view that exists already
    // is looked up and the pane stays as it is.
    wxWindow* child = create ? p->ShowFtpMode() : p->FtpChild();
    return dynamic_cast<CFTPView*>(child);
}

// listPane is called for each event instead of once, so listings, log rows and opened files go to
// the pane it names at that moment.
void AttachTreeToPane(CFTPTreeView* tree, std::function<wxWindow*()> listPane,
                      std::function<void(const std::string& path, uint16_t typeCode)> openTyped) {
    tree->SetTargetView([tree, listPane](SiteItemId folder, const std::string& path, SharedListing listing) {
        // Nothing to show switches no pane to the view.
        if (CFTPView* v = FtpViewOfPane(listPane(), folder != 0)) v->ShowFolder(tree, folder, path, std::move(listing));
    });
    tree->onStatusRows = [listPane](std::vector<StatusRow> rows) {
        // Log rows switch the pane to the view even before there is a folder, so the progress of a
        // connection can be seen ahead of its first listing.
        if (CFTPView* v = FtpViewOfPane(listPane(), true)) v->AddStatusRows(std::move(rows));
    };
    // A downloaded row opens in the viewer of the type it was opened as (the name's type for
    // Open As Default).
    tree->onOpenFile = [listPane, openTyped](const OpenFileRequest& request) {
        // openTyped, when given, takes over completely and gets the type code. The pane's own
        // openFile is the fallback and is passed the path without a type.
        if (openTyped) {
            openTyped(request.localPath, request.fileType);
            return;
        }
        auto* pane = dynamic_cast<CListPane*>(listPane());
        if (pane && pane->List().openFile) pane->List().openFile(request.localPath, request.localPath);
    };
}

// Tells the list pane how to make an FTP view and how to reach it. The callbacks hold the profile
// and the pane by reference, so the profile must outlive the panes; the view is a window inside
// its pane and goes with it.
void RegisterFtpPaneView(plat::Profile& profile) {
    RegisterForeignDropFormat(FtpDragFormat(FtpDragKind::ViewRows), DropFtpRowsIntoFolder);
    FtpPaneChild child;
    child.make = [&profile](CListPane& pane, wxWindow* parent) -> wxWindow* {
        FtpViewHost host;
        // The setting is read anew at each call, so a change in the options counts from the next
        // click or key. A profile without it means no previews.
        host.noPreview = [&profile] { return profile.GetInt("Default", "no preview", 1) != 0; };
        host.totals = [&pane](const std::string& count, const std::string& size) { pane.ShowFtpTotals(count, size); };
        host.typeFilter = [&pane] { return pane.State().TypeFilter(); };
        host.setCaption = [&pane](const std::string& text) { pane.SetFtpCaption(text); };
        host.addAddress = [&pane](const std::string& path) { pane.AddFtpAddress(path); };
        host.statusText = [&pane](const std::string& text) {
            if (pane.onStatusText) {
                // A pane without its own status callback writes to the status bar of the frame
                // around it, if there is one; otherwise the text is dropped.
                pane.onStatusText(text);
            } else if (auto* frame = wxDynamicCast(wxGetTopLevelParent(&pane), wxFrame)) {
                if (frame->GetStatusBar()) frame->SetStatusText(orv::gui::ToolkitText(text));
            }
        };
        auto* view = new CFTPView(parent, profile, pane.State().PaneIndex(), std::move(host));
        return view;
    };
    // The pane knows its child as a plain window. A window of another type, or null, becomes null
    // here, and the callbacks below then do nothing or answer false or 0.
    auto as = [](wxWindow* w) { return dynamic_cast<CFTPView*>(w); };
    child.followAddress = [as](wxWindow* w, const std::string& address) {
        if (CFTPView* v = as(w)) v->FollowAddress(address);
    };
    // Refilling works on the listing already held, so the pane can call this for a new type filter
    // without any traffic to the server.
    child.refill = [as](wxWindow* w) {
        if (CFTPView* v = as(w)) v->FillList();
    };
    child.command = [as](wxWindow* w, int command) {
        CFTPView* v = as(w);
        return v && v->RunCommand(command);
    };
    child.canRun = [as](wxWindow* w, int command) {
        CFTPView* v = as(w);
        return v && v->IsCommandEnabled(command);
    };
    child.step = [as](wxWindow* w, int mode, const std::string& path) {
        CFTPView* v = as(w);
        return v ? v->StepFile(mode, path) : 0;
    };
    child.dateRange = [as](wxWindow* w, std::time_t first, std::time_t last) {
        if (CFTPView* v = as(w))
            v->SelectDateRange(first, last, wxGetKeyState(WXK_SHIFT) || wxGetKeyState(WXK_CONTROL));
    };
    child.rowCount = [as](wxWindow* w) {
        CFTPView* v = as(w);
        return v ? int(v->Model().RowCount()) : 0;
    };
    CListPane::RegisterFtpChild(std::move(child));
}

}  // namespace orv::ftp::gui
