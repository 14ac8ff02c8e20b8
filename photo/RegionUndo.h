// The undo entry of a pixel rectangle (kind 1): the rectangle's earlier pixels, mask bytes
// included, kept in a picture of their own. Applying the entry exchanges them with the pixels now
// in the target, so the same routine serves undo and redo.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/DibImage.h"

namespace photo {

class UndoHistory;

struct RegionCopy {
    std::unique_ptr<img::CDibImage> copy;          // the saved pixels, the rectangle's size
    img::CDibImage* target = nullptr;              // not owned
    int left = 0, top = 0, right = 0, bottom = 0;  // in the target, clamped to it
    int copyX = 0, copyY = 0;                      // where that rectangle starts in the copy
    uint8_t flag = 0;
};

// Exchanges the rectangle's pixels and mask bytes between the copy (from copyX, copyY) and the
// target (at left, top). False, with nothing changed, when the rectangle no longer fits either
// picture or their depths differ.
bool RestoreRegionCopy(RegionCopy& region);
void FreeRegionCopy(std::unique_ptr<RegionCopy> region);

// Records the entry: the rectangle is clamped to the target; `redraw` (may be empty) is told the
// rectangle after each exchange. False when the history is suspended (the copy is freed at once).
bool AddRegionUndoStep(UndoHistory& history, img::CDibImage& target, int left, int top, int right, int bottom,
                       std::unique_ptr<img::CDibImage> copy, uint8_t flag, std::string description,
                       std::function<void(const img::Rect&)> redraw);

}  // namespace photo
