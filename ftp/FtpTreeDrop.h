// What the site tree decides while something is dragged over it and dropped on it, without a
// display: the drop effect of an item and the keys, the edge flags of the pointer, the timed
// scrolling and expanding near the edges (clock injected), and which remote moves a drop of
// remote entries makes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ftp/FtpSiteTree.h"

namespace orv::ftp {

enum class TreeDropEffect { None, Copy, Move, Link };

// The item under the pointer: -1 none, 0 any item but a remote folder, 1 a remote folder.
int TreeDropClass(const FtpSiteTree& tree, SiteItemId item);
// Class 0 moves, 1 copies, -1 takes nothing; over an item Ctrl and Shift together link, Ctrl
// alone copies and Shift alone moves.
TreeDropEffect TreeDropEffectFor(int itemClass, bool ctrl, bool shift);

enum DragEdgeFlag : uint32_t {
    kDragInside = 0x01,
    kDragLeftEdge = 0x02,
    kDragRightEdge = 0x04,
    kDragTopEdge = 0x08,
    kDragBottomEdge = 0x10,
    kDragOverCollapsed = 0x20,  // the item under the pointer has children and is collapsed
    kDragActiveMask = 0x3E,
};
// 0 outside the width x height client area, else kDragInside with the edges within `inset`.
uint32_t DragEdgeFlags(int x, int y, int width, int height, int inset, bool overCollapsedParent);

// Scrolling near the edges after 200 ms (then at every move over), expanding a collapsed item
// after 2 s of hovering. One clock runs from the first of these states entered until all are left.
class DragHoverState {
public:
    static constexpr int kNone = -1;
    static constexpr int64_t kScrollDelayMs = 200;
    static constexpr int64_t kExpandDelayMs = 2000;
    static constexpr int kInset = 11;

    struct Step {
        bool scrollBit = false;  // the effect gains the scroll mark
        int horizontal = kNone;  // 0 one column left, 1 right
        int vertical = kNone;    // 0 one line up, 1 down
        bool expand = false;     // expand the item under the pointer
    };

    void Enter(int x, int y);
    Step Over(int x, int y, uint32_t flags, int64_t nowMs);
    void Leave();

private:
    int lastX_ = -1, lastY_ = -1;
    uint32_t lastFlags_ = 0;
    int64_t clockStart_ = 0;  // 0: stopped
    int horizontal_ = kNone, vertical_ = kNone;
    bool expandMark_ = false;
};

// Both items' sites are Ready on one connection: 1; both Ready on different ones: 0; else -1.
int IsSameReadySite(const FtpSiteTree& tree, SiteItemId a, SiteItemId b);

// Whether `path` is `folder` itself or lies below it ("/a/b" is below "/a", "/ab" is not).
bool IsSameOrBelowRemote(const std::string& folder, const std::string& path);

// A remote folder of the tree dropped on another: the (old, new) paths of the move, or nothing
// when the move is refused: another server or a site not Ready, "<root>", a target that is not a
// remote folder, the folder itself or one of its own subfolders.
std::optional<std::pair<std::string, std::string>> PlanTreeFolderMove(const FtpSiteTree& tree, SiteItemId source,
                                                                      SiteItemId target);

// Remote entries (absolute paths) of a folder shown in a file view, dropped on a tree folder:
// the target folder's path, or nothing when refused: not the same Ready connection as
// `shownItem`, a target that is not a remote folder, no paths, a relative path, or a target
// inside one of the dragged entries.
std::optional<std::string> PlanRowsMove(const FtpSiteTree& tree, SiteItemId shownItem,
                                        const std::vector<std::string>& paths, SiteItemId target);

}  // namespace orv::ftp
