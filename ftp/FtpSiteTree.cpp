/*
 * Keeps the FTP tree: site folders, the sites in them and, below a site, the remote folders
 * learned from listings. Nodes sit in chunks and are reached by ids that byId_ maps to slots,
 * while site records and listings live in maps keyed by the same ids. ApplyListing brings a
 * server's answer into the tree; selection changes and the timer drive the site connections and
 * return outcomes for the caller to act on. The optional observer hears of an insertion once the
 * item is linked and of a deletion before the subtree goes. The free functions at the end work out
 * paths and upload plans without the tree.
 */
#include "ftp/FtpSiteTree.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

namespace orv::ftp {

// 64 bytes: a listing makes thousands of these at once. Listings and site records, which few
// items have, live beside the nodes.
struct FtpSiteTree::Node {
    std::string caption;
    std::vector<SiteItemId> children;
    SiteItemId parent = 0;  // on a free node: the next free node's slot + 1
    FtpItemKind kind = FTP_ITEM_ROOT;
    // Can be true while `children` is empty: a new server root carries it before its first
    // listing, so that it can be shown as expandable.
    bool hasChildren = false;
    bool hasListing = false;  // an entry in listings_
};

namespace {
// Merge scratch larger than this (a listing of over about 100,000 entries) is not kept.
constexpr size_t kMaxKeptEntries = size_t(1) << 18;
}  // namespace

// A slot counts nodes across all chunks. Growing chunks_ moves only the pointers to the chunks, so
// a Node reference stays valid while other nodes are allocated.
FtpSiteTree::Node* FtpSiteTree::SlotNode(uint32_t slot) const {
    static_assert(sizeof(void*) != 8 || sizeof(Node) <= 64);
    return &chunks_[slot / kChunkNodes][slot % kChunkNodes];
}

// byId_ holds slot + 1, so 0 can mean "no such item". An id past the table's end and the id of a
// freed item both give null.
FtpSiteTree::Node* FtpSiteTree::Find(SiteItemId item) const {
    const uint32_t slot = item < byId_.size() ? byId_[item] : 0;
    return slot ? SlotNode(slot - 1) : nullptr;
}

FtpSiteTree::FtpSiteTree(std::string rootCaption, std::string serverRootCaption)
    : serverRootCaption_(std::move(serverRootCaption)) {
    root_ = nextId_++;
    Node& node = Alloc(root_);
    node.kind = FTP_ITEM_ROOT;
    node.caption = std::move(rootCaption);
    node.hasChildren = true;
}

FtpSiteTree::~FtpSiteTree() {
    // Sites first: a connection that ends may still look at the tree.
    sites_.clear();
    listings_.clear();
}

// The throwing lookup behind Kind, Caption, Parent and Children. Code that may hold the id of a
// deleted item checks Exists first, or uses Listing and Site, which answer null.
FtpSiteTree::Node& FtpSiteTree::N(SiteItemId item) const {
    Node* node = Find(item);
    if (!node) throw std::out_of_range("no such site tree item");
    return *node;
}

// Takes the most recently freed slot if there is one, else the next unused node of the last chunk,
// and enters it under the id. The caller fills in the node and links it into its parent's child
// list.
FtpSiteTree::Node& FtpSiteTree::Alloc(SiteItemId id) {
    uint32_t slot = 0;
    if (freeSlot_) {
        slot = freeSlot_ - 1;
        freeSlot_ = SlotNode(slot)->parent;
    } else {
        // A first or a full chunk starts a new one. With k chunks present, slots below (k - 1) *
        // kChunkNodes belong to the earlier chunks, and chunkUsed_ counts on from there.
        if (chunks_.empty() || chunkUsed_ == kChunkNodes) {
            chunks_.push_back(std::make_unique<Node[]>(kChunkNodes));
            chunkUsed_ = 0;
        }
        slot = uint32_t((chunks_.size() - 1) * kChunkNodes + chunkUsed_++);
    }
    if (byId_.size() <= id) byId_.resize(size_t(id) + 1, 0);
    byId_[id] = slot + 1;
    ++count_;
    Node& node = *SlotNode(slot);
    // On a recycled node this field still holds the free-list link. The other fields need no
    // reset: Free cleared them, and the nodes of a new chunk start at their defaults.
    node.parent = 0;
    return node;
}

// Releases one node with its listing and site record. It touches neither the parent's child list
// nor the node's children; Remove handles the subtree and its callers the parent's list.
void FtpSiteTree::Free(SiteItemId item) {
    Node* node = Find(item);
    if (!node) return;
    const uint32_t slot = byId_[item];
    // Cleared before anything else, so that code run by the ending connection no longer finds this
    // item.
    byId_[item] = 0;
    --count_;
    // The site record (and its connection) ends after the node is cleared and free again.
    std::unique_ptr<FtpSite> site;
    if (node->kind == FTP_ITEM_SITE) {
        auto it = sites_.find(item);
        if (it != sites_.end()) {
            site = std::move(it->second);
            sites_.erase(it);
        }
    }
    if (node->hasListing) listings_.erase(item);
    node->kind = FTP_ITEM_ROOT;
    node->caption.clear();
    node->children.clear();
    node->hasListing = false;
    node->hasChildren = false;
    // Puts the slot at the head of the free list. parent takes the old head, already in the slot +
    // 1 form, and 0 ends the list.
    node->parent = freeSlot_;
    freeSlot_ = slot;
}

FtpItemKind FtpSiteTree::Kind(SiteItemId item) const { return N(item).kind; }
const std::string& FtpSiteTree::Caption(SiteItemId item) const { return N(item).caption; }
SiteItemId FtpSiteTree::Parent(SiteItemId item) const { return N(item).parent; }
const std::vector<SiteItemId>& FtpSiteTree::Children(SiteItemId item) const { return N(item).children; }
// True when children are known or when the mark alone says there may be some.
bool FtpSiteTree::HasChildrenMark(SiteItemId item) const { return N(item).hasChildren || !N(item).children.empty(); }

SharedListing FtpSiteTree::Listing(SiteItemId item) const {
    const Node* node = Find(item);
    if (!node || !node->hasListing) return nullptr;
    auto it = listings_.find(item);
    return it == listings_.end() ? nullptr : it->second;
}

FtpSite* FtpSiteTree::Site(SiteItemId item) const {
    const Node* node = Find(item);
    if (!node || node->kind != FTP_ITEM_SITE) return nullptr;
    auto it = sites_.find(item);
    return it == sites_.end() ? nullptr : it->second.get();
}

void FtpSiteTree::Changed(SiteItemId item) {
    if (observer_) observer_->OnItemChanged(item);
}

// Creates an item, links it at `index` and only then tells the observer, which can therefore
// already ask for its caption, parent and position. An index past the end appends, and the
// observer gets the index really used.
SiteItemId FtpSiteTree::NewItem(SiteItemId parent, size_t index, FtpItemKind kind, std::string caption) {
    SiteItemId id = nextId_++;
    Node& node = Alloc(id);
    node.kind = kind;
    node.caption = std::move(caption);
    node.parent = parent;
    auto& siblings = N(parent).children;
    index = std::min(index, siblings.size());
    siblings.insert(siblings.begin() + std::ptrdiff_t(index), id);
    if (observer_) observer_->OnItemInserted(id, index);
    return id;
}

// ---- building ----

size_t FtpSiteTree::FindInsertPosition(SiteItemId parent, const std::string& name, bool isSite) const {
    // Site folders come before sites. A new folder goes after the last folder; a new site goes
    // among the sites by byte order of caption, after equal ones. With the children folder "Z",
    // site "a", site "c", a folder gets index 1 and a site "b" index 2.
    const auto& children = N(parent).children;
    size_t k = 0;
    while (k < children.size() && N(children[k]).kind == FTP_ITEM_SITE_FOLDER) ++k;
    if (!isSite) return k;
    while (k < children.size() && N(children[k]).kind == FTP_ITEM_SITE && N(children[k]).caption <= name) ++k;
    return k;
}

// Works in two ways. Without a site, each part of the path between slashes names a folder that is
// entered or created, and the last one is returned: "Work/Test" gives the item of Test inside
// Work. With a site, the whole text is one site name, slashes included, and the new site's item is
// returned. That name must not be empty: the loop would not run, the site would be dropped and the
// parent returned.
SiteItemId FtpSiteTree::InsertPathItems(const std::string& path, SiteItemId parent, std::unique_ptr<FtpSite> site) {
    std::string rest = path;
    while (!rest.empty()) {
        std::string component;
        if (!site) {
            size_t slash = rest.find('/');
            component = rest.substr(0, slash);
            rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        } else {
            component = std::move(rest);
            rest.clear();
        }
        if (component.empty()) continue;  // "a//b" names the same folders as "a/b"
        SiteItemId found = 0;
        for (SiteItemId child : N(parent).children) {
            const Node& c = N(child);
            // Kind counts as well as caption, so a site named "Work" does not stand in for a
            // folder "Work".
            if (c.caption == component && (site ? c.kind == FTP_ITEM_SITE : c.kind == FTP_ITEM_SITE_FOLDER)) {
                found = child;
                break;
            }
        }
        if (found && !site) {
            parent = found;
            continue;
        }
        if (site) {
            size_t at = FindInsertPosition(parent, component, true);
            site->name = component;
            // Kept because the move into sites_ empties `site`, and the record still needs its
            // item id. The record is in the map before the observer hears of the item, so Site(id)
            // already answers there.
            FtpSite* raw = site.get();
            SiteItemId id = nextId_++;
            Node& node = Alloc(id);
            node.kind = FTP_ITEM_SITE;
            node.caption = component;
            node.parent = parent;
            sites_[id] = std::move(site);
            raw->treeItem = id;
            auto& siblings = N(parent).children;
            siblings.insert(siblings.begin() + std::ptrdiff_t(at), id);
            if (observer_) observer_->OnItemInserted(id, at);
            return id;
        }
        parent = NewItem(parent, FindInsertPosition(parent, component, false), FTP_ITEM_SITE_FOLDER, component);
    }
    return parent;
}

std::string FtpSiteTree::MakeUniqueSiteName(const std::string& name, const std::string& address,
                                            SiteItemId parent) const {
    // An empty name is replaced by the address with its separators turned into underscores
    // ("host.net/pub" becomes "host_net_pub"), and by "New Site" if that is empty too. A candidate
    // already used by a sibling, site or folder, is not extended but replaced by "New Site 2",
    // "New Site 3" and so on until one is free.
    const std::string newSite = "New Site";
    std::string candidate = name;
    if (candidate.empty()) {
        candidate = address;
        for (char& c : candidate)
            if (c == '\\' || c == '/' || c == ':' || c == '.') c = '_';
    }
    if (candidate.empty()) candidate = newSite;
    auto taken = [&](const std::string& text) {
        for (SiteItemId child : N(parent).children)
            if (N(child).caption == text) return true;
        return false;
    };
    for (int counter = 2; taken(candidate); ++counter) candidate = newSite + " " + std::to_string(counter);
    return candidate;
}

SiteItemId FtpSiteTree::InsertSite(const FtpSiteRecord& record, SiteItemId parent) {
    auto site = std::make_unique<FtpSite>(record);
    return InsertPathItems(record.name, parent, std::move(site));
}

// Lists the sites below `start` depth first in tree order, each with its path without the root
// caption; 0 starts at the root. The walk enters site folders only, so a start that is itself a
// site gives an empty list.
std::vector<std::pair<SiteItemId, std::string>> FtpSiteTree::AllSites(SiteItemId start) const {
    std::vector<std::pair<SiteItemId, std::string>> out;
    std::function<void(SiteItemId)> walk = [&](SiteItemId item) {
        for (SiteItemId child : N(item).children) {
            if (N(child).kind == FTP_ITEM_SITE) out.emplace_back(child, GetItemSitePath(child));
            if (N(child).kind == FTP_ITEM_SITE_FOLDER) walk(child);
        }
    };
    walk(start ? start : root_);
    return out;
}

// ---- paths ----

SiteItemId FtpSiteTree::GetSiteItem(SiteItemId item) const {
    // Climbs from a remote folder to the site that owns it; a site is its own answer. Site
    // folders, the root and unknown ids give 0, which callers use as the test for "belongs to a
    // site".
    while (item && Exists(item)) {
        const Node& n = N(item);
        if (n.kind == FTP_ITEM_SITE) return item;
        if (n.kind != FTP_ITEM_REMOTE_FOLDER) return 0;
        item = n.parent;
    }
    return 0;
}

// The server root is the site's first child. A site has none until InsertRemotePath creates it,
// and again after SiteClosed.
SiteItemId FtpSiteTree::ServerRoot(SiteItemId siteItem) const {
    if (!Exists(siteItem) || N(siteItem).kind != FTP_ITEM_SITE) return 0;
    const auto& children = N(siteItem).children;
    return children.empty() ? 0 : children.front();
}

// Builds the absolute server path, with a slash at its end. The server root is the remote folder
// whose parent is not one; its caption is only a label and is left out. So the root gives "/", and
// docs inside pub gives "/pub/docs/". Anything but a remote folder gives an empty string.
std::string FtpSiteTree::GetRemotePath(SiteItemId item) const {
    if (!Exists(item) || N(item).kind != FTP_ITEM_REMOTE_FOLDER) return {};
    std::vector<const std::string*> parts;
    while (Exists(item) && N(item).kind == FTP_ITEM_REMOTE_FOLDER && N(N(item).parent).kind == FTP_ITEM_REMOTE_FOLDER) {
        parts.push_back(&N(item).caption);
        item = N(item).parent;
    }
    std::string path = "/";
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) path += **it + "/";
    return path;
}

