/*
 * Shows the folder tree in a wxTreeCtrl that mirrors a FolderTreeModel. User events go to the
 * model, which answers through the ITreeSink methods; those change the control with suppress_
 * raised, so the events they cause are not taken for user actions. The model's TreeItem and the
 * control's id are linked by ids_ in one direction and by ItemData in the other. A probe thread
 * looks for sub-folders and a watcher reports changes, and both reach the window only through
 * queued events. Folders chosen in the tree go to the list panes through the callbacks in host_.
 */
#include "browser/gui/FolderTreeView.h"

#include <filesystem>

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "browser/DriveReady.h"
#include "browser/FolderWatcher.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/ShellItemsSpecial.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"
#include "platform/profile/Profile.h"
#include "platform/shell/ContentTypes.h"
#include "platform/shell/ShellNamespace.h"

namespace orv {

namespace {

constexpr int kIconSize = 16;
constexpr int kRestMs = 500;
constexpr size_t kExpandAllBudget = 25;  // folders per tick of numpad "*"

wxDEFINE_EVENT(EVT_TREE_FOLDERS_CHANGED, wxThreadEvent);
wxDEFINE_EVENT(EVT_TREE_PROBES_DONE, wxThreadEvent);

// Attached to a control item so that ItemOf can find the model's item; the control owns it and
// deletes it with the item.
class ItemData : public wxTreeItemData {
public:
    explicit ItemData(TreeItem item) : item(item) {}
    TreeItem item;
};

// Posts the watcher's messages to the tree's queue. The watcher is joined before the window
// goes, so no post outlives it.
class TreeMessageSink : public MessageSink {
public:
    explicit TreeMessageSink(wxEvtHandler* target) : target_(target) {}
    using MessageSink::Post;
    void Post(PostedMessage m) override {
        // wxQueueEvent may be called from another thread and takes ownership of the event. Other
        // message ids are dropped.
        if (m.id == WM_OV_FOLDERS_CHANGED) wxQueueEvent(target_, new wxThreadEvent(EVT_TREE_FOLDERS_CHANGED));
    }

private:
    wxEvtHandler* target_;
};

// Tries the named icon, then the stock folder icon, and finally draws a plain folder, so the
// caller gets a bitmap even when the theme has neither.
wxBitmap LoadIcon(const std::string& name) {
    wxBitmap bmp = wxArtProvider::GetBitmap(orv::gui::ToolkitText(name), wxART_OTHER, wxSize(kIconSize, kIconSize));
    if (!bmp.IsOk()) bmp = wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, wxSize(kIconSize, kIconSize));
    // Art providers may return another size than asked for, while the image list holds images of
    // one fixed size.
    if (bmp.IsOk() && (bmp.GetWidth() != kIconSize || bmp.GetHeight() != kIconSize)) {
        wxImage img = bmp.ConvertToImage();
        img.Rescale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH);
        bmp = wxBitmap(img);
    }
    if (!bmp.IsOk()) {
        bmp = wxBitmap(kIconSize, kIconSize, 32);
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetBrush(wxBrush(wxColour(240, 200, 90)));
        dc.DrawRectangle(1, 4, kIconSize - 2, kIconSize - 6);
        // The bitmap has to be released from the DC before it is used elsewhere.
        dc.SelectObject(wxNullBitmap);
    }
    return bmp;
}

bool IsArrow(int key) {
    return key == WXK_UP || key == WXK_DOWN || key == WXK_LEFT || key == WXK_RIGHT || key == WXK_NUMPAD_UP ||
           key == WXK_NUMPAD_DOWN || key == WXK_NUMPAD_LEFT || key == WXK_NUMPAD_RIGHT;
}

}  // namespace

