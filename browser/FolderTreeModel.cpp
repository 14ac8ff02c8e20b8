/*
 * Keeps the nodes of a folder tree and tells a sink, which draws the tree and the list panes,
 * about each change. Nodes live in a map under number ids, where 0 means no item, and children are
 * read only when a folder is first expanded. Expanding goes through OnExpanding to FillChildren,
 * which reads, sorts and inserts the children. The selected, current and previous items and the
 * target pane decide which list pane shows a folder. Lookups by file path or by caption expand the
 * tree on their way down, so they need a root, and some create it when it is missing.
 */
#include "browser/FolderTreeModel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

#include "browser/TreeTextPath.h"
#include "common/ShellItemsSpecial.h"
#include "platform/fs/UniqueFd.h"
#include "platform/profile/Profile.h"
#include "platform/shell/ContentTypes.h"

namespace orv {

using namespace plat::shell;

namespace {

// An enumerated item with neither of these bits is left out of the tree; the Trash is the one
// exception, which ReadChildren lets through by its kind.
constexpr uint32_t kTreeAttrMask = kAttrFileSystem | kAttrFileSysAncestor;

// File systems whose folder link count is 2 plus the number of sub-folders.
bool CountsSubfolders(long fsType) {
    switch (static_cast<unsigned long>(fsType)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x01021994:  // tmpfs
        return true;
    default: return false;
    }
}

// Adds the slash only when it is missing, so "/" and "usr" give "/usr" and not "//usr". An empty
// folder gives "/usr" as well.
std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string SortKeyOf(std::string_view identity) {
    if (identity.empty()) return {};  // the special roots keep their enumeration order, first
    std::string key = NameSortKey(identity);
    // The raw name after a NUL breaks ties: two names that NameSortKey maps to the same key still
    // get different keys, so their order doesn't depend on the order of enumeration.
    key += '\0';
    key.append(identity);
    return key;
}

// Splits an absolute file-system path into its names ("." and empty steps dropped).
std::vector<std::string> PathComponents(std::string_view path) {
    // "/a//b/./" gives {a, b} and "/" gives an empty list. A ".." is kept as an ordinary name and
    // not resolved.
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(pos, slash - pos);
        if (!part.empty() && part != ".") out.emplace_back(part);
        pos = slash + 1;
    }
    return out;
}

// Compares whole names, so /media/disk is a prefix of /media/disk/x but not of /media/disk2. The
// size test comes first because std::equal would otherwise read past the end of a shorter path. An
// empty prefix matches every path.
bool IsPrefixOf(const std::vector<std::string>& prefix, const std::vector<std::string>& path) {
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Children returns a reference, so an unknown item needs an empty list that outlives the call.
const std::vector<TreeItem> kNoItems;

}  // namespace

// A node that has been read but has no id yet and is not in the map. Insert turns it into an item;
// RefreshChildren may instead copy its fields into an item that already exists.
struct FolderTreeModel::Entry {
    FolderTreeNode node;
};

// Picks the two images from the kind of the last step of the id. A file-system folder gets a
// separate open image for the selected state and returns early; the other kinds fall through to
// the last line, which uses one image for both states.
void SetTreeItemImagesFromPidl(const ShellId& absolute, FolderTreeNode& node) {
    auto& icons = SystemIconIndexes();
    if (absolute.IsDesktop()) {
        node.image = node.selectedImage = icons.IndexOf("user-desktop");
        return;
    }
    const ShellId last = absolute.Last();
    switch (last.FirstKind()) {
    case ItemKind::kFsChild: {
        const std::string name(last.FirstIdentity());
        node.image = GetSmallIconIndexByAttributes(name, kFileDirectory);
        node.selectedImage = GetOpenSmallIconIndexByAttributes(name, kFileDirectory);
        return;
    }
    case ItemKind::kHome: node.image = icons.IndexOf("user-home"); break;
    case ItemKind::kComputer: node.image = icons.IndexOf("computer"); break;
    case ItemKind::kTrash: node.image = icons.IndexOf("user-trash"); break;
    case ItemKind::kMount: node.image = icons.IndexOf("drive-harddisk"); break;
    default: node.image = icons.IndexOf(kFolderIcon); break;
    }
    node.selectedImage = node.image;
}

// Reduces the result to -1, 0 or 1, since string::compare promises only the sign.
int CompareFolderTreeNodes(const FolderTreeNode& a, const FolderTreeNode& b) {
    const int r = a.sortKey.compare(b.sortKey);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Stops at the first sub-folder, so a folder that has one is often answered without reading it
// all. A folder that can't be opened counts as having none.
bool ProbeHasSubfolder(const std::string& path, bool includeHidden) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* d = ::readdir(dir)) {
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        if (n[0] == '.' && !includeHidden) continue;
        // The directory entry's own type saves a stat per name. Only links, and file systems that
        // don't report a type, need the fstatat, which follows the link so that a link to a folder
        // counts as a folder.
        if (d->d_type == DT_DIR) {
            found = true;
        } else if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
            struct stat st {};
            found = ::fstatat(::dirfd(dir), n, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (found) break;
    }
    ::closedir(dir);
    return found;
}

FolderTreeModel::FolderTreeModel(std::shared_ptr<ShellFolder> desktop, ITreeSink& sink, TreeOptions options)
    : desktop_(std::move(desktop)), sink_(sink), options_(std::move(options)) {}

FolderTreeModel::~FolderTreeModel() = default;

const FolderTreeNode* FolderTreeModel::Node(TreeItem item) const {
    auto it = nodes_.find(item);
    return it == nodes_.end() ? nullptr : it->second.get();
}

TreeItem FolderTreeModel::Parent(TreeItem item) const {
    const FolderTreeNode* n = Node(item);
    return n ? n->parent : 0;
}

const std::vector<TreeItem>& FolderTreeModel::Children(TreeItem item) const {
    const FolderTreeNode* n = Node(item);
    return n ? n->children : kNoItems;
}

// Walks up the parents, so it needs the nodes between the item and the top to be in the map still.
// An item lies in its own subtree, and item 0 lies in none.
bool FolderTreeModel::IsInSubtree(TreeItem item, TreeItem top) const {
    for (TreeItem i = item; i; i = Parent(i))
        if (i == top) return true;
    return false;
}

// ---- reset and fill -------------------------------------------------------------------------

void FolderTreeModel::ResetTree() {
    // While this is set, selection and expand calls coming back from the sink are ignored, so they
    // can't act on nodes that are about to go.
    refilling_ = true;
    sink_.ClearFolder(0);
    sink_.ClearFolder(1);
    current_ = previous_ = selected_ = 0;
    if (root_) {
        sink_.OnItemDeleted(root_);
        nodes_.clear();
        ++readRevision_;
    }
    refilling_ = false;

    auto node = std::make_unique<FolderTreeNode>();
    node->flags = kNodeDesktop;
    node->attributes = kTreeAttrMask;
    node->text = options_.rootText;
    node->path = desktop_->Path();
    SetTreeItemImagesFromPidl(node->absolute, *node);
    node->button = ChildButton::kYes;
    // Ids count on across a reset and are not reused, so a late probe answer for an item of the
    // former tree finds no node.
    root_ = nextId_++;
    nodes_.emplace(root_, std::move(node));
    sink_.OnItemInserted(root_, 0, 0);
}

// A child is bound through the folder it was read from, by its relative id. Without such a folder
// the desktop binds it by its absolute id. The result may be null, and callers check for that.
std::shared_ptr<ShellFolder> FolderTreeModel::BindFolder(TreeItem item) {
    const FolderTreeNode& n = N(item);
    if (item == root_) return desktop_;
    if (n.parentFolder) return n.parentFolder->BindToObject(n.relative);
    return desktop_->BindToObject(n.absolute);
}

// Reads the sub-folders of an item into loose entries and leaves the tree as it is, so that a
// first fill and a refresh can share it. The order is that of the enumeration.
std::vector<FolderTreeModel::Entry> FolderTreeModel::ReadChildren(TreeItem item, std::shared_ptr<ShellFolder> folder) {
    std::vector<Entry> out;
    const FolderTreeNode& parent = N(item);
    plat::UniqueFd dirFd;
    bool counts = false;
    if (!parent.path.empty()) {
        // The open folder lets each child be looked up by its bare name below. A parent without a
        // path, or one that can't be opened, leaves the descriptor empty, and the link count is
        // then not used.
        dirFd.reset(::open(parent.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct statfs sfs {};
        counts = dirFd && ::fstatfs(dirFd.get(), &sfs) == 0 && CountsSubfolders(static_cast<long>(sfs.f_type));
    }
    plat::shell::EnumFlags flags;
    flags.folders = true;
    flags.nonfolders = false;
    flags.includeHidden = options_.showHidden;
    std::stop_source never;
    const auto result = folder->Enumerate(flags, never.get_token(), [&](EnumEntry&& e) {
        // The kind must be taken here, because the id is moved out of the entry further down.
        const bool trash = e.id.FirstKind() == ItemKind::kTrash;
        // Returning true goes on with the next entry; the item is merely skipped.
        if (!(e.attributes & kTreeAttrMask) && !trash) return true;
        Entry entry;
        FolderTreeNode& n = entry.node;
        n.parentFolder = folder;
        n.attributes = e.attributes & kTreeAttrMask;
        n.flags = trash ? kNodeRecycleBin : 0;
        n.isLink = (e.attributes & kAttrLink) != 0;
        n.relative = std::move(e.id);
        // Built from the relative id, which must therefore have been moved into the node first.
        n.absolute = parent.absolute.Concat(n.relative);
        if (n.relative.FirstKind() == ItemKind::kFsChild) {
            n.nameBytes = e.name;
            n.text = DisplayFileName(e.name);
            n.sortKey = SortKeyOf(e.name);
            n.dimmed = !e.name.empty() && e.name[0] == '.';
            SetTreeItemImagesFromPidl(n.absolute, n);
            if (!parent.path.empty()) n.path = JoinPath(parent.path, e.name);
            struct stat st {};
            // Flag 0 follows links, so a linked folder gets the device and inode of its target.
            // ExpandAllJob uses that pair to notice a folder it has already expanded.
            if (dirFd && ::fstatat(dirFd.get(), e.name.c_str(), &st, 0) == 0) {
                n.device = st.st_dev;
                n.inode = st.st_ino;
                // A count of 2 gives no expand button and 3 gives one, without opening the
                // sub-folder. A count below 2 doesn't follow the rule, so the button stays unknown
                // and the caller probes the folder later.
                if (counts && S_ISDIR(st.st_mode) && st.st_nlink >= 2)
                    n.button = st.st_nlink > 2 ? ChildButton::kYes : ChildButton::kNo;
            } else if (parent.path.empty()) {
                n.button = folder->GetAttributes(n.relative, kAttrHasSubfolder) ? ChildButton::kYes : ChildButton::kNo;
            }
        } else {
            n.text = folder->DisplayName(n.relative, NameKind::kInFolder).value_or(e.name);
            n.sortKey = SortKeyOf(n.relative.FirstIdentity());
            const std::string parsing = folder->DisplayName(n.relative, NameKind::kForParsing).value_or("");
            // Only a parsing name that starts with a slash is a file-system path. For other
            // special items the path stays empty, which the rest of the class takes as "not on
            // disk".
            if (!parsing.empty() && parsing[0] == '/') n.path = parsing;
            SetTreeItemImagesFromPidl(n.absolute, n);
            struct stat st {};
            if (!n.path.empty() && ::stat(n.path.c_str(), &st) == 0) {
                n.device = st.st_dev;
                n.inode = st.st_ino;
            }
            n.button = folder->GetAttributes(n.relative, kAttrHasSubfolder) ? ChildButton::kYes : ChildButton::kNo;
        }
        out.push_back(std::move(entry));
        return true;
    });
    // A failed read gives no entries rather than a partial list, so callers see it the same way as
    // an empty folder.
    if (result == EnumResult::kFailed) out.clear();
    return out;
}

TreeItem FolderTreeModel::Insert(TreeItem parent, Entry&& e, size_t index) {
    const TreeItem item = nextId_++;
    auto node = std::make_unique<FolderTreeNode>(std::move(e.node));
    node->parent = parent;
    auto& kids = N(parent).children;
    // An index past the end is cut down to the number of children, so a too large one appends.
    index = std::min(index, kids.size());
    kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(index), item);
    nodes_.emplace(item, std::move(node));
    // The sink is told last, when the node and its place among the children are both set and can
    // be looked up.
    sink_.OnItemInserted(item, parent, index);
    return item;
}

void FolderTreeModel::FillChildren(TreeItem item) {
    auto folder = BindFolder(item);
    std::vector<Entry> entries;
    if (folder) entries = ReadChildren(item, folder);
    // The special roots have empty keys, so they come first, and the stable sort keeps them in the
    // order they were enumerated in.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return CompareFolderTreeNodes(a.node, b.node) < 0; });
    FolderTreeNode& n = N(item);
    // Set even when nothing was read, so an empty folder isn't read again at every try. Collapse
    // with reset clears it.
    n.expandedOnce = true;
    // The folder has now joined the set that ReadFolderPaths returns; the revision tells a holder
    // of that list that it is out of date. A folder without a path isn't in the set.
    if (!n.path.empty()) ++readRevision_;
    std::vector<std::pair<TreeItem, std::string>> probes;
    size_t index = 0;
    for (auto& e : entries) {
        const bool unknown = e.node.button == ChildButton::kUnknown && !e.node.path.empty();
        // The path is copied before the entry is moved into the tree, as the probe below still
        // needs it.
        std::string path = unknown ? e.node.path : std::string();
        const TreeItem child = Insert(item, std::move(e), index++);
        if (unknown) probes.emplace_back(child, std::move(path));
    }
    // Moving the nodes out doesn't change the size of the vector, so this still tells whether the
    // read found anything.
    if (entries.empty()) SetButton(item, ChildButton::kNo);
    // Runs after all children are inserted. A sink that returns true has taken the probe on;
    // otherwise the folder is probed here and now, and the answer takes the same way through
    // SetHasSubfolders.
    for (auto& [child, path] : probes)
        if (!sink_.ProbeLater(child, path)) SetHasSubfolders(child, path, ProbeHasSubfolder(path, options_.showHidden));
}

void FolderTreeModel::SetButton(TreeItem item, ChildButton b) {
    FolderTreeNode& n = N(item);
    if (n.button == b) return;
    n.button = b;
    sink_.OnItemChanged(item);
}

void FolderTreeModel::SetHasSubfolders(TreeItem item, const std::string& path, bool has) {
    const FolderTreeNode* n = Node(item);
    // An answer may come late, so it is dropped when the item is gone, when it now has another
    // path, or when its children have been read, which tells more than the probe.
    if (!n || n->path != path || n->expandedOnce) return;
    SetButton(item, has ? ChildButton::kYes : ChildButton::kNo);
}

bool FolderTreeModel::IsRemovable(const FolderTreeNode& node) {
    return !node.path.empty() && sink_.IsRemovablePath(node.path);
}

// Makes the children ready before an item opens. False means that it must stay closed: a refill is
// running, the item is unknown, the drive isn't ready or there are no children.
bool FolderTreeModel::OnExpanding(TreeItem item) {
    if (refilling_ || !Node(item)) return false;
    FolderTreeNode& n = N(item);
    // The medium in a removable drive may have changed since the last read, so its children are
    // thrown away and read again at each expansion.
    if (n.expandedOnce && IsRemovable(n)) {
        DeleteChildren(item);
        N(item).expandedOnce = false;
    }
    if (!N(item).expandedOnce) {
        const std::string path = N(item).path;
        if (!path.empty() && !sink_.EnsureDriveReady(path)) {
            if (item == current_) ForgetItem(item);
            return false;
        }
        FillChildren(item);
    }
    // The node is looked up anew, since the sink was called in between.
    FolderTreeNode& after = N(item);
    if (after.children.empty()) return false;
    after.expanded = true;
    return true;
}

void FolderTreeModel::OnCollapsed(TreeItem item) {
    if (FolderTreeNode* n = nodes_.count(item) ? &N(item) : nullptr) n->expanded = false;
}

bool FolderTreeModel::Expand(TreeItem item) {
    const FolderTreeNode* n = Node(item);
    if (!n) return false;
    // An open item returns early, which also spares a removable drive a new read.
    if (n->expanded) return true;
    if (!OnExpanding(item)) return false;
    sink_.OnItemExpanded(item, true);
    return true;
}

// With reset the children are deleted too, and the next expansion reads the folder again. The sink
// hears of the collapse first, while the children still exist, and only if the item was open.
void FolderTreeModel::Collapse(TreeItem item, bool reset) {
    if (!Node(item)) return;
    FolderTreeNode& n = N(item);
    const bool was = n.expanded;
    n.expanded = false;
    if (was) sink_.OnItemExpanded(item, false);
    if (reset && n.expandedOnce) {
        DeleteChildren(item);
        FolderTreeNode& again = N(item);
        again.expandedOnce = false;
        if (!again.path.empty()) ++readRevision_;
    }
}

void FolderTreeModel::DeleteChildren(TreeItem item) {
    // A copy, because DeleteItem takes each child out of the parent's own list.
    const std::vector<TreeItem> kids = N(item).children;
    for (TreeItem c : kids) DeleteItem(c);
}

// Removes nodes from the map only, without telling the sink; DeleteItem has already reported the
// top item, which stands for its whole subtree.
void FolderTreeModel::DropSubtree(TreeItem item) {
    auto it = nodes_.find(item);
    if (it == nodes_.end()) return;
    if (it->second->expandedOnce && !it->second->path.empty()) ++readRevision_;
    // The child list must be moved out before the erase, which destroys the node that holds it.
    const std::vector<TreeItem> kids = std::move(it->second->children);
    nodes_.erase(it);
    for (TreeItem c : kids) DropSubtree(c);
}

// Deletes an item with its subtree. The order matters: the checks for the current, previous and
// selected items walk up the parents, so they must run before DropSubtree removes those nodes.
void FolderTreeModel::DeleteItem(TreeItem item) {
    if (!Node(item)) return;
    const TreeItem parent = N(item).parent;
    if (!refilling_) {
        if (current_ && IsInSubtree(current_, item)) ForgetItem(current_);
        if (previous_ && IsInSubtree(previous_, item)) ForgetItem(previous_);
    }
    const bool selectedInside = selected_ && IsInSubtree(selected_, item);
    sink_.OnItemDeleted(item);
    if (parent) {
        auto& kids = N(parent).children;
        kids.erase(std::remove(kids.begin(), kids.end(), item), kids.end());
    }
    DropSubtree(item);
    // Only the tree's selection changes here; the parent folder is not sent to a pane. A deleted
    // root leaves nothing selected.
    if (selectedInside) {
        // The selection moves to the parent; the pane that showed the folder was told above.
        selected_ = parent;
        if (parent) sink_.OnItemSelected(parent);
    }
}

void FolderTreeModel::SortChildren(TreeItem item) {
    auto& kids = N(item).children;
    std::stable_sort(kids.begin(), kids.end(), [this](TreeItem a, TreeItem b) { return N(a).sortKey < N(b).sortKey; });
    sink_.OnChildrenSorted(item);
}

// The job keeps ids and not node pointers, so the tree may change between two steps.
FolderTreeModel::ExpandAllJob FolderTreeModel::StartExpandAll(TreeItem item) {
    ExpandAllJob job;
    if (Node(item)) job.stack_.push_back(item);
    return job;
}

// Works off a stack and returns true while items are left. Only items it tries to expand use up
// the budget: ones that have vanished or were seen before are free, and a failed expansion costs
// one.
bool FolderTreeModel::ExpandAllJob::Step(FolderTreeModel& model, size_t budget) {
    while (!stack_.empty() && budget > 0) {
        const TreeItem item = stack_.back();
        stack_.pop_back();
        const FolderTreeNode* n = model.Node(item);
        if (!n) continue;
        // Device and inode both 0 mean that the item couldn't be identified; such items are
        // expanded without the check, or the second of them would pass for a repeat of the first.
        if (n->device || n->inode) {
            // A folder reached twice (a bind mount, a link from elsewhere) is expanded once.
            if (!seen_.insert(std::to_string(n->device) + ":" + std::to_string(n->inode)).second) continue;
        }
        --budget;
        if (!model.Expand(item)) continue;
        const auto& kids = model.Children(item);
        // Depth first, each child before its next sibling; symlinked folders are not entered.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (const FolderTreeNode* c = model.Node(*it); c && !c->isLink) stack_.push_back(*it);
    }
    return !stack_.empty();
}

// ---- selection ------------------------------------------------------------------------------

bool FolderTreeModel::OnSelChanging(TreeItem newItem) {
    if (refilling_) return true;
    const FolderTreeNode* n = Node(newItem);
    if (!n || n->path.empty() || sink_.EnsureDriveReady(n->path)) return true;
    Collapse(newItem, true);
    return false;
}

void FolderTreeModel::OnSelChanged(TreeItem item) {
    if (refilling_) return;
    selected_ = Node(item) ? item : 0;
}

// An item that is already selected is still sent to a pane, but without a second drive check or
// selection notice. False means that the item is unknown or was refused.
bool FolderTreeModel::Select(TreeItem item) {
    if (!Node(item)) return false;
    if (item != selected_) {
        if (!OnSelChanging(item)) return false;
        selected_ = item;
        sink_.OnItemSelected(item);
    }
    ShowFolderInPane(item);
    return true;
}

// Chooses the list pane and hands the folder to it. Returns 0 when the item is unknown or no pane
// is shown, otherwise 1.
int FolderTreeModel::ShowFolderInPane(TreeItem item) {
    const FolderTreeNode* n = Node(item);
    if (!n) return 0;
    const bool first = sink_.IsListPaneShown(0), second = sink_.IsListPaneShown(1);
    int pane = -1;
    if (first && second) {
        const int target = sink_.TargetListPaneIndex();
        if (target == 0 || target == 1) {
            pane = target;
        } else {
            // Without a fixed target the panes take turns. The first folder finds neither current
            // nor previous set and goes to pane 0, the second finds only current and goes to pane
            // 1, and from the third on it is the pane not used last, so 0 again.
            pane = previous_ ? 1 - targetPane_ : (current_ ? 1 : 0);
            // A locked pane passes the folder to the other one. The else keeps that choice from
            // being turned back when both are locked.
            if (pane == 0 && sink_.IsListPaneLocked(0))
                pane = 1;
            else if (pane == 1 && sink_.IsListPaneLocked(1))
                pane = 0;
        }
        // Recorded only while both panes are shown, since only then can the former folder stay in
        // view beside the new one.
        previous_ = current_;
    } else if (first) {
        pane = 0;
    } else if (second) {
        pane = 1;  // only the second pane is shown: it shows the folder
    } else {
        return 0;
    }
    targetPane_ = pane;
    current_ = item;
    // The pane tells the tree the folder it goes to: that is this item, not one to follow.
    handingOver_ = true;
    sink_.ShowTreeFolder(pane, item, *n);
    handingOver_ = false;
    return 1;
}

// The reverse of ShowFolderInPane: a pane has changed folder and the tree moves to it, without
// sending a folder back to the pane. Only absolute paths are followed. When the folder itself
// isn't found, the deepest ancestor found is selected.
TreeItem FolderTreeModel::FollowListFolder(int pane, const std::string& path) {
    if (refilling_ || handingOver_ || path.empty() || path[0] != '/') return 0;
    // A folder reached by two ways in the tree (Home, and the file system's root) keeps the item
    // the user chose.
    if (const FolderTreeNode* n = Node(selected_); n && n->path == path) {
        current_ = selected_;
        targetPane_ = pane == 1 ? 1 : 0;
        return selected_;
    }
    const TreeItem item = FindDrivePathItem(path);
    if (!item) return 0;
    if (item != selected_) {
        selected_ = item;
        sink_.OnItemSelected(item);
    }
    current_ = item;
    targetPane_ = pane == 1 ? 1 : 0;
    return item;
}

// Falls back from the given item to the current one and then to the selected one, taking the first
// that still exists.
void FolderTreeModel::ShowSelectedFolder(TreeItem item) {
    if (!Node(item)) item = current_;
    if (!Node(item)) item = selected_;
    if (Node(item)) ShowFolderInPane(item);
}

// A click on the item that is already selected changes no selection, so it is handled here. A
// removable drive is checked again and shown again; other folders are sent to a pane only when two
// are shown, as with one pane the folder has nowhere else to go.
void FolderTreeModel::OnSelectedItemClicked(TreeItem item) {
    const FolderTreeNode* n = Node(item);
    if (!n || item != selected_) return;
    if (IsRemovable(*n)) {
        if (!sink_.EnsureDriveReady(n->path)) {
            ForgetItem(item);
            Collapse(item, true);
            return;
        }
        ShowSelectedFolder();
        return;
    }
    if (sink_.IsListPaneShown(0) && sink_.IsListPaneShown(1)) ShowSelectedFolder();
}

// Tells a shown pane that the item it may be showing is going away, then clears the references to
// it. With no pane shown, only the references are cleared.
void FolderTreeModel::ForgetItem(TreeItem item) {
    const bool first = sink_.IsListPaneShown(0), second = sink_.IsListPaneShown(1);
    int pane = -1;
    if (first && second)
        pane = sink_.TargetListPaneIndex() == 0 ? 0 : 1;
    else if (first)
        pane = 0;
    else if (second)
        pane = 1;
    if (pane >= 0) sink_.OnTreeFolderRemoved(pane, item);
    if (current_ == item) current_ = 0;
    if (previous_ == item) previous_ = 0;
}

bool FolderTreeModel::CanUpOneLevel() const {
    const TreeItem focus = FocusItem();
    return focus && focus != root_;
}

// Starts from the selected item, or from the current one when nothing is selected. At the root, or
// with no item, it beeps and changes nothing.
bool FolderTreeModel::UpOneLevel() {
    const TreeItem item = selected_ ? selected_ : current_;
    if (!item || item == root_ || !Node(item)) {
        sink_.Beep();
        return false;
    }
    return Select(N(item).parent);
}

// ---- refresh --------------------------------------------------------------------------------

void FolderTreeModel::RefreshTree() {
    if (root_) RefreshExpanded(root_);
}

// Open folders are compared with the disk. Folders that were read but are closed just lose their
// children, which costs no read now and gets a fresh one when they are next opened.
void FolderTreeModel::RefreshExpanded(TreeItem item) {
    if (!Node(item)) return;
    const FolderTreeNode& n = N(item);
    if (n.expanded)
        RefreshChildren(item);
    else if (n.expandedOnce)
        Collapse(item, true);
    if (!Node(item)) return;
    const std::vector<TreeItem> kids = N(item).children;
    for (TreeItem c : kids) RefreshExpanded(c);
}

// Merges a new read into the existing children instead of replacing them, so open subtrees and the
// selection survive. Each entry is matched first by id, then by device and inode, and is otherwise
// inserted; children that nothing matched are deleted at the end.
void FolderTreeModel::RefreshChildren(TreeItem item) {
    auto folder = BindFolder(item);
    if (!folder) return;
    std::vector<Entry> entries = ReadChildren(item, folder);
    // A copy, because Insert and DeleteItem change the real list. The indexes into it and into the
    // seen flags stay valid through the whole merge.
    const std::vector<TreeItem> kids = N(item).children;
    // A child can be matched once only, so two entries can't both claim the same item.
    std::vector<bool> seen(kids.size(), false);
    std::vector<std::pair<TreeItem, std::string>> probes;
    bool added = false;
    for (auto& e : entries) {
        size_t match = kids.size();
        for (size_t i = 0; i < kids.size() && match == kids.size(); ++i)
            if (!seen[i] && N(kids[i]).relative == e.node.relative) match = i;
        if (match < kids.size()) {
            seen[match] = true;
            const TreeItem child = kids[match];
            FolderTreeNode& c = N(child);
            c.isLink = e.node.isLink;
            c.device = e.node.device;
            c.inode = e.node.inode;
            if (e.node.button == ChildButton::kYes && c.button == ChildButton::kNo) {
                SetButton(child, ChildButton::kYes);
            } else if (e.node.button == ChildButton::kNo && c.button != ChildButton::kNo) {
                // The folder has lost its last sub-folder, so its former children go before the
                // button does.
                Collapse(child, true);
                SetButton(child, ChildButton::kNo);
            } else if (e.node.button == ChildButton::kUnknown && !c.expanded && !c.path.empty()) {
                probes.emplace_back(child, c.path);
            }
            continue;
        }
        // Same folder under a new name: device and inode match. The item keeps its subtree.
        if (e.node.inode) {
            // For example, "old" with inode 70 is renamed to "new": no child has the new id, but
            // one that isn't matched yet has inode 70 on the same device, so it takes over the new
            // name. Inode 0 means unknown and is not compared.
            for (size_t i = 0; i < kids.size() && match == kids.size(); ++i) {
                const FolderTreeNode& c = N(kids[i]);
                if (!seen[i] && c.inode == e.node.inode && c.device == e.node.device) match = i;
            }
        }
        if (match < kids.size()) {
            seen[match] = true;
            const TreeItem child = kids[match];
            FolderTreeNode& c = N(child);
            const bool read = c.expandedOnce;
            c.parentFolder = e.node.parentFolder;
            c.relative = std::move(e.node.relative);
            c.absolute = std::move(e.node.absolute);
            c.text = std::move(e.node.text);
            c.nameBytes = std::move(e.node.nameBytes);
            c.sortKey = std::move(e.node.sortKey);
            c.path = std::move(e.node.path);
            c.image = e.node.image;
            c.selectedImage = e.node.selectedImage;
            c.dimmed = e.node.dimmed;
            c.isLink = e.node.isLink;
            // For a folder whose children were read, the button already follows from them and is
            // kept.
            if (!read && e.node.button != ChildButton::kUnknown) c.button = e.node.button;
            // The item must carry its new ids and path by now, as its descendants' are built from
            // them.
            RebaseSubtree(child);
            sink_.OnItemChanged(child);
            continue;
        }
        const bool unknown = e.node.button == ChildButton::kUnknown && !e.node.path.empty();
        std::string path = unknown ? e.node.path : std::string();
        // Appended at the end; the sort after the loop puts it in its place.
        const TreeItem child = Insert(item, std::move(e), N(item).children.size());
        added = true;
        if (unknown) probes.emplace_back(child, std::move(path));
    }
    for (size_t i = 0; i < kids.size(); ++i)
        if (!seen[i]) DeleteItem(kids[i]);
    (void)added;
    if (Node(item)) SortChildren(item);
    for (auto& [child, path] : probes)
        if (!sink_.ProbeLater(child, path)) SetHasSubfolders(child, path, ProbeHasSubfolder(path, options_.showHidden));
}

// Renews the folder, absolute id and path of everything below an item that was renamed. It goes
// from the top down because each level is built from the one above: once /a/old has become /a/new,
// its child x becomes /a/new/x and then passes that on.
void FolderTreeModel::RebaseSubtree(TreeItem item) {
    FolderTreeNode& n = N(item);
    if (n.children.empty()) return;
    if (!n.path.empty()) ++readRevision_;
    std::shared_ptr<ShellFolder> folder = BindFolder(item);
    const std::vector<TreeItem> kids = n.children;
    for (TreeItem k : kids) {
        FolderTreeNode& c = N(k);
        c.parentFolder = folder;
        c.absolute = N(item).absolute.Concat(c.relative);
        // Only file-system children derive their path from the parent; a special item keeps its
        // own.
        if (c.relative.FirstKind() == ItemKind::kFsChild)
            c.path = N(item).path.empty() ? std::string() : JoinPath(N(item).path, c.nameBytes);
        RebaseSubtree(k);
    }
}

// Lists the folders on disk whose children were read, whether they are open or closed now, in the
// order of the map.
std::vector<std::string> FolderTreeModel::ReadFolderPaths() const {
    std::vector<std::string> out;
    for (const auto& [item, n] : nodes_)
        if (n->expandedOnce && !n->path.empty()) out.push_back(n->path);
    return out;
}

bool FolderTreeModel::ReparseShellItemName(TreeItem item, const std::string& newName) {
    const FolderTreeNode* node = Node(item);
    // The root has no parent folder to parse a name with, so it can't be renamed here.
    if (!node || !node->parentFolder) return false;
    auto relative = node->parentFolder->ParseDisplayName(newName);
    if (!relative) return false;
    FolderTreeNode& n = N(item);
    n.relative = std::move(*relative);
    // Joined from the relative id, so it has to follow the line above.
    n.absolute = N(n.parent).absolute.Concat(n.relative);
    if (n.relative.FirstKind() == ItemKind::kFsChild) {
        n.nameBytes = n.relative.LastIdentity();
        n.text = DisplayFileName(n.nameBytes);
        n.sortKey = SortKeyOf(n.nameBytes);
        n.dimmed = !n.nameBytes.empty() && n.nameBytes[0] == '.';
        const std::string& parentPath = N(n.parent).path;
        n.path = parentPath.empty() ? std::string() : JoinPath(parentPath, n.nameBytes);
    }
    RebaseSubtree(item);
    sink_.OnItemChanged(item);
    // The new name may sort elsewhere among its siblings. The sort works on the key that was
    // renewed above.
    SortChildren(N(item).parent);
    return true;
}

// ---- lookups --------------------------------------------------------------------------------

TreeItem FolderTreeModel::FindChild(TreeItem parent, const std::function<bool(const FolderTreeNode&)>& match) const {
    for (TreeItem c : Children(parent))
        if (match(N(c))) return c;
    return 0;
}

// An exact match wins even when a sibling that differs only in case comes earlier.
TreeItem FolderTreeModel::FindChildByText(TreeItem parent, const std::string& text, bool ignoreCase) const {
    if (TreeItem exact = FindChild(parent, [&](const FolderTreeNode& n) { return n.text == text; })) return exact;
    if (!ignoreCase) return 0;
    return FindChild(parent, [&](const FolderTreeNode& n) { return TextEqualsIgnoringCase(n.text, text); });
}

// Follows captions down from the root and returns the deepest item that matched, so an unknown
// path gives the root and not 0.
TreeItem FolderTreeModel::FindTextPathItem(const std::string& path, bool checkDrives) {
    if (!root_) ResetTree();  // a lookup before the first fill (a hand-over at start-up)
    if (TextEqualsIgnoringCase(path, options_.rootText)) {
        Expand(root_);
        return root_;
    }
    const std::vector<std::string> parts = TreeTextPathComponents(path);
    Expand(root_);
    TreeItem match = root_;
    // Starts at 1: the first component stands for the root itself and is not compared.
    for (size_t i = 1; i < parts.size(); ++i) {
        const TreeItem child = FindChildByText(match, parts[i], true);
        if (!child) break;
        const FolderTreeNode& c = N(child);
        // A removable drive that exists but isn't ready ends the walk at its parent, before
        // anything tries to read it.
        if (checkDrives && !c.path.empty() && ::access(c.path.c_str(), F_OK) == 0 && IsRemovable(c) &&
            !sink_.EnsureDriveReady(c.path))
            break;
        // The last component is only found, not opened.
        if (i + 1 < parts.size()) Expand(child);
        match = child;
    }
    return match;
}

// Finds an absolute file path below the Home item or, failing that, below a mount of the Computer
// item. A path that can't be followed to its end gives the deepest folder reached; 0 means that
// there was no place to start from.
TreeItem FolderTreeModel::FindDrivePathItem(const std::string& path) {
    if (path.empty() || path[0] != '/') return 0;
    if (!root_) ResetTree();
    const std::vector<std::string> parts = PathComponents(path);
    Expand(root_);
    TreeItem match = 0;
    size_t next = 0;
    const std::vector<std::string> homeParts = PathComponents(options_.home);
    const TreeItem home =
        FindChild(root_, [](const FolderTreeNode& n) { return n.relative.FirstKind() == ItemKind::kHome; });
    if (home && !options_.home.empty() && IsPrefixOf(homeParts, parts)) {
        match = home;
        // With the home folder /home/u and the path /home/u/docs, the first two names are covered
        // by the Home item, so the walk starts at index 2 with "docs".
        next = homeParts.size();
    } else {
        const TreeItem computer =
            FindChild(root_, [](const FolderTreeNode& n) { return n.relative.FirstKind() == ItemKind::kComputer; });
        if (!computer) return 0;
        Expand(computer);
        // The mount point that holds the path: the longest one that is a prefix of it.
        size_t best = 0;
        for (TreeItem c : Children(computer)) {
            const FolderTreeNode& n = N(c);
            if (n.relative.FirstKind() != ItemKind::kMount) continue;
            const auto mountParts = PathComponents(n.relative.FirstIdentity());
            // The mount "/" has no components, so its size 0 is not greater than the initial best;
            // the test for no match yet is what lets it in. For /media/disk/a, a mount at
            // /media/disk then beats it with 2 components.
            if (IsPrefixOf(mountParts, parts) && (!match || mountParts.size() > best)) {
                match = c;
                best = mountParts.size();
            }
        }
        if (!match) return 0;
        next = best;
    }
    for (size_t i = next; i < parts.size(); ++i) {
        Expand(match);
        const TreeItem child = FindChild(match, [&](const FolderTreeNode& n) {
            // Compares the raw name bytes and not the caption, which DisplayFileName may have
            // changed.
            return n.relative.FirstKind() == ItemKind::kFsChild && n.nameBytes == parts[i];
        });
        if (!child) break;
        match = child;
    }
    return match;
}

// An empty path means the root. A path that isn't absolute is looked up by captions whatever the
// mode says. The result is 0 when nothing was found or the selection was refused.
TreeItem FolderTreeModel::SelectPathItem(bool driveMode, const std::string& path) {
    if (path.empty() || path[0] != '/') driveMode = false;
    TreeItem item = 0;
    if (path.empty()) {
        item = root_;
        Expand(root_);
    } else
        item = driveMode ? FindDrivePathItem(path) : FindTextPathItem(path, true);
    if (!item) return 0;
    // Both must match: an item that is selected but not current hasn't been handed to a pane yet
    // and is shown below.
    if (item == selected_ && item == current_) return item;
    if (item == selected_)
        ShowFolderInPane(item);
    else if (!Select(item))
        return 0;
    return item;
}

void FolderTreeModel::PostSelectListItem() { sink_.SelectListItem(targetPane_ == 1 ? 1 : 0); }

TreeItem FolderTreeModel::SelectFolders(const std::string& paths, int flag, int folderMode) {
    const std::string first(FirstTreeTextPath(paths));
    // Only the first path of the list is used. A leading slash marks it as a file path; anything
    // else is taken as a path of captions.
    const TreeItem item = !first.empty() && first[0] == '/' ? FindDrivePathItem(first) : FindTextPathItem(first, false);
    if (!item) return 0;
    if (item != current_)
        Select(item);
    else if (sink_.IsListPaneShown(0) && sink_.IsListPaneShown(1))
        ShowSelectedFolder();
    if (flag && folderMode < 1) PostSelectListItem();
    return item;
}

TreeItem FolderTreeModel::SelectPath(const std::string& path, int flag, int folderMode) {
    const TreeItem item = FindDrivePathItem(path);
    if (!item) return 0;
    if (item != current_)
        Select(item);
    else if ((sink_.IsListPaneShown(0) && sink_.IsListPaneShown(1)) || IsRemovable(N(item)))
        ShowSelectedFolder();
    if (flag && folderMode < 1) PostSelectListItem();
    return item;
}

TreeItem FolderTreeModel::SelectChildByName(const std::string& name, TreeItem item) {
    if (!Node(item)) item = root_;
    if (!item) return 0;
    Expand(item);
    // The raw file name is tried first, then the caption, so special items, which have no raw
    // name, can still be found.
    TreeItem child = FindChild(item, [&](const FolderTreeNode& n) { return n.nameBytes == name; });
    if (!child) child = FindChildByText(item, name, true);
    if (!child) return 0;
    Select(child);
    return child;
}

// Looks at the root's caption, then its children, then its grandchildren. Children that haven't
// been read are not expanded, so the answer depends on how much of the tree is filled.
TreeItem FolderTreeModel::FindNearItemByText(const std::string& text) {
    if (text.empty() || !root_) return 0;
    if (TextEqualsIgnoringCase(text, options_.rootText)) {
        Expand(root_);
        return root_;
    }
    for (bool ignoreCase : {false, true})
        if (TreeItem c = FindChildByText(root_, text, ignoreCase)) return c;
    // All grandchildren are tried for an exact match before a match that ignores case is accepted,
    // so an earlier branch can't win with a weaker one.
    for (bool ignoreCase : {false, true})
        for (TreeItem c : Children(root_))
            if (TreeItem g = FindChildByText(c, text, ignoreCase)) return g;
    return 0;
}

// Searches depth first among the nodes already read. It expands nothing, so 0 can also mean that
// the folder hasn't been read yet.
TreeItem FolderTreeModel::FindNodeByPidl(TreeItem item, const ShellId& absolute) const {
    const FolderTreeNode* n = Node(item);
    if (!n) return 0;
    if (n->absolute == absolute) return item;
    for (TreeItem c : n->children)
        if (TreeItem found = FindNodeByPidl(c, absolute)) return found;
    return 0;
}

std::string FolderTreeModel::GetTreeItemTextPath(TreeItem item) const {
    std::vector<std::string> texts;
    // Collected from the item up to the root and then reversed. An unknown item gives an empty
    // list.
    for (TreeItem i = item; Node(i); i = Parent(i)) texts.push_back(N(i).text);
    std::reverse(texts.begin(), texts.end());
    return JoinTreeTextPath(texts);
}

std::string FolderTreeModel::GetTreeItemFolderPath(TreeItem item) const {
    const FolderTreeNode* n = Node(item);
    return n ? n->path : std::string();
}

// Returns false for an item without a path too, but the output has then been overwritten with an
// empty string.
bool FolderTreeModel::GetSelectedPath(std::string& out) const {
    const TreeItem item = selected_ ? selected_ : current_;
    if (!Node(item)) return false;
    out = N(item).path;
    return !out.empty();
}

// Stricter than GetSelectedPath: the root is refused, the focus item must be in the file system,
// and the output is left untouched on failure.
bool FolderTreeModel::GetSelectedFolderPath(std::string& out) const {
    const TreeItem item = selected_ ? selected_ : current_;
    if (!Node(item) || item == root_) return false;
    const FolderTreeNode* focus = Node(FocusItem());
    if (!focus || !(focus->attributes & kAttrFileSystem) || N(item).path.empty()) return false;
    out = N(item).path;
    return true;
}

std::string FolderTreeModel::GetCurrentFolderPath(const plat::Profile& profile, const std::string& documents) const {
    const TreeItem item = current_ ? current_ : selected_;
    if (Node(item)) {
        const FolderTreeNode* focus = Node(FocusItem());
        // An item outside the file system gives an empty string and not the start folder; the
        // profile is asked only when there is no item at all.
        return focus && (focus->attributes & kAttrFileSystem) ? N(item).path : std::string();
    }
    const std::string fallback = documents.empty() ? options_.home : documents;
    if (profile.GetInt("Options", "Start C:", 1))
        return LocalizeForeignPath(profile.GetString("Options", "Default Dir", fallback), options_.home);
    return LocalizeForeignPath(profile.GetString("Default", "search folder name", options_.home), options_.home);
}

// ---- saved state ----------------------------------------------------------------------------

void FolderTreeModel::SaveTreeState(plat::Profile& profile) const {
    std::string text;
    int expanded = 0;
    if (const FolderTreeNode* n = Node(current_)) {
        text = GetTreeItemTextPath(current_);
        expanded = n->expanded ? 1 : 0;
    }
    profile.WriteString("Default", "dir", text);
    profile.WriteInt("Default", "dir expanded", expanded);
    // RestoreFolders reads a number of 0 as a single folder stored under "dir", which is the key
    // written above.
    profile.WriteInt("Default", "dir num", 0);
}

// Rebuilds the tree and, on the first fill only, selects a start folder: the given path if it
// exists, else the default folder or the saved ones, depending on an option. Later calls go
// straight to the root.
void FolderTreeModel::RestoreFolders(std::string& startPath, const plat::Profile& profile,
                                     const std::string& documents) {
    ResetTree();
    TreeItem selected = 0;
    if (firstFill_) {
        bool driveMode = true;
        std::vector<std::string> paths;
        struct stat st {};
        if (!startPath.empty() && startPath[0] == '/' && ::stat(startPath.c_str(), &st) == 0) {
            paths.push_back(startPath);
            // Emptied to tell the caller that the path has been used. A path that doesn't exist is
            // left as it was.
            startPath.clear();
        } else if (profile.GetInt("Options", "Start C:", 1)) {
            const std::string fallback = documents.empty() ? options_.home : documents;
            paths.push_back(LocalizeForeignPath(profile.GetString("Options", "Default Dir", fallback), options_.home));
        } else {
            driveMode = false;
            int count = profile.GetInt("Default", "dir num", 1);
            if (count > 1) {
                paths.push_back(profile.GetString("Default", "dir0"));
            } else {
                count = 1;
                paths.push_back(profile.GetString("Default", "dir"));
            }
            // A "dir num" of 3 reads dir0, dir1 and dir2, while 0 or 1 reads just "dir" and skips
            // this loop. The limit of 64 bounds the work when the stored number is too large.
            for (int i = 1; i < count && i < 64; ++i)
                paths.push_back(profile.GetString("Default", "dir" + std::to_string(i)));
        }
        // The paths are selected in order, so with two panes they can spread over both, and the
        // last one found stays selected.
        for (const std::string& p : paths)
            if (TreeItem item = SelectPathItem(driveMode, p)) selected = item;
    }
    if (!selected && root_) {
        Expand(root_);
        // Set directly rather than through Select, so the root is shown without the check that can
        // refuse an item.
        selected_ = root_;
        sink_.OnItemSelected(root_);
        ShowFolderInPane(root_);
    }
    firstFill_ = false;
}

}  // namespace orv