// The full tree path: root caption first and a backslash after every part, as in
// "Root\Work\Test\". FindItemByTreePath accepts this form.
std::string FtpSiteTree::GetItemPath(SiteItemId item) const {
    std::vector<const std::string*> parts;
    for (; item && Exists(item); item = N(item).parent) parts.push_back(&N(item).caption);
    std::string path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) path += **it + "\\";
    return path;
}

// The same climb, but without the root caption and without a closing backslash: "Work\Test". The
// root itself gives an empty string.
std::string FtpSiteTree::GetItemSitePath(SiteItemId item) const {
    std::vector<const std::string*> parts;
    for (; item && Exists(item) && item != root_; item = N(item).parent) parts.push_back(&N(item).caption);
    std::string path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!path.empty()) path += "\\";
        path += **it;
    }
    return path;
}

namespace {
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The casts matter: std::tolower takes no negative values other than EOF, and the bytes of
    // non-ASCII UTF-8 text are negative where char is signed.
    for (size_t k = 0; k < a.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k])))
            return false;
    return true;
}
}  // namespace

// Goes down one level per component, ignoring case and taking the first child that matches;
// nothing is created. One separator at the end is harmless, since the rest is then empty and the
// item just found is returned. An empty component elsewhere, as in "a//b", has to match an empty
// caption and so normally gives 0.
SiteItemId FtpSiteTree::FindItemByPath(SiteItemId firstParent, const std::string& path, char separator) const {
    SiteItemId parent = firstParent;
    std::string rest = path;
    for (;;) {
        size_t cut = rest.find(separator);
        std::string component = rest.substr(0, cut);
        rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
        SiteItemId found = 0;
        for (SiteItemId child : N(parent).children)
            if (EqualNoCase(N(child).caption, component)) {
                found = child;
                break;
            }
        if (!found) return 0;
        if (rest.empty()) return found;
        parent = found;
    }
}