CFolderTreeView::CFolderTreeView(wxWindow* parent, plat::Profile& profile, const plat::shell::ShellNamespace& ns,
                                 TreePaneHost host, bool watch)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxTR_SINGLE),
      profile_(profile),
      host_(std::move(host)),
      restTimer_(this),
      expandAllTimer_(this),
      singleExpand_(profile.GetInt("Options", "Single Expand", 0) != 0),
      driveGate_(std::make_shared<DriveReadyGate>()) {
    SetName("Tree View");
    TreeOptions options;
    options.home = ns.Roots().home;
    options.rootText = LoadResourceText(65495);
    if (options.rootText.empty()) options.rootText = plat::shell::kDesktopName;
    options.showHidden = profile.GetInt("Options", "show hidden", 0) != 0;
    model_ = std::make_unique<FolderTreeModel>(ns.Desktop(), *this, options);
    GetMyDocumentsPath(documents_);
    images_ = std::make_unique<wxImageList>(kIconSize, kIconSize, true);
    // SetImageList does not take ownership, so images_ has to live as long as the control uses it.
    SetImageList(images_.get());

    Bind(wxEVT_TREE_ITEM_EXPANDING, &CFolderTreeView::OnExpanding, this);
    Bind(wxEVT_TREE_ITEM_COLLAPSED, &CFolderTreeView::OnCollapsed, this);
    Bind(wxEVT_TREE_SEL_CHANGING, &CFolderTreeView::OnSelChanging, this);
    Bind(wxEVT_TREE_SEL_CHANGED, &CFolderTreeView::OnSelChanged, this);
    Bind(wxEVT_TREE_KEY_DOWN, &CFolderTreeView::OnKeyDown, this);
    Bind(wxEVT_LEFT_DOWN, &CFolderTreeView::OnLeftDown, this);
    Bind(wxEVT_CONTEXT_MENU, &CFolderTreeView::OnContextMenu, this);
    // Both timers send the same event type; the ids lead each to its own handler.
    Bind(wxEVT_TIMER, &CFolderTreeView::OnRestTimer, this, restTimer_.GetId());
    Bind(wxEVT_TIMER, &CFolderTreeView::OnExpandAllTick, this, expandAllTimer_.GetId());
    Bind(EVT_TREE_FOLDERS_CHANGED, &CFolderTreeView::OnFoldersChanged, this);
    Bind(EVT_TREE_PROBES_DONE, &CFolderTreeView::OnProbeResults, this);
    // Folders read by any path (lookups, restores, commands) get their watches when idle.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        SyncWatches();
        e.Skip();
    });

    // Started only after model_ exists, because ProbeLoop reads the model's options as its first
    // step.
    probeThread_ = std::thread([this] { ProbeLoop(); });
    // Without watching, watcher_ stays null, which is why its users test it first.
    if (watch) {
        watchSink_ = std::make_unique<TreeMessageSink>(this);
        watcher_ = std::make_unique<FolderWatcher>(*watchSink_);
    }
}

CFolderTreeView::~CFolderTreeView() {
    restTimer_.Stop();
    expandAllTimer_.Stop();
    watcher_.reset();  // joins the watcher threads before the window goes
    {
        std::lock_guard lock(probeMutex_);
        // Set under the lock so that the probe thread cannot check the flag, miss the change and
        // then sleep through the wake-up.
        probeStop_ = true;
    }
    probeCv_.notify_all();
    // The thread uses members of this object, so it has to end before they are destroyed. A probe
    // already running is waited for.
    if (probeThread_.joinable()) probeThread_.join();
    // Raised and not lowered again: events sent while the items are deleted must no longer reach
    // the model.
    ++suppress_;
    ids_.clear();
    DeleteAllItems();
}

// Gives an invalid id for an item without a row; callers test IsOk() before using it.
wxTreeItemId CFolderTreeView::IdOf(TreeItem item) const {
    auto it = ids_.find(item);
    return it == ids_.end() ? wxTreeItemId() : it->second;
}

// Returns 0, the value used for "no item", for an invalid id or a row without data.
TreeItem CFolderTreeView::ItemOf(const wxTreeItemId& id) const {
    if (!id.IsOk()) return 0;
    auto* data = static_cast<ItemData*>(GetItemData(id));
    return data ? data->item : 0;
}

// Maps a system icon index to a position in images_. An icon is loaded at its first use, and later
// rows with the same index share the image.
int CFolderTreeView::ImageIndex(int iconIndex) {
    auto it = imageOfIcon_.find(iconIndex);
    if (it != imageOfIcon_.end()) return it->second;
    const int index = images_->Add(LoadIcon(plat::shell::SystemIconIndexes().NameAt(iconIndex)));
    imageOfIcon_.emplace(iconIndex, index);
    return index;
}

// Swaps the display text for the real file name, as the two can differ. A path such as "/" has no
// file name and keeps its text; ShowItemText puts the display text back.
void CFolderTreeView::ShowNameForEdit(TreeItem item) {
    const FolderTreeNode* node = model_->Node(item);
    const wxTreeItemId id = IdOf(item);
    if (!node || !id.IsOk() || node->path.empty()) return;
    const std::filesystem::path name = std::filesystem::path(node->path).filename();
    if (!name.empty()) SetItemText(id, orv::gui::ToolkitFileName(name));
}

