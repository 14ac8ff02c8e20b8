// Book-keeping of the viewer child frames, apart from any window: how many are open and in
// which order they were opened (the window limit closes the oldest), the one made last and the
// one active last, whether new children open maximised, and the rectangle the next child takes.
// Frames are named by an opaque pointer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace orv::app {

struct ChildRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const ChildRect&) const = default;
};

enum class ChildSizeType { Restored, Minimized, Maximized, Other };

// Where a new child goes when children do not open maximised.
struct ChildPlacement {
    bool move = false;  // take the position as well as the size
    bool size = false;
    ChildRect rect;
};

class ChildFrameBook {
public:
    // A frame was made; `placementOf(last)` is asked for the rectangle of the last one made,
    // in its parent's client coordinates.
    void Created(const void* frame);
    // The frame's window is going: the count never drops below 0.
    void Destroyed(const void* frame);
    void Activated(const void* frame) { active_ = frame; }
    // A size change of a frame once it is shown: only the active frame's maximise or restore
    // steers whether the next child opens maximised.
    void Sized(const void* frame, ChildSizeType type);
    // A frame is closing: the only one, not maximised, leaves its rectangle to the next.
    void Closing(const void* frame, bool maximized, ChildRect rect);

    // Placement of a new child: over the last one (same position and size) when "number of
    // view" is 1, its size only otherwise; without a last child the last closed one's size.
    // Nothing when children open maximised.
    ChildPlacement PlaceNew(uint16_t numberOfView, std::optional<ChildRect> lastFrameRect) const;

    int Count() const { return count_; }
    const void* Last() const { return last_; }
    const void* Active() const { return active_; }
    const void* Oldest() const { return order_.empty() ? nullptr : order_.front(); }
    const std::vector<const void*>& InOrder() const { return order_; }
    bool Maximized() const { return maximized_ != 0; }
    void SetMaximized(int m) { maximized_ = m; }
    ChildRect LastClosedRect() const { return lastRect_; }

private:
    int count_ = 0;
    const void* last_ = nullptr;
    const void* active_ = nullptr;
    int maximized_ = 1;
    ChildRect lastRect_;
    std::vector<const void*> order_;
};

}  // namespace orv::app