// Accepts the root caption alone, a single name directly below the root, or a full path that
// begins with the root caption. With a root called "Root", "Work" and "Root\Work\Test" are looked
// up, while "Work\Test" gives 0 because its first part is not the root.
SiteItemId FtpSiteTree::FindItemByTreePath(const std::string& path) const {
    const std::string& rootCaption = N(root_).caption;
    std::string p = path;
    while (!p.empty() && p.back() == '\\') p.pop_back();
    if (EqualNoCase(p, rootCaption)) return root_;
    if (p.find('\\') == std::string::npos) return FindItemByPath(root_, p, '\\');
    size_t cut = p.find('\\');
    if (!EqualNoCase(p.substr(0, cut), rootCaption)) return 0;
    return FindItemByPath(root_, p.substr(cut + 1), '\\');
}

// Looks among the folders already in the tree, without asking the server. Slashes at both ends are
// dropped first, so "/pub/docs/" is searched as "pub/docs", and "/" or an empty path means the
// server root.
SiteItemId FtpSiteTree::FindRemoteItem(SiteItemId siteItem, const std::string& remotePath) const {
    SiteItemId serverRoot = ServerRoot(siteItem);
    if (!serverRoot) return 0;
    std::string p = remotePath;
    while (!p.empty() && p.front() == '/') p.erase(0, 1);
    while (!p.empty() && p.back() == '/') p.pop_back();
    if (p.empty()) return serverRoot;
    return FindItemByPath(serverRoot, p, '/');
}

