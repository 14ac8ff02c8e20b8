/*
 * Maps keys, drop targets and pointer positions to small results and leaves the acting to the
 * caller. For a drop, DeviceOf supplies device numbers, ProposeDrop turns them into move or copy,
 * and EffectForProposal lets held keys override that. For edge scrolling, the bits of
 * DragScrollZone go into DragAutoScroll::Update, which shares the held direction and start time
 * with Tick.
 */
#include "filelist/ListInput.h"

#include <sys/stat.h>

namespace orv {

ListKeyAction ActionForKey(ListKey key, bool shift, bool alt) {
    if (alt) return ListKeyAction::kNone;
    switch (key) {
    case ListKey::kEnter: return ListKeyAction::kOpenFirstSelected;
    case ListKey::kPageUp:
    case ListKey::kPageDown:
    case ListKey::kHome:
    case ListKey::kEnd: return ListKeyAction::kShowAfterPaging;
    case ListKey::kLeft:
    case ListKey::kUp:
    case ListKey::kRight:
    case ListKey::kDown: return ListKeyAction::kShowNext;
    case ListKey::kDelete: return shift ? ListKeyAction::kDeletePermanently : ListKeyAction::kDelete;
    case ListKey::kF2: return ListKeyAction::kRename;
    case ListKey::kOther: break;
    }
    return ListKeyAction::kShowAfterTyping;
}

std::optional<int64_t> ShowDelayTimer::Remaining(int64_t nowMs) const {
    if (!due_) return std::nullopt;
    return *due_ > nowMs ? *due_ - nowMs : 0;
}

bool ShowDelayTimer::Fire(int64_t nowMs) {
    if (!due_ || nowMs < *due_) return false;
    // Clearing the due time makes it fire once; further calls return false until Restart.
    due_.reset();
    return true;
}

int ProposeDrop(bool targetAccepts, bool targetIsTrash, std::optional<uint64_t> targetDevice,
                std::optional<uint64_t> sourceDevice) {
    if (!targetAccepts) return -1;
    if (targetIsTrash) return 0;
    // An unknown device on either side falls through to copy.
    if (targetDevice && sourceDevice && *targetDevice == *sourceDevice) return 0;
    return 1;
}

std::optional<uint64_t> DeviceOf(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_dev);
}

unsigned EffectForProposal(int proposal, bool ctrl, bool shift) {
    // A refused target stays refused whichever keys are held.
    if (proposal < 0) return kDropNone;
    if (ctrl && shift) return kDropLink;
    if (ctrl) return kDropCopy;
    if (shift) return kDropMove;
    return proposal == 0 ? kDropMove : kDropCopy;
}

// With w = 100 and margin 11, x from 0 to 11 is left and 88 to 99 is right. In an area so narrow
// that both match, left wins, and likewise top.
unsigned DragScrollZone(int x, int y, int w, int h, int margin) {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    unsigned zone = 1;
    if (x <= margin)
        zone |= 2;
    else if (x >= w - 1 - margin)
        zone |= 4;
    if (y <= margin)
        zone |= 8;
    else if (y >= h - 1 - margin)
        zone |= 16;
    return zone;
}

DragAutoScroll::Step DragAutoScroll::Update(unsigned zone, int64_t nowMs) {
    const int h = zone & 2 ? -1 : zone & 4 ? 1 : 0;
    const int v = zone & 8 ? -1 : zone & 16 ? 1 : 0;
    // Entering a zone (or changing its side) starts the wait anew; leaving all zones stops it.
    if ((h && h != hcode_) || (v && v != vcode_)) since_ = nowMs;
    hcode_ = h;
    vcode_ = v;
    if (!h && !v) since_.reset();
    return Due(nowMs);
}

DragAutoScroll::Step DragAutoScroll::Tick(int64_t nowMs) { return Due(nowMs); }

DragAutoScroll::Step DragAutoScroll::Due(int64_t nowMs) const {
    // The wait must exceed 200 ms: one begun at 1000 first scrolls at 1201.
    if (!since_ || nowMs - *since_ <= kDelayMs) return {};
    return {hcode_, vcode_};
}

void DragAutoScroll::Reset() {
    hcode_ = vcode_ = 0;
    since_.reset();
}

}  // namespace orv
