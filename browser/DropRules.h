#pragma once
// The decisions of a drag over the tree or a list, as pure functions: the effect from the target
// and the keys, the zone bits of the pointer, the drop menu of each kind and what a drop or a menu
// choice does. A hover tracker keeps edge scrolling and hover expanding going from a clock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// Drop effects (the classic bit values).
inline constexpr int kDropEffectNone = 0;
inline constexpr int kDropEffectCopy = 1;
inline constexpr int kDropEffectMove = 2;
inline constexpr int kDropEffectLink = 4;
inline constexpr int kDropEffectScroll = static_cast<int>(0x80000000u);

// Where a target stands for a drag: -1 no drop there, 0 the source's device, 1 another one.
inline constexpr int kDropRefused = -1;
inline constexpr int kDropSameDevice = 0;
inline constexpr int kDropOtherDevice = 1;

// The effect a drag over a target shows: move on the same device, copy on another; Ctrl copies,
// Shift moves, both link. None for a refused target.
int DropEffectFor(int targetCode, bool ctrl, bool shift);

// Zone bits of a point in a client area: 0 outside; else 1, plus 2 near the left edge or 4 near
// the right one, plus 8 near the top or 16 near the bottom (within `margin` pixels); 0x20 when no
// edge bit is set and the item under the point is a closed folder with children.
inline constexpr int kDragScrollMargin = 11;
inline constexpr int kDragScrollDelayMs = 200;
inline constexpr int kDragExpandDelayMs = 2000;
uint32_t DragZone(int x, int y, int width, int height, bool itemHasChildren, bool itemExpanded,
                  int margin = kDragScrollMargin);

// The drop menu's kinds: 0 the program's own items, 1 the Trash, 2 data from another program.
enum class DropMenuKind : int { kOwn = 0, kTrash = 1, kOutside = 2 };
DropMenuKind DropMenuKindFor(bool targetIsTrash, bool fromOutside);

inline constexpr int kDropMenuMove = 999;
inline constexpr int kDropMenuCopy = 1000;
inline constexpr int kDropMenuLink = 1001;
inline constexpr int kDropMenuCancel = 1002;
struct DropMenuLine {
    int id = 0;            // 0 for a separator
    unsigned textId = 0;   // string-table id of the caption
    const char* fallback;  // the caption when the table has none
};
std::vector<DropMenuLine> DropMenuLines(DropMenuKind kind);

// What a drop does.
enum class DropAction : uint8_t { kNone, kMove, kCopy, kLink, kTrash };
// A plain drop: the effect decides (link makes links, copy copies, move moves; another effect
// copies from other programs and moves on the source's device). Every drop on the Trash trashes.
DropAction DropActionFor(int effect, bool targetIsTrash, bool fromOutside, bool sameDevice);
// A drop menu's choice.
DropAction DropMenuAction(DropMenuKind kind, int choice);
// The effect a drop reports back to its source. A move is reported as a copy: the program moves
// the files itself, and a source told "moved" would delete what a failed move left behind.
int ReportedDropEffect(DropAction action);

// When the drop menu shows: our own right-button drags, and drops with Alt held (the toolkit's
// "ask" action) from anywhere.
bool ShowsDropMenu(bool rightButtonDrag, bool altHeld);

// The device of the file system holding a path, from the mount table (major:minor of the longest
// mount point that holds it): never a stat, which a stalled mount could block. nullopt when no
// mount holds it (a relative path).
std::optional<uint64_t> MountDeviceOfPath(const std::string& path);
// The same over a given mountinfo text (tests).
std::optional<uint64_t> MountDeviceOfPath(const std::string& path, const std::string& mountinfo);

// Edge scroll and hover expand of a drag: fed with each position's zone and the clock; the
// toolkit reports motion only when the pointer moves, so a timer calls Tick with the last zone.
class DragHoverTracker {
public:
    enum Scroll : int { kNoScroll = 0, kScrollUp, kScrollDown, kScrollLeft, kScrollRight };
    struct Step {
        int effectExtra = 0;  // kDropEffectScroll while in an edge or hover zone
        int horizontal = kNoScroll;
        int vertical = kNoScroll;
        bool expand = false;  // the hover delay ran out over a closed folder
    };
    // A new zone at time `nowMs` (same zone again: the timing goes on).
    Step Update(uint32_t zone, int64_t nowMs);
    void Reset();
    bool Active() const { return start_ != 0; }

private:
    uint32_t last_ = 0;
    int64_t start_ = 0;
    int h_ = kNoScroll, v_ = kNoScroll;
    bool expandPending_ = false;
};

}  // namespace orv
