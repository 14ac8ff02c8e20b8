/*
 * Shows an effect on the picture itself while keeping the pixels needed to take it back. Render
 * copies the affected rectangle once, feeds that copy to the caller's function and merges the
 * result into the picture, so saved_, scratch_ and rect_ carry the state from one render to the
 * next. Commit hands the saved copy to the document as an undo step, while Abort copies it back;
 * both end in Close, after which Render does nothing. The constructor's undo suspension is matched
 * by one resume in Commit or Abort.
 */
#include "photo/LivePreview.h"

#include <algorithm>

#include "imaging/PixelRegion.h"
#include "photo/Histogram.h"

namespace photo {

// Only an 8-bit picture whose 256 palette entries are each grey i at index i passes as mappable,
// because there the stored byte is also the brightness. With a reversed grey ramp, byte 0 means
// white, so a table applied to the bytes would work on the wrong levels.
bool NeedsTrueColorForMapping(const img::CDibImage& image) {
    if (!image.IsIndexed()) return false;
    if (image.GetBitsPerPixel() != 8) return true;
    const img::Palette pal = PictureColorTable(image);
    if (pal.GetEntryCount() != 256) return true;
    for (int i = 0; i < 256; ++i) {
        const img::PaletteEntry& e = pal[size_t(i)];
        if (e.peRed != i || e.peGreen != i || e.peBlue != i) return true;
    }
    return false;
}

namespace {

// A picture of the image's depth, colour table and mask for w x h pixels the caller writes in
// full: true-colour rows are left as the allocator gives them.
std::unique_ptr<img::CDibImage> MakeLike(const img::CDibImage& image, int w, int h) {
    auto copy = std::make_unique<img::CDibImage>(image.Settings());
    const int bits = image.GetBitsPerPixel();
    if (bits > 8 && !image.Settings().paletteDevice) {
        if (!copy->Attach(img::CreateEmptyDib(w, h, bits, false))) return nullptr;
    } else if (!copy->Create(w, h, bits, image.GetPalette())) {
        return nullptr;
    }
    // The mask is checked after creation because a copy without one would differ in layout from
    // the picture, and SavedCopyFits would then reject it.
    if (image.HasMask()) {
        copy->CreateMask(0);
        if (!copy->HasMask()) return nullptr;
    }
    return copy;
}

img::PixelRegion WholeRegion(img::CDibImage& image, bool dirty) {
    img::PixelRegion r;
    img::InitPixelRegion(r, &image, 0, 0, image.GetWidth(), image.GetHeight(), dirty);
    return r;
}

img::PixelRegion RectRegion(img::CDibImage& image, const img::Rect& rect, bool dirty) {
    img::PixelRegion r;
    img::InitPixelRegion(r, &image, rect.left, rect.top, rect.Width(), rect.Height(), dirty);
    return r;
}

}  // namespace

LivePreview::LivePreview(IPreviewDocument* document, img::CDibImage* image, unsigned undoTextId, bool pushUndo,
                         bool needsColour)
    : document_(document), image_(image), undoTextId_(undoTextId), pushUndo_(pushUndo) {
    // Without a document there is no promotion, undo or selection; the preview still opens and
    // Render covers the whole picture.
    if (!document_) return;
    document_->AttachPreview(*this);
    if (image_ && !image_->dib.IsNull() && (needsColour ? image_->IsIndexed() : NeedsTrueColorForMapping(*image_))) {
        // Under another open preview nothing is recorded: there is no group to close or take back.
        groupOpen_ = document_->AddUndoGroupStart(undoTextId_);
        document_->PromoteToTrueColor(*image_);
    }
    // Suspending comes last so that the group start and the promotion above are still recorded;
    // Abort relies on that group to take the promotion back.
    document_->SuspendUndo();
}

LivePreview::~LivePreview() {
    if (open_) Abort();
}

// Guards each copy back into the picture: depth and mask must match and rect_ must still lie
// inside. It is also false before the first successful save, so Commit then adds no region step
// and Restore writes nothing.
bool LivePreview::SavedCopyFits() const {
    if (!saved_ || !image_ || image_->dib.IsNull()) return false;
    if (saved_->GetBitsPerPixel() != image_->GetBitsPerPixel() || saved_->HasMask() != image_->HasMask()) return false;
    return rect_.left >= 0 && rect_.top >= 0 && rect_.right <= image_->GetWidth() &&
           rect_.bottom <= image_->GetHeight();
}

// Indexed pictures count as grey and 24-bit ones as colour; other depths are refused. A mask moves
// to the next layer type, and the region's mask counts as one more byte, so a 3-byte region with a
// mask is passed as 4.
int CombinationForImage(const img::CDibImage& image, const img::PixelRegion& source) {
    int type;
    if (image.IsIndexed())
        type = img::kLayerGray;
    else if (image.GetBitsPerPixel() == 24)
        type = img::kLayerColor;
    else
        return img::kCombineRefused;
    if (image.HasMask()) type += 1;
    return img::ValidCombination(type, source.bytes + (img::PixelRegionHasMask(source) ? 1 : 0));
}

void LivePreview::Render(const RenderFunction& fn) {
    if (!open_ || !image_ || image_->dib.IsNull() || image_->GetBitsPerPixel() % 8 != 0) return;
    if (saved_ && !SavedCopyFits()) {
        // The picture's depth or size changed under the preview: its saved pixels no longer apply.
        saved_.reset();
        scratch_.reset();
    }
    if (!saved_) {
        // A fresh save means the picture holds unedited pixels again, for example after Restore,
        // so the direct path below is allowed once more.
        renderedInPlace_ = false;
        img::Rect r = document_ ? document_->SelectionBounds(*image_) : image_->GetRect();
        // The lower bound for right and bottom is the clamped left and top, so a rectangle outside
        // the picture or turned inside out becomes empty and ends the render instead of giving a
        // negative size.
        r.left = std::clamp(r.left, 0, image_->GetWidth());
        r.right = std::clamp(r.right, r.left, image_->GetWidth());
        r.top = std::clamp(r.top, 0, image_->GetHeight());
        r.bottom = std::clamp(r.bottom, r.top, image_->GetHeight());
        if (r.IsEmpty()) return;
        auto saved = MakeLike(*image_, r.Width(), r.Height());
        if (!saved) return;
        img::PixelRegion from = RectRegion(*image_, r, false);
        img::PixelRegion to = WholeRegion(*saved, true);
        // saved_ and rect_ are set only after the copy succeeds, so a failed save leaves the
        // picture untouched and the next render tries again.
        if (!img::CopyPixelRegion(from, to)) return;
        saved_ = std::move(saved);
        rect_ = r;
    }
    const img::PixelRegion source = WholeRegion(*saved_, false);
    img::PixelRegion target = RectRegion(*image_, rect_, true);
    const img::ActiveFlags active = document_ ? document_->ActiveComponents() : img::kAllActive;
    const bool replaces = active == img::kAllActive && source.bytes == target.bytes &&
                          CombinationForImage(*image_, source) != img::kCombineRefused;
    // This path is good for one render per save. Afterwards the picture holds rendered pixels, and
    // bytes that fn leaves alone would keep the previous result instead of the unedited value.
    if (!scratch_ && !renderedInPlace_ && replaces) {
        // The first render: the picture's rectangle still holds the unedited pixels, which a
        // Replace at full opacity on every component would copy back anyway, so the render
        // writes straight into the picture.
        rendering_ = true;
        renderedInPlace_ = true;
        fn(source, target);
        if (document_) document_->UpdateRect(*image_, rect_);
        return;
    }
    if (!scratch_) {
        // The scratch starts as the unedited pixels, so bytes a render leaves alone merge back
        // unchanged.
        auto scratch = MakeLike(*image_, rect_.Width(), rect_.Height());
        if (!scratch) return;
        img::PixelRegion scratchWrite = WholeRegion(*scratch, true);
        if (!img::CopyPixelRegion(source, scratchWrite)) return;
        scratch_ = std::move(scratch);
    }
    img::PixelRegion destination = WholeRegion(*scratch_, true);
    rendering_ = true;
    fn(source, destination);

    // The picture becomes the unedited pixels merged with the rendered ones, in one pass.
    const int code = CombinationForImage(*image_, destination);
    // When the merge is refused or fails, the unedited pixels go back into the picture, so it does
    // not keep showing an earlier render that no longer matches the settings.
    if (code == img::kCombineRefused)
        img::CopyPixelRegion(source, target);
    else if (active == img::kAllActive && destination.bytes == target.bytes)
        img::CopyPixelRegion(destination, target);  // Replace at full opacity on every component
    else if (!img::CombineRegions(source, destination, target, nullptr, 255, img::kModeReplace, active, code))
        img::CopyPixelRegion(source, target);
    if (document_) document_->UpdateRect(*image_, rect_);
}

// Dropping both copies makes the next Render save the rectangle anew. The preview stays open and
// undo stays suspended, as only Commit and Abort resume it.
void LivePreview::Restore() {
    rendering_ = false;
    if (SavedCopyFits()) {
        img::PixelRegion from = WholeRegion(*saved_, false);
        img::PixelRegion to = RectRegion(*image_, rect_, true);
        img::CopyPixelRegion(from, to);
        if (document_) document_->UpdateRect(*image_, rect_);
    }
    saved_.reset();
    scratch_.reset();
}

void LivePreview::Close() {
    open_ = false;
    scratch_.reset();
    saved_.reset();
    if (!document_) return;
    document_->DetachPreview(*this);
    document_ = nullptr;
}

// Recording has to resume before the step is added, and the step has to be added before the group
// closes, so that the promotion and the effect are undone together. SavedCopyFits runs before
// saved_ is moved away.
void LivePreview::Commit() {
    if (!open_) return;
    if (document_) {
        document_->ResumeUndo();
        if (pushUndo_ && SavedCopyFits())
            document_->AddRegionUndoStep(*image_, rect_, std::move(saved_), 1, undoTextId_);
        if (groupOpen_) document_->AddUndoGroupEnd();
    }
    rendering_ = false;
    Close();
}

// Restore comes first because the saved copy has the promoted depth: once the rollback has made
// the picture indexed again, the copy would no longer fit. The rollback needs the group closed so
// that it is the newest step.
void LivePreview::Abort() {
    if (!open_) return;
    Restore();
    if (document_) {
        document_->ResumeUndo();
        if (groupOpen_) {
            // Takes the promotion to 24 bits back with the group.
            document_->AddUndoGroupEnd();
            document_->RollBackLastStep();
        }
    }
    Close();
}

std::unique_ptr<LivePreview> CreateLivePreview(IPreviewDocument* document, img::CDibImage* image, unsigned undoTextId,
                                               bool pushUndo, bool needsColour) {
    return std::make_unique<LivePreview>(document, image, undoTextId, pushUndo, needsColour);
}

void RenderLivePreview(LivePreview* preview, const LivePreview::RenderFunction& fn) {
    if (preview) preview->Render(fn);
}

void CommitLivePreview(std::unique_ptr<LivePreview>& preview) {
    if (!preview) return;
    preview->Commit();
    preview.reset();
}

void AbortLivePreview(std::unique_ptr<LivePreview>& preview) {
    if (!preview) return;
    preview->Abort();
    preview.reset();
}

void DiscardLivePreview(std::unique_ptr<LivePreview>& preview) {
    if (!preview) return;
    preview->Abort();
    preview.reset();
}

// Clips the region to the picture and shifts its origin by the part cut off. With x = -10, a
// region 100 wide and a picture 50 wide, left is 0, right is 50, and reading starts 10 pixels into
// the region. A region wholly outside counts as success, but a refused combination is reported
// even then.
bool ApplyRegionToImage(img::CDibImage& image, const img::ActiveFlags& active, const img::PixelRegion& source,
                        int opacity, int mode, int x, int y) {
    const int code = CombinationForImage(image, source);
    if (code == img::kCombineRefused) return false;
    const int left = std::clamp(x, 0, image.GetWidth()), top = std::clamp(y, 0, image.GetHeight());
    const int right = std::clamp(x + source.w, 0, image.GetWidth());
    const int bottom = std::clamp(y + source.h, 0, image.GetHeight());
    if (right <= left || bottom <= top) return true;
    img::PixelRegion read, write;
    img::InitPixelRegion(read, &image, left, top, right - left, bottom - top, false);
    img::InitPixelRegion(write, &image, left, top, right - left, bottom - top, true);
    img::PixelRegion moved = source;
    img::SetPixelRegionPosition(moved, source.x + (left - x), source.y + (top - y), right - left, bottom - top);
    return img::CombineRegions(read, moved, write, nullptr, opacity, mode, active, code);
}

}  // namespace photo
