/*
 * Tracks open child frames through their create, activate, size, close and destroy events and
 * derives the next child's placement from that state; frame pointers are only stored and compared,
 * never followed.
 */
#include "app/core/ChildFrames.h"

#include <algorithm>

namespace orv::app {

void ChildFrameBook::Created(const void* frame) {
    ++count_;
    last_ = frame;
    order_.push_back(frame);
}

void ChildFrameBook::Destroyed(const void* frame) {
    // A frame is counted down once, and never below 0.
    if (std::erase(order_, frame) != 0 && count_ > 0) --count_;
    // No older frame takes over, so PlaceNew falls back to `lastRect_` until another is created.
    if (last_ == frame) last_ = nullptr;
    if (active_ == frame) active_ = nullptr;
}

void ChildFrameBook::Sized(const void* frame, ChildSizeType type) {
    if (frame != active_) return;
    if (type == ChildSizeType::Maximized)
        maximized_ = 1;
    else if (type == ChildSizeType::Restored || type == ChildSizeType::Minimized)
        maximized_ = 0;
}

void ChildFrameBook::Closing(const void* frame, bool maximized, ChildRect rect) {
    (void)frame;
    // The closing frame must still be counted, so this has to run before Destroyed.
    if (count_ == 1 && !maximized) lastRect_ = rect;
}

ChildPlacement ChildFrameBook::PlaceNew(uint16_t numberOfView, std::optional<ChildRect> lastFrameRect) const {
    ChildPlacement p;
    if (maximized_) return p;
    if (last_ && lastFrameRect) {
        p.size = true;
        p.move = numberOfView == 1;
        p.rect = *lastFrameRect;
    } else if (!lastRect_.IsEmpty()) {
        p.size = true;
        p.rect = lastRect_;
    }
    return p;
}

}  // namespace orv::app
