/*
 * Decides how a drag over the site tree behaves and which remote moves a drop may make, without
 * touching a display or sending anything to a server. While the pointer moves, the edge flags
 * computed from its position go into DragHoverState, whose single clock turns them into scroll and
 * expand steps. On a drop, the two Plan functions return paths for the move, or nothing when any
 * check refuses it. Both first require one shared Ready connection and then compare paths with
 * trailing slashes removed.
 */
#include "ftp/FtpTreeDrop.h"

namespace orv::ftp {

int TreeDropClass(const FtpSiteTree& tree, SiteItemId item) {
    if (!item || !tree.Exists(item)) return -1;
    return tree.Kind(item) == FTP_ITEM_REMOTE_FOLDER ? 1 : 0;
}

TreeDropEffect TreeDropEffectFor(int itemClass, bool ctrl, bool shift) {
    if (itemClass < 0) return TreeDropEffect::None;
    // Tested before the single keys, since either of those tests would also match when both are
    // held.
    if (ctrl && shift) return TreeDropEffect::Link;
    if (ctrl) return TreeDropEffect::Copy;
    if (shift) return TreeDropEffect::Move;
    return itemClass == 1 ? TreeDropEffect::Copy : TreeDropEffect::Move;
}

uint32_t DragEdgeFlags(int x, int y, int width, int height, int inset, bool overCollapsedParent) {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    uint32_t flags = kDragInside;
    // With width 100 and inset 11, x from 0 to 10 is the left edge and 89 to 99 the right. Where
    // the area is too narrow and the bands overlap, left wins, as top does below.
    if (x < inset)
        flags |= kDragLeftEdge;
    else if (x >= width - inset)
        flags |= kDragRightEdge;
    if (y < inset)
        flags |= kDragTopEdge;
    else if (y >= height - inset)
        flags |= kDragBottomEdge;
    if (overCollapsedParent) flags |= kDragOverCollapsed;
    return flags;
}

void DragHoverState::Enter(int x, int y) {
    horizontal_ = vertical_ = kNone;
    expandMark_ = false;
    clockStart_ = 0;
    lastFlags_ = 0;
    lastX_ = x;
    lastY_ = y;
}

void DragHoverState::Leave() {
    horizontal_ = vertical_ = kNone;
    expandMark_ = false;
    clockStart_ = 0;
}

DragHoverState::Step DragHoverState::Over(int x, int y, uint32_t flags, int64_t nowMs) {
    Step step;
    // The pointer rests where nothing is timed: nothing changes.
    if (x == lastX_ && y == lastY_ && !(lastFlags_ & kDragActiveMask)) return step;
    lastFlags_ = flags;
    lastX_ = x;
    lastY_ = y;
    if (flags == 0) {
        Leave();
        return step;
    }
    // A state entered starts the clock (when it is not already running for another).
    auto start = [&] {
        // Zero marks a stopped clock, so a start at time 0 is stored as 1.
        if (!clockStart_) clockStart_ = nowMs ? nowMs : 1;
    };
    if (!(flags & kDragOverCollapsed)) {
        expandMark_ = false;
    } else if (!expandMark_) {
        expandMark_ = true;
        start();
    }
    if (!(flags & (kDragLeftEdge | kDragRightEdge))) {
        horizontal_ = kNone;
    } else {
        if (horizontal_ == kNone) start();
        horizontal_ = (flags & kDragLeftEdge) ? 0 : 1;
    }
    if (!(flags & (kDragTopEdge | kDragBottomEdge))) {
        vertical_ = kNone;
    } else {
        if (vertical_ == kNone) start();
        vertical_ = (flags & kDragTopEdge) ? 0 : 1;
    }
    // The clock stops only when no state is left. Until then a later state inherits the time
    // already run: an edge entered at 1000 and a collapsed item reached at 2500 give an expand
    // from 3001 on, not 4501.
    if (horizontal_ == kNone && vertical_ == kNone && !expandMark_) clockStart_ = 0;
    step.scrollBit = (flags & kDragActiveMask) != 0;
    if (clockStart_ && nowMs - clockStart_ > kScrollDelayMs) {
        step.horizontal = horizontal_;
        step.vertical = vertical_;
    }
    if (clockStart_ && nowMs - clockStart_ > kExpandDelayMs && expandMark_) step.expand = true;
    return step;
}

int IsSameReadySite(const FtpSiteTree& tree, SiteItemId a, SiteItemId b) {
    const FtpSite* sa = tree.Exists(a) ? tree.GetItemSite(a) : nullptr;
    const FtpSite* sb = tree.Exists(b) ? tree.GetItemSite(b) : nullptr;
    if (!sa || !sb || !sa->Ready() || !sb->Ready()) return -1;
    return sa->connection.get() == sb->connection.get() ? 1 : 0;
}

namespace {
std::string WithoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}
}  // namespace

bool IsSameOrBelowRemote(const std::string& folder, const std::string& path) {
    const std::string f = WithoutTrailingSlash(folder), p = WithoutTrailingSlash(path);
    if (f.empty() || p.empty()) return false;
    // The root already ends in its slash, so the general test below would look for a second one
    // and refuse "/a".
    if (f == "/") return p.front() == '/';
    return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/');
}

std::optional<std::pair<std::string, std::string>> PlanTreeFolderMove(const FtpSiteTree& tree, SiteItemId source,
                                                                      SiteItemId target) {
    if (IsSameReadySite(tree, source, target) != 1) return std::nullopt;
    if (tree.Kind(source) != FTP_ITEM_REMOTE_FOLDER || tree.Kind(target) != FTP_ITEM_REMOTE_FOLDER) return std::nullopt;
    if (source == tree.ServerRoot(tree.GetSiteItem(source))) return std::nullopt;  // "<root>" stays
    const std::string from = WithoutTrailingSlash(tree.GetRemotePath(source));
    const std::string into = tree.GetRemotePath(target);
    // A folder moved into itself or below itself would cut its subtree off the server's tree.
    if (from.empty() || into.empty() || IsSameOrBelowRemote(from, into)) return std::nullopt;
    std::string to = WithoutTrailingSlash(into);
    // The root keeps its slash, so "x" dropped on "/" becomes "/x", and on "/b/" it becomes
    // "/b/x".
    if (to != "/") to += '/';
    to += tree.Caption(source);
    return std::make_pair(from, to);
}

std::optional<std::string> PlanRowsMove(const FtpSiteTree& tree, SiteItemId shownItem,
                                        const std::vector<std::string>& paths, SiteItemId target) {
    if (paths.empty() || IsSameReadySite(tree, shownItem, target) != 1) return std::nullopt;
    if (tree.Kind(target) != FTP_ITEM_REMOTE_FOLDER) return std::nullopt;
    const std::string into = tree.GetRemotePath(target);
    // One unfit path refuses the whole drop, so a selection is never planned in part.
    for (const std::string& p : paths) {
        if (p.empty() || p.front() != '/' || WithoutTrailingSlash(p) == "/") return std::nullopt;
        if (IsSameOrBelowRemote(p, into)) return std::nullopt;
    }
    return WithoutTrailingSlash(into);
}

}  // namespace orv::ftp
