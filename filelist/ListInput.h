// The display-free rules of the file list's keys, drag feedback and edge scrolling. Times are
// milliseconds from an injected clock, so the delays are testable without waiting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orv {

// What a key does in the list (nothing while Alt is down).
enum class ListKey { kEnter, kPageUp, kPageDown, kHome, kEnd, kLeft, kUp, kRight, kDown, kDelete, kF2, kOther };
enum class ListKeyAction {
    kNone,
    kOpenFirstSelected,
    kShowAfterPaging,  // show the row reached once the keyboard rests 100 ms
    kShowNext,         // show the neighbour row at once
    kShowAfterTyping,  // 500 ms
    kDelete,           // trash (the Delete command)
    kDeletePermanently,
    kRename,
};
ListKeyAction ActionForKey(ListKey key, bool shift, bool alt);

inline constexpr int64_t kPagingShowDelayMs = 100;
inline constexpr int64_t kTypingShowDelayMs = 500;

// The one-shot "show the selected row" timer: each key restarts it.
class ShowDelayTimer {
public:
    void Restart(int64_t nowMs, int64_t delayMs) { due_ = nowMs + delayMs; }
    void Cancel() { due_.reset(); }
    bool Pending() const { return due_.has_value(); }
    // Milliseconds left (0 when due); none when not running.
    std::optional<int64_t> Remaining(int64_t nowMs) const;
    // True once, when the time has come; the timer then stops.
    bool Fire(int64_t nowMs);

private:
    std::optional<int64_t> due_;
};

// Drop effects, as the classic bit values.
enum DropEffect : unsigned { kDropNone = 0, kDropCopy = 1, kDropMove = 2, kDropLink = 4, kDropScroll = 0x80000000u };

// What a drop onto a place proposes before keys: -1 nothing, 0 move, 1 copy. The same device (not
// a drive letter) means move; the trash always takes a move.
int ProposeDrop(bool targetAccepts, bool targetIsTrash, std::optional<uint64_t> targetDevice,
                std::optional<uint64_t> sourceDevice);
// The device of a path (st_dev); none when it cannot be read.
std::optional<uint64_t> DeviceOf(const std::string& path);
// Keys override: Ctrl+Shift link, Ctrl copy, Shift move.
unsigned EffectForProposal(int proposal, bool ctrl, bool shift);

// Edge zones of a point in a client area of w x h: 0 outside; inside 1, plus 2 left / 4 right
// (within `margin` px), plus 8 top / 16 bottom.
unsigned DragScrollZone(int x, int y, int w, int h, int margin = 11);

// Keeps a drag scrolling while it rests near an edge: after 200 ms in a zone, every update (and
// every tick of the caller's timer, since the toolkit reports motion only when the pointer moves)
// scrolls one line.
class DragAutoScroll {
public:
    struct Step {
        int dx = 0;  // -1 left, +1 right
        int dy = 0;  // -1 up, +1 down
    };
    // The point's zone at `nowMs`; returns the lines to scroll now.
    Step Update(unsigned zone, int64_t nowMs);
    // A timer tick without pointer motion: scrolls when the held zone is due.
    Step Tick(int64_t nowMs);
    void Reset();
    bool Active() const { return since_.has_value(); }

    static constexpr int64_t kDelayMs = 200;

private:
    Step Due(int64_t nowMs) const;
    int hcode_ = 0, vcode_ = 0;
    std::optional<int64_t> since_;
};

}  // namespace orv