void CFolderTreeView::ShowItemText(TreeItem item) {
    const FolderTreeNode* node = model_->Node(item);
    const wxTreeItemId id = IdOf(item);
    if (node && id.IsOk()) SetItemText(id, orv::gui::ToolkitText(node->text));
}

void CFolderTreeView::ApplyDisplay(const wxTreeItemId& id, const FolderTreeNode& node) {
    SetItemText(id, orv::gui::ToolkitText(node.text));
    SetItemImage(id, ImageIndex(node.image), wxTreeItemIcon_Normal);
    SetItemImage(id, ImageIndex(node.selectedImage), wxTreeItemIcon_Selected);
    SetItemHasChildren(id, node.ShowsButton());
    // Dot folders are dimmed, the way cut items look.
    SetItemTextColour(id, node.dimmed ? wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT) : wxNullColour);
}

// ---- ITreeSink: the mirror -------------------------------------------------------------------

void CFolderTreeView::OnItemInserted(TreeItem item, TreeItem parent, size_t index) {
    const FolderTreeNode* node = model_->Node(item);
    if (!node) return;
    // suppress_ is a counter, not a flag, so that nested calls keep the handlers quiet until the
    // outermost one has finished.
    ++suppress_;
    wxTreeItemId id;
    const wxString text = orv::gui::ToolkitText(node->text);
    const int image = ImageIndex(node->image), selected = ImageIndex(node->selectedImage);
    // Parent 0 stands for the root. If a parent has no row, id stays invalid and the item is not
    // recorded in ids_.
    if (!parent)
        id = AddRoot(text, image, selected, new ItemData(item));
    else if (wxTreeItemId p = IdOf(parent); p.IsOk())
        id = InsertItem(p, index, text, image, selected, new ItemData(item));
    if (id.IsOk()) {
        ids_[item] = id;
        SetItemHasChildren(id, node->ShowsButton());
        if (node->dimmed) SetItemTextColour(id, wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    }
    --suppress_;
}

void CFolderTreeView::OnItemDeleted(TreeItem item) {
    // Looked up first, because the loop below erases this item's entry as well.
    const wxTreeItemId id = IdOf(item);
    // Forget the ids of the whole subtree (the model still holds it at this point).
    std::vector<TreeItem> stack{item};
    while (!stack.empty()) {
        const TreeItem i = stack.back();
        stack.pop_back();
        ids_.erase(i);
        for (TreeItem c : model_->Children(i)) stack.push_back(c);
    }
    if (!id.IsOk()) return;
    ++suppress_;
    // The control removes the rows below this one itself, so a single call is enough for the
    // subtree.
    Delete(id);
    --suppress_;
}

void CFolderTreeView::OnItemChanged(TreeItem item) {
    const FolderTreeNode* node = model_->Node(item);
    const wxTreeItemId id = IdOf(item);
    if (!node || !id.IsOk()) return;
    ++suppress_;
    ApplyDisplay(id, *node);
    --suppress_;
}

// Called by SortChildren; orders rows by the ranks that OnChildrenSorted has just filled in. Rows
// without a rank compare as equal.
int CFolderTreeView::OnCompareItems(const wxTreeItemId& a, const wxTreeItemId& b) {
    const auto ra = sortRank_.find(ItemOf(a)), rb = sortRank_.find(ItemOf(b));
    if (ra == sortRank_.end() || rb == sortRank_.end()) return 0;
    return ra->second < rb->second ? -1 : (ra->second > rb->second ? 1 : 0);
}

void CFolderTreeView::OnChildrenSorted(TreeItem parent) {
    const wxTreeItemId id = IdOf(parent);
    if (!id.IsOk()) return;
    sortRank_.clear();
    const auto& kids = model_->Children(parent);
    // The rank is the position in the model: children 7, 3, 9 get the ranks 0, 1, 2, so item 3
    // sorts before item 9 and the rows take the model's order.
    for (size_t i = 0; i < kids.size(); ++i) sortRank_[kids[i]] = i;
    ++suppress_;
    SortChildren(id);
    --suppress_;
    sortRank_.clear();
}

void CFolderTreeView::OnItemExpanded(TreeItem item, bool expanded) {
    const wxTreeItemId id = IdOf(item);
    if (!id.IsOk()) return;
    // Expand and Collapse send the same events as a user's click; unsuppressed, they would go back
    // into the model that asked for the change.
    ++suppress_;
    if (expanded)
        Expand(id);
    else
        Collapse(id);
    --suppress_;
}

void CFolderTreeView::OnItemSelected(TreeItem item) {
    const wxTreeItemId id = IdOf(item);
    if (!id.IsOk()) return;
    ++suppress_;
    SelectItem(id);
    // This may open collapsed parents to reach the row, so it also has to run while suppress_ is
    // raised.
    EnsureVisible(id);
    --suppress_;
}

// ---- ITreeSink: the list panes ---------------------------------------------------------------

bool CFolderTreeView::IsListPaneShown(int index) const { return host_.isPaneShown && host_.isPaneShown(index); }

bool CFolderTreeView::IsListPaneLocked(int index) const { return host_.isPaneLocked && host_.isPaneLocked(index); }

// Answers -1 when the host has set no callback.
int CFolderTreeView::TargetListPaneIndex() const { return host_.targetPaneIndex ? host_.targetPaneIndex() : -1; }

void CFolderTreeView::ShowTreeFolder(int index, TreeItem, const FolderTreeNode& node) {
    if (!host_.showFolder) return;
    std::string target = node.path;
    // A node without a file-system path is passed on by its parsing name, or as an empty string
    // when its parent folder gives none.
    if (target.empty() && node.parentFolder)
        target = node.parentFolder->DisplayName(node.relative, plat::shell::NameKind::kForParsing).value_or("");
    host_.showFolder(index, target, node);
}

void CFolderTreeView::ClearFolder(int index) {
    if (host_.clearFolder) host_.clearFolder(index);
}

void CFolderTreeView::OnTreeFolderRemoved(int index, TreeItem item) {
    const FolderTreeNode* node = model_->Node(item);
    if (host_.folderRemoved) host_.folderRemoved(index, node ? node->path : std::string());
}

void CFolderTreeView::SelectListItem(int index) {
    if (host_.selectListItem) host_.selectListItem(index);
}

bool CFolderTreeView::EnsureDriveReady(const std::string& path) {
    // The host's own check takes precedence; the gate held here is used only when there is none.
    if (host_.ensureDriveReady) return host_.ensureDriveReady(path);
    return driveGate_->EnsureDriveReady(path, GetNotifier(), nullptr, [] { wxBell(); });
}

bool CFolderTreeView::IsRemovablePath(const std::string& path) { return IsRemovableOrCdPath(path) != 0; }

void CFolderTreeView::Beep() { wxBell(); }

// ---- sub-folder probes -----------------------------------------------------------------------

bool CFolderTreeView::ProbeLater(TreeItem item, const std::string& path) {
    {
        std::lock_guard lock(probeMutex_);
        probeQueue_.emplace_back(item, path);
    }
    probeCv_.notify_one();
    return true;
}

void CFolderTreeView::ProbeLoop() {
    // Copied once at the start, so the loop does not touch the model while the window's thread
    // works with it.
    const bool hidden = model_->Options().showHidden;
    std::unique_lock lock(probeMutex_);
    for (;;) {
        probeCv_.wait(lock, [&] { return probeStop_ || !probeQueue_.empty(); });
        // Stopping comes before the queue: paths still waiting are dropped, which keeps closing
        // the window short.
        if (probeStop_) return;
        auto [item, path] = std::move(probeQueue_.front());
        probeQueue_.pop_front();
        // Reading a folder can take long, and ProbeLater needs this mutex on the window's thread,
        // so the probe runs unlocked.
        lock.unlock();
        const bool has = ProbeHasSubfolder(path, hidden);
        lock.lock();
        probeResults_.emplace_back(item, std::move(path), has);
        // One event covers a batch: if three results are ready before the window handles the first
        // event, only one is queued and OnProbeResults takes all three.
        if (!probeResultsPosted_) {
            probeResultsPosted_ = true;
            wxQueueEvent(this, new wxThreadEvent(EVT_TREE_PROBES_DONE));
        }
    }
}

void CFolderTreeView::OnProbeResults(wxThreadEvent&) {
    std::vector<std::tuple<TreeItem, std::string, bool>> results;
    {
        std::lock_guard lock(probeMutex_);
        // The results are swapped out and the lock released before the model is called, so a
        // ProbeLater call made from there could take the mutex without a deadlock. Clearing the
        // flag under the same lock makes the next result post a new event.
        results.swap(probeResults_);
        probeResultsPosted_ = false;
    }
    for (auto& [item, path, has] : results) model_->SetHasSubfolders(item, path, has);
}

// ---- events -----------------------------------------------------------------------------------

void CFolderTreeView::OnExpanding(wxTreeEvent& e) {
    if (suppress_) return;
    const TreeItem item = ItemOf(e.GetItem());
    // When the model refuses, the veto keeps the row closed.
    if (!item || !model_->OnExpanding(item)) {
        e.Veto();
    } else if (singleExpand_) {
        // Single Expand: opening a folder closes its open siblings.
        for (TreeItem sibling : model_->Children(model_->Parent(item)))
            if (const FolderTreeNode* n = model_->Node(sibling); sibling != item && n && n->expanded)
                model_->Collapse(sibling, false);
    }
    SyncWatches();
}

void CFolderTreeView::OnCollapsed(wxTreeEvent& e) {
    if (suppress_) return;
    model_->OnCollapsed(ItemOf(e.GetItem()));
}

void CFolderTreeView::OnSelChanging(wxTreeEvent& e) {
    if (suppress_) return;
    const TreeItem item = ItemOf(e.GetItem());
    // A refused change leaves the old selection in place, and the tree scrolls back to it.
    if (item && !model_->OnSelChanging(item)) {
        e.Veto();
        if (wxTreeItemId old = e.GetOldItem(); old.IsOk()) EnsureVisible(old);
    }
}

void CFolderTreeView::OnSelChanged(wxTreeEvent& e) {
    if (suppress_) return;
    const TreeItem item = ItemOf(e.GetItem());
    // The model is told even when nothing is selected any more (item 0); only the hand-over to a
    // pane needs an item.
    model_->OnSelChanged(item);
    if (!item) return;
    // Keyboard browsing: the folder goes to a pane once the arrows have rested.
    if (lastKeyWasArrow_) {
        // Starting a running timer restarts it: three arrow presses 200 ms apart hand over only
        // the last folder, 500 ms after the third.
        restTimer_.StartOnce(kRestMs);
    } else {
        restTimer_.Stop();
        model_->ShowFolderInPane(item);
    }
}

void CFolderTreeView::OnRestTimer(wxTimerEvent&) {
    // Asks for the selection anew, since it may have changed or gone since the timer was started.
    if (model_->Selected()) model_->ShowFolderInPane(model_->Selected());
}

void CFolderTreeView::OnKeyDown(wxTreeEvent& e) {
    const wxKeyEvent& key = e.GetKeyEvent();
    const int code = key.GetKeyCode();
    // Recorded before the key is handled, because the selection change it causes comes afterwards
    // and OnSelChanged reads this flag.
    lastKeyWasArrow_ = IsArrow(code);
    switch (code) {
    // The control's own "*" would expand everything at once, into symlink loops and without a
    // way to stop; all three keys go through the model.
    case WXK_NUMPAD_ADD:
    case WXK_ADD:
    case '+': ExpandSelected(); return;
    case WXK_NUMPAD_MULTIPLY:
    case WXK_MULTIPLY:
    case '*': ExpandAllBelowSelected(); return;
    case WXK_NUMPAD_SUBTRACT:
    case WXK_SUBTRACT:
    case '-': CollapseSelected(); return;
    case WXK_ESCAPE:
        // Escape is used up only while an expansion is running; otherwise it goes on to the
        // control.
        if (expandAll_) {
            expandAll_.reset();
            expandAllTimer_.Stop();
            return;
        }
        break;
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
        // Shift is handed to the host as the command's argument. With Alt, or without a callback,
        // the key goes on to the control.
        if (!key.AltDown() && host_.deleteCommand) {
            host_.deleteCommand(key.ShiftDown());
            return;
        }
        break;
    case WXK_BACK: OnUpOneLevel(); return;
    default: break;
    }
    e.Skip();
}

void CFolderTreeView::OnLeftDown(wxMouseEvent& e) {
    // A mouse selection hands over at once; only arrow keys wait for the rest timer.
    lastKeyWasArrow_ = false;
    int flags = 0;
    const wxTreeItemId hit = HitTest(e.GetPosition(), flags);
    const TreeItem item = ItemOf(hit);
    // Clicking the selected item again changes no selection, so OnSelChanged would not report it.
    // Only hits on the label or icon count, not those on the expand button.
    if (item && item == model_->Selected() && (flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON)))
        CallAfter([this, item] { model_->OnSelectedItemClicked(item); });
    e.Skip();
}