// ---- listings ----

SiteItemId FtpSiteTree::InsertRemotePath(const std::string& path, SiteItemId item) {
    // Walks the path from `item`, creating the folders that are missing, and returns the last one.
    // An empty component leads to the server root: "/pub" splits into "" and "pub", so a leading
    // slash makes the path absolute. A slash at the end adds no component.
    std::string rest = path;
    while (!rest.empty() && Exists(item)) {
        size_t slash = rest.find('/');
        std::string component = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        if (component.empty()) {
            SiteItemId siteItem = GetSiteItem(item);
            if (!siteItem) return 0;
            SiteItemId serverRoot = ServerRoot(siteItem);
            if (!serverRoot) {
                serverRoot = NewItem(siteItem, N(siteItem).children.size(), FTP_ITEM_REMOTE_FOLDER, serverRootCaption_);
                // NewItem told the observer of the item before the mark was set; Changed reports
                // the mark.
                N(serverRoot).hasChildren = true;
                Changed(serverRoot);
            }
            item = serverRoot;
            continue;
        }
        // Skipped rather than followed, so a path never climbs and no folder gets such a caption.
        if (component == "." || component == "..") continue;
        SiteItemId found = 0;
        // Compares case exactly, unlike FindItemByPath: a server may hold both "Pub" and "pub",
        // and each needs its own item.
        for (SiteItemId child : N(item).children)
            if (N(child).caption == component) {
                found = child;
                break;
            }
        if (!found) {
            found = NewItem(item, N(item).children.size(), FTP_ITEM_REMOTE_FOLDER, component);
            if (observer_) observer_->OnItemExpand(item);
        }
        item = found;
    }
    return item;
}

void FtpSiteTree::SetListing(SiteItemId item, SharedListing listing) {
    // A null listing removes the cached one. The test below compares pointers, not contents, so
    // setting the same object again, or clearing what is already clear, does not notify the
    // observer.
    Node& n = N(item);
    if (Listing(item) == listing) return;
    n.hasListing = listing != nullptr;
    if (listing)
        listings_[item] = std::move(listing);
    else
        listings_.erase(item);
    Changed(item);
}

