/*
 * Gives undo for one rectangle by exchanging its pixels with a saved copy. AddRegionUndoStep clips
 * the rectangle into a record shared by the entry's two callbacks. After each swap the copy holds
 * what was just replaced, so the same call serves undo and redo. Only the target's address is
 * kept, so the image must live as long as the entry can be applied.
 */
#include "photo/RegionUndo.h"

#include <algorithm>

#include "imaging/PixelRegion.h"
#include "photo/UndoHistory.h"

namespace photo {

bool RestoreRegionCopy(RegionCopy& r) {
    if (!r.copy || !r.target) return false;
    img::CDibImage& copy = *r.copy;
    img::CDibImage& target = *r.target;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    // The swap moves whole bytes, so both depths must be equal and a multiple of 8.
    if (copy.GetBitsPerPixel() != target.GetBitsPerPixel() || copy.GetBitsPerPixel() % 8 != 0) return false;
    if (r.left < 0 || r.top < 0 || r.left + w > target.GetWidth() || r.top + h > target.GetHeight()) return false;
    if (r.copyX < 0 || r.copyY < 0 || r.copyX + w > copy.GetWidth() || r.copyY + h > copy.GetHeight()) return false;
    // A mask plane that came or went since the copy was taken cannot be exchanged byte for byte.
    if (copy.HasMask() != target.HasMask()) return false;
    img::PixelRegion a, b;
    img::InitPixelRegion(a, &copy, r.copyX, r.copyY, w, h, true);
    img::InitPixelRegion(b, &target, r.left, r.top, w, h, true);
    return img::SwapPixelRegions(a, b);
}

void FreeRegionCopy(std::unique_ptr<RegionCopy> region) { region.reset(); }

bool AddRegionUndoStep(UndoHistory& history, img::CDibImage& target, int left, int top, int right, int bottom,
                       std::unique_ptr<img::CDibImage> copy, uint8_t flag, std::string description,
                       std::function<void(const img::Rect&)> redraw) {
    auto record = std::make_shared<RegionCopy>();
    const int W = target.GetWidth(), H = target.GetHeight();
    record->left = std::clamp(left, 0, W);
    record->top = std::clamp(top, 0, H);
    record->right = std::clamp(right, 0, W);
    record->bottom = std::clamp(bottom, 0, H);
    // A rectangle reaching past the target's top-left corner: its copy starts further in.
    record->copyX = record->left - left;
    record->copyY = record->top - top;
    if (copy) {
        // With left = -10 and a copy 50 wide, the record starts at 0, copyX is 10 and right is at
        // most 0 + 50 - 10 = 40.
        record->right = std::min(record->right, record->left + copy->GetWidth() - record->copyX);
        record->bottom = std::min(record->bottom, record->top + copy->GetHeight() - record->copyY);
    }
    record->copy = std::move(copy);
    record->target = &target;
    record->flag = flag;
    UndoEntry e;
    e.kind = kUndoKindRegion;
    e.description = std::move(description);
    // The argument is ignored, since a swap is the same in both directions.
    e.apply = [record, redraw = std::move(redraw)](int) {
        const bool ok = RestoreRegionCopy(*record);
        if (ok && redraw) redraw(img::Rect{record->left, record->top, record->right, record->bottom});
        return ok;
    };
    // Frees the pixels while the callbacks still share the record; a later apply then finds no
    // copy and returns false.
    e.release = [record](int) { record->copy.reset(); };
    return history.Add(std::move(e));
}

}  // namespace photo