void CFolderTreeView::OnContextMenu(wxContextMenuEvent& e) {
    if (!host_.itemMenu) {
        e.Skip();
        return;
    }
    wxPoint pt = e.GetPosition();
    TreeItem item = 0;
    if (pt == wxDefaultPosition) {
        item = model_->Selected();
        // The keyboard's menu (Shift+F10): 10 pixels inside the selected item's row.
        if (wxTreeItemId id = IdOf(item); id.IsOk()) {
            wxRect r;
            // GetBoundingRect fails for a row that is not visible; pt then stays
            // wxDefaultPosition.
            if (GetBoundingRect(id, r, false)) pt = ClientToScreen(r.GetTopLeft() + wxPoint(10, 10));
        }
    } else {
        int flags = 0;
        item = ItemOf(HitTest(ScreenToClient(pt), flags));
        // On empty space: the folder last shown in a list pane.
        if (!item) item = model_->Current();
    }
    if (!item) {
        e.Skip();
        return;
    }
    host_.itemMenu(item, pt);
}

// ---- commands ---------------------------------------------------------------------------------

void CFolderTreeView::ExpandSelected() {
    if (TreeItem item = model_->Selected()) model_->Expand(item);
    SyncWatches();
}

void CFolderTreeView::CollapseSelected() {
    if (TreeItem item = model_->Selected()) model_->Collapse(item, false);
}