// Stores a folder's listing and makes its child items match it: children still named stay with
// their own subtrees and listings, the others go, and new folders are appended in listing order.
// The path is created if the tree lacks it. Returns the folder's item, or 0 when the item belongs
// to no site or the path leads to no remote folder.
SiteItemId FtpSiteTree::ApplyListing(SiteItemId siteItem, const std::string& remotePath, RemoteItemList items) {
    if (!siteItem || GetSiteItem(siteItem) == 0) return 0;
    std::string path = remotePath.empty() ? "/" : remotePath;
    // Without the leading slash InsertRemotePath would start at the given item itself and could
    // hang the first folder directly under the site instead of under its server root.
    if (path.front() != '/') path.insert(path.begin(), '/');
    SiteItemId folder = InsertRemotePath(path, siteItem);
    if (!folder || N(folder).kind != FTP_ITEM_REMOTE_FOLDER) return 0;
    // Shared and const: whoever still holds the folder's previous listing keeps it intact when
    // this one takes its place.
    auto listing = std::make_shared<const RemoteItemList>(std::move(items));
    Node& node = N(folder);  // nodes live behind pointers: the reference outlasts insertions
    // The listing's names in one open-addressed table of entry positions (no allocation per
    // name): `canon[i]` is the first entry with entry i's name; `marks` tell which entries make
    // a folder and which names have their child item. The buffers are the tree's, taken for the
    // merge (an observer that merges again meanwhile gets buffers of its own).
    MergeScratch scratch;
    std::swap(scratch, scratch_);
    const size_t count = listing->size();
    // A power of two, so that a mask can replace the modulo, and at least twice the entry count,
    // so that free slots remain and each probe ends. 100 entries need 200, which gives 256 slots.
    size_t slots = 16;
    while (slots < count * 2) slots <<= 1;
    std::vector<uint32_t>& table = scratch.table;
    table.assign(slots, 0);
    std::vector<uint32_t>& canon = scratch.canon;
    canon.resize(count);
    enum : uint8_t { kMakesFolder = 1, kPresent = 2 };
    std::vector<uint8_t>& marks = scratch.marks;
    marks.assign(count, 0);
    const std::hash<std::string_view> hash;
    // Each entry's hash bits above the table's index: most probes that meet another name are
    // told apart without reading that entry from the listing.
    std::vector<uint32_t>& tags = scratch.tags;
    tags.resize(count);
    // One probe loop for both uses. With insertAt, the name is entered for `position` unless an
    // earlier entry has it, and the position of the first holder is returned: "a", "b", "a" give
    // 0, 1, 0. Without it, nothing is written, `position` is ignored and UINT32_MAX means the
    // listing lacks the name. The table stores position + 1, keeping 0 for a free slot.
    auto find = [&](std::string_view name, bool insertAt, uint32_t position) -> uint32_t {
        const uint64_t h = hash(name);
        const uint32_t tag = uint32_t(h >> 32);
        for (size_t at = h & (slots - 1);; at = (at + 1) & (slots - 1)) {
            const uint32_t held = table[at];
            if (held == 0) {
                if (!insertAt) return UINT32_MAX;
                table[at] = position + 1;
                tags[position] = tag;
                return position;
            }
            if (tags[held - 1] == tag && (*listing)[held - 1].name == name) return held - 1;
        }
    };
    // Entries that make a child folder: no "." or "..", never a path below the folder.
    size_t folders = 0;
    for (size_t k = 0; k < count; ++k) {
        const RemoteItem& entry = (*listing)[k];
        canon[k] = find(entry.name, true, uint32_t(k));
        const std::string& n = entry.name;
        if (!entry.isFolder || n.empty() || (n.size() <= 2 && (n == "." || n == ".."))) continue;
        if (n.find('/') != std::string::npos) continue;
        marks[k] = kMakesFolder;
        ++folders;
    }
    const bool anyFolder = folders != 0;
    // Children the listing no longer names go (in one pass: a listing may drop thousands at
    // once), then missing folders are added.
    std::vector<SiteItemId>& kept = scratch.kept;
    kept.clear();
    kept.reserve(node.children.size());
    // Remove leaves this list alone, so the loop may go on while children are freed; their stale
    // ids vanish when `kept` is swapped in below.
    for (SiteItemId child : node.children) {
        const uint32_t at = find(N(child).caption, false, 0);
        if (at != UINT32_MAX) {
            marks[at] |= kPresent;
            kept.push_back(child);
            continue;
        }
        // Told while the child still exists, so the observer can look at the subtree it is about
        // to lose.
        if (observer_) observer_->OnItemDeleting(child);
        Remove(child);
    }
    node.children.swap(kept);
    node.children.reserve(std::max(node.children.size(), folders));
    for (size_t k = 0; k < count; ++k) {
        // The mark sits on the first entry of a name, so a name listed twice as a folder gets one
        // item: for "a" at positions 0 and 2, the first pass sets it on 0 and the later entry
        // finds it there.
        if (!(marks[k] & kMakesFolder) || (marks[canon[k]] & kPresent)) continue;
        marks[canon[k]] |= kPresent;
        NewItem(folder, node.children.size(), FTP_ITEM_REMOTE_FOLDER, (*listing)[k].name);
    }
    // Kept for the next merge unless a huge listing made them big.
    if (table.capacity() <= kMaxKeptEntries) std::swap(scratch, scratch_);
    // From here the listing decides whether the folder counts as expandable. Flag and map entry
    // are both in place before Changed, so the observer reads the new listing.
    N(folder).hasChildren = anyFolder;
    N(folder).hasListing = true;
    listings_[folder] = std::move(listing);
    Changed(folder);
    if (anyFolder && observer_) observer_->OnItemExpand(folder);
    return folder;
}

bool FtpSiteTree::AllowSelectionChange(SiteItemId item) const {
    if (!Exists(item)) return false;
    const Node& n = N(item);
    // Only a remote folder without a cached listing can be refused, and only while its site's
    // connection exists and is not ready, since a new listing could not be requested then.
    if (n.kind != FTP_ITEM_REMOTE_FOLDER || n.hasListing) return true;
    FtpSite* site = GetItemSite(item);
    return !(site && site->connection && site->connection->Status() != kFtpStatusReady);
}

// Decides what selecting a remote folder leads to. A cached listing is returned at once; otherwise
// a ready connection is asked to list the folder. With no ready connection the outcome carries
// only the path, and for any other kind of item it stays at its defaults.
SelectionOutcome FtpSiteTree::OnSelectionChanged(SiteItemId item, SiteItemId oldSelection, bool cacheOn) {
    SelectionOutcome out;
    if (!Exists(item) || N(item).kind != FTP_ITEM_REMOTE_FOLDER) return out;
    out.remotePath = GetRemotePath(item);
    if (N(item).hasListing) {
        out.kind = SelectionOutcome::ShowCached;
        out.listing = Listing(item);
        return out;
    }
    // The old selection may have been deleted meanwhile, hence the Exists test before its listing
    // is dropped.
    if (!cacheOn && oldSelection && Exists(oldSelection) && N(oldSelection).kind == FTP_ITEM_REMOTE_FOLDER)
        SetListing(oldSelection, nullptr);
    FtpSite* site = GetItemSite(item);
    if (site && site->Ready()) {
        out.kind = SelectionOutcome::ListFolder;
        site->connection->ListFolder(out.remotePath);
    }
    return out;
}

