/*
 * Turns the state of a drag into decisions: which effect to show, which menu to offer, what a drop
 * does and what is reported back to the drag source. These rules are plain functions of their
 * arguments, and a mount table lookup supplies device numbers for telling one file system from
 * another. The hover tracker is the one part with state: fed with zones and times, it says when to
 * scroll or to expand an item.
 */
#include "browser/DropRules.h"

#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace orv {

int DropEffectFor(int targetCode, bool ctrl, bool shift) {
    if (targetCode != kDropSameDevice && targetCode != kDropOtherDevice) return kDropEffectNone;
    if (ctrl && shift) return kDropEffectLink;
    if (ctrl) return kDropEffectCopy;
    if (shift) return kDropEffectMove;
    return targetCode == kDropSameDevice ? kDropEffectMove : kDropEffectCopy;
}

// Bits: 1 inside, 2 left, 4 right, 8 top, 16 bottom, 0x20 over a collapsed item with children.
// With width 200 and margin 10, x = 10 is still left and x = 189 already right; the top left
// corner gives 1 + 2 + 8 = 11.
uint32_t DragZone(int x, int y, int width, int height, bool itemHasChildren, bool itemExpanded, int margin) {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    uint32_t zone = 1;
    if (x <= margin)
        zone |= 2;
    else if (x >= width - 1 - margin)
        zone |= 4;
    if (y <= margin)
        zone |= 8;
    else if (y >= height - 1 - margin)
        zone |= 16;
    // Only away from the edges, so one position never asks for both scrolling and expanding.
    if (zone == 1 && itemHasChildren && !itemExpanded) zone |= 0x20;
    return zone;
}

DropMenuKind DropMenuKindFor(bool targetIsTrash, bool fromOutside) {
    if (targetIsTrash) return DropMenuKind::kTrash;
    return fromOutside ? DropMenuKind::kOutside : DropMenuKind::kOwn;
}

std::vector<DropMenuLine> DropMenuLines(DropMenuKind kind) {
    const DropMenuLine move{kDropMenuMove, 65441, "&Move Here"};
    const DropMenuLine copy{kDropMenuCopy, 65342, "&Copy Here"};
    const DropMenuLine link{kDropMenuLink, 120, "Create &Shortcut(s) Here"};
    const DropMenuLine sep{0, 0, ""};
    const DropMenuLine cancel{kDropMenuCancel, 65211, "Cancel"};
    switch (kind) {
    case DropMenuKind::kTrash: return {move, sep, cancel};
    case DropMenuKind::kOutside: return {copy, link, sep, cancel};
    case DropMenuKind::kOwn: break;
    }
    return {move, copy, link, sep, cancel};
}

DropAction DropActionFor(int effect, bool targetIsTrash, bool fromOutside, bool sameDevice) {
    // The scroll flag may be set beside the effect and would make the equality tests below fail.
    effect &= ~kDropEffectScroll;
    if (effect == kDropEffectNone) return DropAction::kNone;
    if (targetIsTrash) return DropAction::kTrash;
    if (effect == kDropEffectLink) return DropAction::kLink;
    if (effect == kDropEffectCopy) return DropAction::kCopy;
    if (effect == kDropEffectMove) return DropAction::kMove;
    // Reached when several effects are set at once: files from outside are copied, and own files
    // follow the device.
    if (fromOutside) return DropAction::kCopy;
    return sameDevice ? DropAction::kMove : DropAction::kCopy;
}

// The trash menu offers only the move, which there means trashing; Cancel and unknown choices do
// nothing.
DropAction DropMenuAction(DropMenuKind kind, int choice) {
    switch (choice) {
    case kDropMenuMove: return kind == DropMenuKind::kTrash ? DropAction::kTrash : DropAction::kMove;
    case kDropMenuCopy: return kind == DropMenuKind::kTrash ? DropAction::kNone : DropAction::kCopy;
    case kDropMenuLink: return kind == DropMenuKind::kTrash ? DropAction::kNone : DropAction::kLink;
    default: return DropAction::kNone;
    }
}

// A move is reported as a copy, because by drag-and-drop custom a source told of a move deletes
// its own data.
int ReportedDropEffect(DropAction action) {
    switch (action) {
    case DropAction::kMove:
    case DropAction::kCopy: return kDropEffectCopy;
    case DropAction::kLink: return kDropEffectLink;
    case DropAction::kTrash:
    case DropAction::kNone: break;
    }
    return kDropEffectNone;
}

