/*
 * Builds a small copy of the document's page on which live previews render in the document's
 * place. Changed rectangles go through UpdateRect to the redraw callback, while selection bounds
 * and active components are still asked of the document. The document is held by reference and
 * must outlive the copy.
 */
#include "photo/ReducedPreview.h"

#include <algorithm>

#include "photo/ImageDocumentModel.h"
#include "photo/ScreenPicture.h"

namespace photo {

std::unique_ptr<img::CDibImage> MakeReducedCopy(img::CDibImage& picture, int width, int height) {
    if (picture.dib.IsNull() || width < 1 || height < 1) return nullptr;
    // Both sides must shrink for the fast reduction; if it fails, the resampling below is tried.
    if (width < picture.GetWidth() && height < picture.GetHeight() && picture.GetBitsPerPixel() == 24 &&
        !picture.HasMask()) {
        auto copy = std::make_unique<img::CDibImage>(picture.Settings());
        if (copy->Create(width, height, 24) && ReduceIntoPicture(picture, *copy)) return copy;
    }
    // Masked, indexed and other pictures: the resampling keeps the mask and the depth.
    img::IImageOwner* owner = picture.owner;
    picture.owner = nullptr;  // a copy takes no undo step
    auto copy = picture.ResampledCopy(width, height, 0);
    picture.owner = owner;
    if (copy) copy->owner = nullptr;
    return copy;
}

std::unique_ptr<ReducedPreviewCopy> ReducedPreviewCopy::Make(ImageDocumentModel& document, int width, int height,
                                                             Redraw redraw) {
    if (!document.HasPicture()) return nullptr;
    auto copy = MakeReducedCopy(document.CurrentPage(), width, height);
    if (!copy) return nullptr;
    return std::make_unique<ReducedPreviewCopy>(document, std::move(copy), std::move(redraw));
}

ReducedPreviewCopy::ReducedPreviewCopy(ImageDocumentModel& document, std::unique_ptr<img::CDibImage> copy,
                                       Redraw redraw)
    : document_(document), copy_(std::move(copy)), redraw_(std::move(redraw)) {}

// The callback is cleared first, so aborting draws nothing. The loop ends only because each abort
// takes its preview out of the list through DetachPreview.
ReducedPreviewCopy::~ReducedPreviewCopy() {
    // A preview never outlives the pixels it edits: it ends here and forgets the copy.
    redraw_ = nullptr;
    while (!previews_.empty()) previews_.back()->Abort();
}

bool ReducedPreviewCopy::PromoteToTrueColor(img::CDibImage& image) {
    if (!image.IsIndexed()) return false;
    // The conversion looks colours up in the palette, so one must exist before it.
    if (!image.GetPalette()) image.RebuildPalette();
    if (!image.ConvertToTrueColor()) return false;
    if (redraw_) redraw_(image.GetRect());
    return true;
}

void ReducedPreviewCopy::UpdateRect(img::CDibImage& image, const img::Rect& rect) {
    // Changes to other images are ignored, because the callback expects rectangles of this copy.
    if (redraw_ && &image == copy_.get()) redraw_(rect);
}

img::Rect ReducedPreviewCopy::SelectionBounds(img::CDibImage& image) { return document_.SelectionBounds(image); }

img::ActiveFlags ReducedPreviewCopy::ActiveComponents() const { return document_.ActiveComponents(); }

void ReducedPreviewCopy::DetachPreview(LivePreview& preview) {
    previews_.erase(std::remove(previews_.begin(), previews_.end(), &preview), previews_.end());
}

}  // namespace photo