// Clears the listings of a whole site except that of `keep`; any item of the site will do as the
// first argument. The folder items stay, and SetListing reports only those that had a listing.
void FtpSiteTree::DropCachedListings(SiteItemId siteItem, SiteItemId keep) {
    SiteItemId serverRoot = ServerRoot(GetSiteItem(siteItem));
    if (!serverRoot) return;
    std::vector<SiteItemId> stack{serverRoot};
    while (!stack.empty()) {
        SiteItemId item = stack.back();
        stack.pop_back();
        if (item != keep) SetListing(item, nullptr);
        for (SiteItemId child : N(item).children) stack.push_back(child);
    }
}

// ---- changes ----

void FtpSiteTree::Remove(SiteItemId item) {
    // Frees an item and everything below it, but leaves its id in the parent's child list:
    // DeleteItem erases it there, and ApplyListing swaps in a new list. A leaf, the usual case
    // when a listing drops folders, needs no work lists.
    if (N(item).children.empty()) {
        Free(item);
        return;
    }
    // Children first, without telling the observer again (it dropped the whole subtree).
    std::vector<SiteItemId> stack{item};
    std::vector<SiteItemId> all;
    while (!stack.empty()) {
        SiteItemId x = stack.back();
        stack.pop_back();
        all.push_back(x);
        for (SiteItemId child : N(x).children) stack.push_back(child);
    }
    // The subtree is collected in full before the first Free, because Free clears the child lists
    // the walk reads.
    for (SiteItemId x : all) Free(x);
}

// Unknown ids and the root are ignored. The order matters: the observer sees the item intact, then
// the parent lets go of it, and only then are the nodes and any site connection released.
void FtpSiteTree::DeleteItem(SiteItemId item) {
    if (!Exists(item) || item == root_) return;
    if (observer_) observer_->OnItemDeleting(item);
    auto& siblings = N(N(item).parent).children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    Remove(item);
}

void FtpSiteTree::DeleteChildren(SiteItemId item) {
    if (!Exists(item)) return;
    // A copy, because each DeleteItem erases from the list being walked.
    std::vector<SiteItemId> children = N(item).children;
    for (SiteItemId child : children) DeleteItem(child);
}

// Counts the item itself too: a folder with two sites and one empty subfolder gives 4. The root
// and remote folders give 0.
size_t FtpSiteTree::CountSitesAndFolders(SiteItemId item) const {
    if (!Exists(item)) return 0;
    const Node& n = N(item);
    if (n.kind != FTP_ITEM_SITE && n.kind != FTP_ITEM_SITE_FOLDER) return 0;
    size_t count = 1;
    if (n.kind == FTP_ITEM_SITE_FOLDER)
        for (SiteItemId child : n.children) count += CountSitesAndFolders(child);
    return count;
}

bool FtpSiteTree::SetCaption(SiteItemId item, const std::string& caption) {
    if (!Exists(item) || caption.empty()) return false;
    Node& n = N(item);
    if (n.kind != FTP_ITEM_SITE && n.kind != FTP_ITEM_SITE_FOLDER) return false;
    // A folder caption is one path component: the site file joins folder paths with "/".
    if (n.kind == FTP_ITEM_SITE_FOLDER && caption.find('/') != std::string::npos) return false;
    n.caption = caption;
    // Caption and record name are kept equal, as InsertPathItems sets them.
    if (FtpSite* site = Site(item)) site->name = caption;
    Changed(item);
    return true;
}

// Ends the connection and drops the remote folders, while the site item and its record stay for
// the next connect. The site is looked up first because the item passed in may lie in the subtree
// that is deleted; the caller must expect that id to be gone.
void FtpSiteTree::SiteClosed(SiteItemId anyItemOfSite) {
    SiteItemId siteItem = GetSiteItem(anyItemOfSite);
    FtpSite* site = Site(siteItem);
    if (!site) return;
    site->connection.reset();
    SiteItemId serverRoot = ServerRoot(siteItem);
    if (serverRoot) DeleteItem(serverRoot);
}

// ---- timer and commands ----

void FtpSiteTree::ForEachSite(const std::function<void(SiteItemId, FtpSite&)>& fn) const {
    // Visits sites depth first in tree order. The walk iterates the live child lists, so `fn` may
    // change the site it is given but must not add or remove tree items.
    std::function<void(SiteItemId)> walk = [&](SiteItemId item) {
        for (SiteItemId child : N(item).children) {
            const Node& c = N(child);
            if (c.kind == FTP_ITEM_SITE_FOLDER)
                walk(child);
            else if (FtpSite* site = Site(child))
                fn(child, *site);
        }
    };
    walk(root_);
}