void CFolderTreeView::ExpandAllBelowSelected() {
    const TreeItem item = model_->Selected();
    if (!item) return;
    // Replaces an expansion still in progress. Nothing is opened here: the timer drives the work
    // in small steps, which leaves room for Escape and repainting in between.
    expandAll_ = model_->StartExpandAll(item);
    expandAllTimer_.Start(1);
}

void CFolderTreeView::OnExpandAllTick(wxTimerEvent&) {
    // Step returning false ends the run. With a budget of 25 folders, 60 folders need at least
    // three ticks.
    if (!expandAll_ || !expandAll_->Step(*model_, kExpandAllBudget)) {
        expandAll_.reset();
        expandAllTimer_.Stop();
    }
    SyncWatches();
}

void CFolderTreeView::OnUpOneLevel() {
    // Otherwise a rest period begun by an arrow key could still run out after the move and hand a
    // folder to a pane.
    restTimer_.Stop();
    model_->UpOneLevel();
}

void CFolderTreeView::RefreshTree() {
    // OnFoldersChanged ignores messages while the watch is disarmed, so it has to be armed again
    // once the model has read the folders.
    if (watcher_) watcher_->SetWatchArmed(false);
    // Holds back repainting until Thaw, so the many row changes of a refresh do not flicker.
    Freeze();
    model_->RefreshTree();
    Thaw();
    if (watcher_) watcher_->SetWatchArmed(true);
    SyncWatches();
}