bool ShowsDropMenu(bool rightButtonDrag, bool altHeld) { return rightButtonDrag || altHeld; }

namespace {

// Mount points in mountinfo escape blanks, tabs, newlines and backslashes as octal.
std::string Unescape(const std::string& s) {
    // "/mnt/My\040Disk" becomes "/mnt/My Disk". A decoded backslash is not scanned again, and a
    // backslash without three octal digits after it stays as it is.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool Holds(const std::string& mountPoint, const std::string& path) {
    if (mountPoint == "/") return true;
    if (path.compare(0, mountPoint.size(), mountPoint) != 0) return false;
    // The next character must be a slash, so "/mnt/a" holds "/mnt/a/b" but not "/mnt/ab".
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

}  // namespace

// The longest mount point holding the path wins: with "/" on 8:1 and "/mnt/usb" on 8:17,
// "/mnt/usb/x" gives device 8:17. Paths are compared as text, so symbolic links are not followed.
std::optional<uint64_t> MountDeviceOfPath(const std::string& path, const std::string& mountinfo) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::istringstream in(mountinfo);
    std::string line;
    size_t bestLength = 0;
    std::optional<uint64_t> best;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, majorMinor, root, mountPoint;
        if (!(fields >> id >> parent >> majorMinor >> root >> mountPoint)) continue;
        const size_t colon = majorMinor.find(':');
        if (colon == std::string::npos) continue;
        mountPoint = Unescape(mountPoint);
        if (!Holds(mountPoint, path)) continue;
        // Later lines over the same point hide earlier ones.
        if (mountPoint.size() < bestLength) continue;
        unsigned long major = 0, minor = 0;
        try {
            major = std::stoul(majorMinor.substr(0, colon));
            minor = std::stoul(majorMinor.substr(colon + 1));
        } catch (...) {
            continue;
        }
        // Set only after the numbers have parsed, so a malformed line cannot displace an earlier
        // match.
        bestLength = mountPoint.size();
        best = static_cast<uint64_t>(makedev(major, minor));
    }
    return best;
}

// If the table cannot be read, the text is empty and the result is nullopt.
std::optional<uint64_t> MountDeviceOfPath(const std::string& path) {
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    text << file.rdbuf();
    return MountDeviceOfPath(path, text.str());
}

// Acts on changes between the last zone and this one. Scrolling and expanding share one start
// time, so going from the left edge into the top left corner (3 to 11) keeps the left scroll but
// makes it wait again.
DragHoverTracker::Step DragHoverTracker::Update(uint32_t zone, int64_t nowMs) {
    Step step;
    if (nowMs == 0) nowMs = 1;  // 0 means "no timing"
    if (zone == 0) {
        Reset();
        return step;
    }
    const uint32_t previous = last_;
    last_ = zone;
    if ((previous & 0x20) && !(zone & 0x20)) expandPending_ = false;
    // Armed on entering the zone only; a further expansion needs a call without this bit first.
    if ((zone & 0x20) && !(previous & 0x20)) {
        start_ = nowMs;
        expandPending_ = true;
    }
    if ((previous & 6) != (zone & 6)) h_ = kNoScroll;
    if ((zone & 6) && (previous & 6) != (zone & 6)) {
        start_ = nowMs;
        h_ = (zone & 2) ? kScrollLeft : kScrollRight;
    }
    if ((previous & 24) != (zone & 24)) v_ = kNoScroll;
    if ((zone & 24) && (previous & 24) != (zone & 24)) {
        start_ = nowMs;
        v_ = (zone & 8) ? kScrollUp : kScrollDown;
    }
    if (h_ == kNoScroll && v_ == kNoScroll && !expandPending_) start_ = 0;
    // 0x3E covers every bit but "inside", so the flag is set at once, before any delay has run
    // out.
    if (zone & 0x3E) step.effectExtra = kDropEffectScroll;
    // The start time is kept, so scrolling repeats on each later call while the pointer stays in
    // that edge zone.
    if (start_ && nowMs - start_ > kDragScrollDelayMs) {
        step.horizontal = h_;
        step.vertical = v_;
    }
    if (start_ && expandPending_ && nowMs - start_ > kDragExpandDelayMs) {
        step.expand = true;
        expandPending_ = false;  // once per rest
    }
    return step;
}

// With the last zone forgotten, the next update counts as a fresh entry and starts its delay anew.
void DragHoverTracker::Reset() {
    last_ = 0;
    start_ = 0;
    h_ = v_ = kNoScroll;
    expandPending_ = false;
}

}  // namespace orv