TimerOutcome FtpSiteTree::OnSiteTimer(int64_t now, bool keepAlive) {
    TimerOutcome out;
    ForEachSite([&](SiteItemId item, FtpSite& site) {
        if (!site.connection) {
            // Without a connection neither request can be carried out, so both are forgotten
            // rather than left for a later connect.
            site.findPending = site.restartPending = false;
            return;
        }
        SiteConnection& c = *site.connection;
        if (c.Status() == kFtpStatusReady) {
            // A pending restart goes before a pending find; when both are set, the find waits for
            // a later tick that meets a ready connection. The retry list itself is left in the
            // record.
            if (site.restartPending) {
                site.restartPending = false;
                if (site.retryList) c.StartTransfer(CopyRemoteFolderList(*site.retryList, 0, true, true));
            } else if (site.findPending) {
                site.findPending = false;
                // Returned rather than opened here, since the walk over the sites is still
                // running.
                out.openFind.push_back(item);
            }
        }
        if (keepAlive) {
            // Asked again, because the transfer started above may have changed the status.
            if (c.Status() == kFtpStatusReady) {
                // With the last activity at 1000, a tick at 1120 does nothing and one at 1121
                // sends the NOOP and restarts the count.
                if (now - c.LastActivity() > 120) {
                    c.SendNoop();
                    c.SetLastActivity(now);
                }
            } else {
                // Work in progress counts as activity, so the idle time starts when the connection
                // is last seen busy.
                c.SetLastActivity(now);
            }
        }
    });
    return out;
}

bool FtpSiteTree::IsSelectionConnected(SiteItemId current) const {
    FtpSite* site = GetItemSite(current);
    return site && site->Ready();
}

bool FtpSiteTree::IsCommandEnabled(int command, const FtpCommandContext& ctx, bool cacheOn) const {
    (void)cacheOn;
    // The id of a deleted item becomes 0 here, which keeps the lookups below from throwing.
    const SiteItemId cur = Exists(ctx.current) ? ctx.current : 0;
    const FtpItemKind kind = cur ? N(cur).kind : FtpItemKind(0);
    FtpSite* site = GetItemSite(cur);
    const bool ready = site && site->Ready();
    const bool remote = kind == FTP_ITEM_REMOTE_FOLDER;
    switch (command) {
    // Enabled on the site item itself only, not on its remote folders, and only before a
    // connection exists.
    case CMD_FTP_CONNECT: return kind == FTP_ITEM_SITE && site && !site->connection && CanConnectSite(*site);
    case CMD_FTP_DISCONNECT:
    case CMD_FTP_REFRESH:
    case CMD_FTP_MOVE_TO:
    case CMD_FTP_CHMOD: return ready;
    case CMD_FTP_QUOTE:
    case CMD_FTP_HELP: {
        // These two follow the selected item, whereas `ready` speaks for the current one.
        FtpSite* s = GetItemSite(Exists(ctx.selected) ? ctx.selected : 0);
        return s && s->Ready();
    }
    case CMD_FTP_STOP_PAUSE:
        return site && site->connection && site->connection->Status() != kFtpStatusReady &&
               site->connection->Status() != 0;
    case CMD_FTP_CACHING: return true;
    case CMD_FTP_NEW_FOLDER:
    case CMD_FTP_UPLOAD_FILES:
    case CMD_FTP_UPLOAD_FOLDERS:
    case CMD_FTP_DOWNLOAD_FOLDERS: return ready && remote;
    // A remote folder is renamed on the server and needs a ready connection; sites and site
    // folders need none, and the root cannot be renamed.
    case CMD_FTP_RENAME: return remote ? ready : (cur != 0 && cur != root_);
    case CMD_FTP_DELETE: return true;
    case CMD_FTP_SHIFT_DELETE: return cur != root_;
    case CMD_FTP_REMEMBER_FOLDER: return remote;
    case CMD_FTP_RESUME: return site && site->retryList && site->connection && site->connection->CancelAnswer() != 0;
    case CMD_FTP_RETRY: return site && site->retryList.has_value();
    case CMD_FTP_FIND: {
        if (ctx.findDialogOpen) return false;
        SiteItemId sel = Exists(ctx.selected) ? ctx.selected : 0;
        return sel && (N(sel).kind == FTP_ITEM_SITE || N(sel).kind == FTP_ITEM_REMOTE_FOLDER);
    }
    case CMD_FTP_MOVE_UP: return true;
    // Back and Forward step through the history a connect makes; before any connect there is none.
    case CMD_FTP_BACK: return ctx.historyExists;
    case CMD_FTP_FORWARD: return ctx.historyExists && ctx.historyCanForward;
    case CMD_FTP_EXPAND:
    case CMD_FTP_EXPAND_ALL:
    case CMD_FTP_COLLAPSE: return true;
    case CMD_FTP_STOP: return ctx.browsingOrLoading;
    default: return false;
    }
}

// ---- path arithmetic ----

std::optional<std::pair<std::string, std::string>> RenameRemoteFolderPaths(const std::string& oldRemotePath,
                                                                           const std::string& newName) {
    // Returns the old path without its closing slash, paired with the new one: "/pub/docs/"
    // renamed to "texts" gives "/pub/docs" and the parent "/pub" joined with "texts". An empty new
    // name, or one with a slash, gives nothing.
    std::string stripped = oldRemotePath;
    while (stripped.size() > 1 && stripped.back() == '/') stripped.pop_back();
    if (newName.empty() || newName.find('/') != std::string::npos) return std::nullopt;
    size_t cut = stripped.rfind('/');
    if (cut == std::string::npos || stripped == "/") return std::nullopt;  // "<root>": no parent
    // For a folder directly below the root, as "/docs", the slash is at 0 and the substring would
    // be empty, so the parent is spelled out.
    std::string parent = cut == 0 ? std::string("/") : stripped.substr(0, cut);
    return std::make_pair(stripped, JoinPathWithSeparator(parent, newName, '/'));
}

std::string MoveToTargetPath(const std::string& typedFolder, const std::string& caption) {
    return JoinPathWithSeparator(typedFolder, caption, '/');
}