void CFolderTreeView::OnFoldersChanged(wxThreadEvent&) {
    if (!watcher_ || watcher_->IsWatchArmed()) RefreshTree();
}

void CFolderTreeView::SyncWatches() {
    // Cheap enough for idle events: the path list is built only when the revision has moved. With
    // 5 synced, another call at 5 returns at once, and 6 passes the new list to the watcher.
    if (!watcher_ || model_->ReadFoldersRevision() == syncedRevision_) return;
    syncedRevision_ = model_->ReadFoldersRevision();
    watcher_->SetFolders(model_->ReadFolderPaths());
}

// ---- app::IFolderTree ------------------------------------------------------------------------

void CFolderTreeView::SelectStartFolder(std::string& startPath) {
    restTimer_.Stop();
    model_->RestoreFolders(startPath, profile_, documents_);
    // From here on FollowListFolder lets the list panes move the tree.
    filled_ = true;
    SyncWatches();
}

void CFolderTreeView::SelectFolders(const std::string& path, int flag) {
    model_->SelectFolders(path, flag);
    SyncWatches();
}

void CFolderTreeView::FollowListFolder(int index, const std::string& path) {
    // Before the first fill the start folder decides what the tree shows.
    if (!filled_) return;
    restTimer_.Stop();
    // The watches are brought up to date only when the model reports that it followed the pane.
    if (model_->FollowListFolder(index, path)) SyncWatches();
}

// An empty string means that the model has no path for the selection.
std::string CFolderTreeView::SelectedFolderPath() const {
    std::string path;
    return model_->GetSelectedFolderPath(path) ? path : std::string();
}

void CFolderTreeView::SaveState() {
    model_->SaveTreeState(profile_);
    profile_.Save();
}

}  // namespace orv
