/*
 * Lets an effect build its result in a second picture and put it in place only at the end. Both
 * makers ask the failure counter before they allocate, so a forced failure takes the same false
 * return as a real one. The caller fills the copy or canvas and calls SwapIn last; until then the
 * source picture's pixels are untouched.
 */
#include "imaging/EffectFrame.h"

#include <atomic>
#include <utility>

#include "imaging/Effects.h"
#include "imaging/ImagingTexts.h"

namespace img {

namespace {
std::atomic<int> g_failingAllocations{0};
}

void FailEffectAllocations(int count) { g_failingAllocations.store(count); }

namespace fx {

bool Accepts(const CDibImage& image) {
    return !image.dib.IsNull() && image.bitCount == 24 && image.width > 0 && image.height > 0;
}

bool AllocationAllowed() {
    int left = g_failingAllocations.load();
    // A failed exchange reloads left, so the loop retries with the current count. Each refusal
    // uses up exactly one count, and the counter is not taken below 0.
    while (left > 0)
        if (g_failingAllocations.compare_exchange_weak(left, left - 1)) {
            NotifyMemoryTooLow();
            return false;
        }
    return true;
}

bool MakeWorkCopy(CDibImage& image, CDibImage& work) {
    if (!AllocationAllowed()) return false;
    work.CopyFrom(image);
    // CopyFrom tells of a failed mask copy itself.
    if (work.dib.IsNull() || (image.HasMask() && !work.HasMask())) {
        if (work.dib.IsNull()) NotifyMemoryTooLow();
        work.Clear();
        return false;
    }
    return true;
}

bool MakeCanvas(CDibImage& image, CDibImage& canvas, int width, int height) {
    if (!AllocationAllowed()) return false;
    // Create tells of a failed allocation itself.
    if (!canvas.Create(width, height, 24, image.GetPalette())) return false;
    canvas.owner = image.owner;
    canvas.offsetX = image.offsetX;
    canvas.offsetY = image.offsetY;
    canvas.maskLimitsEffects = image.maskLimitsEffects;
    return true;
}

// Stride, size and depth must travel with the pixels, since rows are addressed through them.
// Owner, offsets and maskLimitsEffects stay with each picture.
void SwapIn(CDibImage& image, CDibImage& result) {
    std::swap(image.dib, result.dib);
    std::swap(image.palette, result.palette);
    std::swap(image.width, result.width);
    std::swap(image.height, result.height);
    std::swap(image.stride, result.stride);
    std::swap(image.bitCount, result.bitCount);
    std::swap(image.mask, result.mask);
    std::swap(image.maskSize, result.maskSize);
}

}  // namespace fx
}  // namespace img