// Makes the folder the site's start folder and rewrites its address to match: host "h" and
// "/pub/docs/" give the address "h/pub/docs/". An empty path, which GetRemotePath returns for
// anything but a remote folder, changes nothing.
void RememberFolder(FtpSiteRecord& site, const std::string& remotePath) {
    if (remotePath.empty()) return;
    std::string host = site.host;
    if (host.empty()) {
        // Sites made by the quick-connect form keep the host only inside the address.
        host = site.address;
        size_t slash = host.find('/');
        if (slash != std::string::npos) host.resize(slash);
    }
    while (!host.empty() && (host.back() == '/' || host.back() == '\\')) host.pop_back();
    site.ftpFolder = remotePath;
    std::string path = remotePath;
    // The slash is added back when host and path are joined.
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    site.address = host + "/" + path;
}

namespace {
// "/home/docs/" gives "docs", and "/" gives an empty string.
std::string LastComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t cut = path.rfind('/');
    std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
    return last == "/" ? std::string() : last;
}
}  // namespace

// The uploaded folder keeps its own name below the remote path. A local "/" has no name, so its
// content goes straight into the remote path.
std::string UploadFolderTarget(const std::string& remotePath, const std::string& localFolder) {
    std::string last = LastComponent(localFolder);
    return last.empty() ? remotePath : JoinPathWithSeparator(remotePath, last, '/');
}

// A downloaded folder lands under its caption. The server root's caption is only a label, so the
// host name is used there, with characters unfit for a folder name replaced: "host:2121" becomes
// "host_2121". A result that is empty, "." or ".." becomes "ftp".
std::string DownloadFolderTarget(const std::string& localFolder, const std::string& caption, bool isServerRoot,
                                 const FtpSiteRecord& site) {
    std::string name = caption;
    if (isServerRoot) {
        name = site.host;
        if (name.empty()) {
            name = site.address;
            size_t slash = name.find('/');
            if (slash != std::string::npos) name.resize(slash);
        }
        for (char& c : name)
            if (c == '/' || c == '\\' || c == ':') c = '_';
        if (name.empty() || name == "." || name == "..") name = "ftp";
    }
    return JoinPathWithSeparator(localFolder, name, '/');
}

// Without a start folder the stored address is used as it is. Otherwise only its host part counts,
// and the start folder takes the place of any folder in the address.
std::string ConnectAddress(const FtpSiteRecord& site, const std::string& startFolder) {
    if (startFolder.empty()) return site.address;
    std::string host = site.host.empty() ? site.address.substr(0, site.address.find('/')) : site.host;
    return JoinPathWithSeparator(host, startFolder, '/');
}

// An address is required, and then either anonymous login or a user name; a missing password does
// not prevent the attempt.
bool CanConnectSite(const FtpSiteRecord& site) {
    if (site.address.empty()) return false;
    return site.anonymous != 0 || !site.user.empty();
}

// Sorts dropped local paths into one of three plans: files only become one list for the remote
// folder, a single folder is passed on by its path, and anything else becomes one record per
// entry. When no path is usable, the plan is returned as constructed.
DroppedUploadPlan PlanDroppedUpload(const std::string& remotePath, const std::vector<std::string>& localPaths) {
    DroppedUploadPlan plan;
    struct Entry {
        std::string path;
        bool folder;
        uint64_t size;
    };
    std::vector<Entry> entries;
    bool anyFolder = false;
    for (const std::string& p : localPaths) {
        // stat follows symbolic links, so a link counts as what it points to. Paths that cannot be
        // read, and sockets, pipes or devices, are left out silently.
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) continue;
        bool folder = S_ISDIR(st.st_mode);
        if (!folder && !S_ISREG(st.st_mode)) continue;
        anyFolder |= folder;
        entries.push_back({p, folder, uint64_t(st.st_size)});
    }
    if (entries.empty()) return plan;
    auto fileItem = [](const Entry& e) {
        RemoteItem item;
        // The name carries the full local path, since the list has no source folder set to
        // complete it.
        item.name = e.path;
        item.size = e.size;
        return item;
    };
    if (!anyFolder) {
        plan.kind = DroppedUploadPlan::Files;
        plan.files.folder = remotePath;
        for (const Entry& e : entries) plan.files.items.push_back(fileItem(e));
        return plan;
    }
    if (entries.size() == 1) {
        plan.kind = DroppedUploadPlan::OneFolder;
        plan.folder = entries.front().path;
        return plan;
    }
    plan.kind = DroppedUploadPlan::Records;
    for (const Entry& e : entries) {
        RemoteFolder record;
        if (e.folder) {
            // A folder's content is not read here; the record only asks for it to be listed,
            // recursively, later on. Its target gets the folder's own name, while a plain file
            // goes directly into the remote folder.
            record.isRecursive = 1;
            record.needsListing = 1;
            record.sourceFolder = e.path;
            record.targetFolder = UploadFolderTarget(remotePath, e.path);
        } else {
            record.targetFolder = remotePath;
            record.items.push_back(fileItem(e));
        }
        // Each record is the top of its own transfer, so its roots equal its folders; for a plain
        // file the source side stays empty.
        record.sourceRoot = record.sourceFolder;
        record.targetRoot = record.targetFolder;
        plan.records.push_back(std::move(record));
    }
    return plan;
}

}  // namespace orv::ftp
