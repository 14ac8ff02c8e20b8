/*
 * Serves a tree of nodes held in memory through the ShellFolder calls. MemTree builds the tree
 * from slash-separated paths, and each MemFolder stands for one node of it, found for a relative
 * id by walking the items with Resolve. Folders made by BindToObject share the same tree, which
 * keeps the raw node pointers valid while a folder lives. Nothing here takes a lock, so nodes must
 * not be added while a folder enumerates.
 */
#include "platform/shell/MemFolder.h"

#include <sys/stat.h>

namespace plat::shell {

// Looks one level down only. The view is copied into a string because the map is keyed by
// std::string.
MemNode* MemNode::Find(std::string_view childName) const {
    const auto it = byName.find(std::string(childName));
    return it == byName.end() ? nullptr : it->second;
}

MemTree::MemTree() : root_(std::make_unique<MemNode>()) { root_->folder = true; }

// Walks the path from the root and creates what is missing; parts before the last become folders.
// An existing node is returned as it is, even if its kind differs from the one asked for.
MemNode& MemTree::Make(std::string_view path, bool folder) {
    MemNode* node = root_.get();
    size_t pos = 0;
    // The bound includes path.size() so that an empty path or a trailing slash gives one empty
    // last part, which ends the loop. "a/" makes "a" as a folder in the first round, since it is
    // not the last part, and stops in the second.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(pos, slash - pos);
        const bool last = slash == path.size();
        pos = slash + 1;
        if (part.empty()) {
            if (last) break;
            continue;
        }
        MemNode* next = node->Find(part);
        if (!next) {
            auto made = std::make_unique<MemNode>();
            made->name.assign(part);
            made->folder = !last || folder;
            made->data.mode = made->folder ? (S_IFDIR | 0755) : (S_IFREG | 0644);
            made->data.fileAttributes = FileAttributesFor(made->data.mode, made->name, true);
            next = made.get();
            // The map holds plain pointers to nodes owned by children. They stay valid when that
            // vector grows, because only the unique_ptrs move, not the nodes.
            node->byName.emplace(next->name, next);
            node->children.push_back(std::move(made));
        }
        node = next;
        if (last) break;
    }
    return *node;
}

// Adding a path that exists overwrites its size and time.
MemNode& MemTree::AddFile(std::string_view path, uint64_t size, int64_t mtimeSec) {
    MemNode& n = Make(path, false);
    n.data.size = size;
    n.data.mtimeSec = mtimeSec;
    return n;
}

MemNode& MemTree::AddFolder(std::string_view path) { return Make(path, true); }

// Empty parts are skipped, so "" and "/" both give the root. A missing part makes node null, which
// ends the loop and is the answer.
MemNode* MemTree::Find(std::string_view path) const {
    MemNode* node = root_.get();
    size_t pos = 0;
    while (node && pos < path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (!part.empty()) node = node->Find(part);
    }
    return node;
}

MemFolder::MemFolder(std::shared_ptr<MemTree> tree, MemNode* node, ShellId absolute)
    : tree_(std::move(tree)), node_(node), absolute_(std::move(absolute)) {}

std::shared_ptr<MemFolder> MemFolder::Root(std::shared_ptr<MemTree> tree) {
    // Taken while tree still holds the pointer, before it is handed on.
    MemNode* root = &tree->Root();
    return std::make_shared<MemFolder>(std::move(tree), root, *ShellId::Item(ItemKind::kUri, "mem:///"));
}

EnumResult MemFolder::Enumerate(const EnumFlags& flags, std::stop_token stop,
                                const std::function<bool(EnumEntry&&)>& sink) {
    if (node_->vanished) return EnumResult::kFailed;
    size_t index = 0;
    for (const auto& child : node_->children) {
        // The index counts every child, including those the flags filter out below.
        if (tree_->beforeItem) tree_->beforeItem(index);
        ++index;
        // Checked again after the hook, so a hook that marks the node makes this run fail at that
        // item. It comes before the stop test, so failure wins over a stop.
        if (node_->vanished) return EnumResult::kFailed;
        if (stop.stop_requested()) return EnumResult::kStopped;
        const bool hidden = !child->name.empty() && child->name[0] == '.';
        if (hidden && !flags.includeHidden) continue;
        if (child->folder ? !flags.folders : !flags.nonfolders) continue;
        EnumEntry entry;
        entry.id = *ShellId::Child(child->name);
        entry.name = child->name;
        entry.attributes = kAttrFileSystem | (child->folder ? kAttrFolder | kAttrFileSysAncestor : 0) |
                           (child->link ? kAttrLink : 0) | (hidden ? kAttrHiddenBit | kAttrGhosted : 0);
        if (flags.wantData) entry.data = child->data;
        if (!sink(std::move(entry))) return EnumResult::kStopped;
    }
    return EnumResult::kDone;
}

// An id without items gives this folder's own node. Callers that need a child rule that out first
// with IsDesktop, while BindToObject accepts it.
MemNode* MemFolder::Resolve(const ShellId& relative) const {
    MemNode* node = node_;
    for (size_t i = 0, n = relative.ItemCount(); node && i < n; ++i) {
        const ShellId item = relative.ItemAt(i);
        if (item.FirstKind() != ItemKind::kFsChild) return nullptr;
        node = node->Find(item.FirstIdentity());
    }
    return node;
}

uint32_t MemFolder::GetAttributes(const ShellId& child, uint32_t mask) {
    const MemNode* n = child.IsDesktop() ? nullptr : Resolve(child);
    if (!n) return 0;
    uint32_t attrs = kAttrFileSystem | kAttrCanCopy | kAttrCanLink | kAttrCanRename | kAttrCanDelete | kAttrCanMove;
    if (n->folder) attrs |= kAttrFolder | kAttrFileSysAncestor | kAttrDropTarget;
    if (n->link) attrs |= kAttrLink;
    if (n->name[0] == '.') attrs |= kAttrHiddenBit | kAttrGhosted;
    if (n->folder)
        for (const auto& c : n->children)
            if (c->folder) attrs |= kAttrHasSubfolder;
    return attrs & mask;
}

std::optional<std::string> MemFolder::DisplayName(const ShellId& child, NameKind kind) {
    const MemNode* n = child.IsDesktop() ? nullptr : Resolve(child);
    if (!n) return std::nullopt;
    if (kind != NameKind::kForParsing) return DisplayFileName(n->name);
    std::string out(absolute_.FirstIdentity());
    for (size_t i = 1, c = absolute_.ItemCount(); i < c; ++i) out += absolute_.ItemAt(i).LastIdentity() + "/";
    for (size_t i = 0, c = child.ItemCount(); i < c; ++i)
        out += child.ItemAt(i).LastIdentity() + (i + 1 < c ? "/" : "");
    return out;
}

bool MemFolder::GetData(const ShellId& child, ItemData& out) {
    const MemNode* n = child.IsDesktop() ? nullptr : Resolve(child);
    if (!n) return false;
    out = n->data;
    return true;
}

std::shared_ptr<ShellFolder> MemFolder::BindToObject(const ShellId& relative) {
    MemNode* n = Resolve(relative);
    if (!n || !n->folder) return nullptr;
    return std::make_shared<MemFolder>(tree_, n, absolute_.Concat(relative));
}

// Finds a direct child only: the name is not split at slashes, and Make never creates a node whose
// name contains one.
std::optional<ShellId> MemFolder::ParseDisplayName(std::string_view name) {
    const MemNode* n = node_->Find(name);
    if (!n) return std::nullopt;
    return ShellId::Child(name);
}

}  // namespace plat::shell
