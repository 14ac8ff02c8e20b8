// The picture document's canvas and correction commands. They work on the page shown.
#include <algorithm>

#include "common/ResourceText.h"

#include "imaging/BlendModes.h"
#include "imaging/Channel.h"
#include "imaging/Compositor.h"
#include "imaging/Darkroom.h"
#include "imaging/PixelRegion.h"
#include "photo/ColorAdjustments.h"
#include "photo/CropTool.h"
#include "photo/ImageDocumentModel.h"
#include "photo/Levels.h"

namespace photo {

// The document owns the image only during the resize, so undo steps taken there come to it. The
// previous owner is back before Notify runs, and on failure as well.
bool ImageDocumentModel::ResizeCanvas(int newW, int newH, int ox, int oy, uint32_t fill, bool addMask) {
    if (!HasPicture() || !EnsureFull()) return false;
    img::CDibImage& image = *current_;
    img::IImageOwner* owner = image.owner;
    image.owner = this;
    const bool ok = ResizeImageCanvas(image, newW, newH, ox, oy, fill, addMask);
    image.owner = owner;
    if (ok) Notify(PictureChange::Replaced);
    return ok;
}

bool ImageDocumentModel::Crop(const img::Rect& rect) {
    if (!HasPicture()) return false;
    const int w = current_->GetWidth(), h = current_->GetHeight();
    // Each edge is clamped on its own, so a rectangle wholly outside collapses to an empty one. In
    // a 40 x 40 picture, (-5, 10, 50, 60) becomes (0, 10, 40, 40).
    const img::Rect r{std::clamp(rect.left, 0, w), std::clamp(rect.top, 0, h), std::clamp(rect.right, 0, w),
                      std::clamp(rect.bottom, 0, h)};
    if (r.IsEmpty()) return false;
    // The picture is shifted by the negated corner: the example above asks for a 40 x 30 canvas at
    // offset (0, -10).
    return ResizeCanvas(r.Width(), r.Height(), -r.left, -r.top, 0, false);
}

}  // namespace photo

namespace photo {

namespace {

struct CorrectionTexts {
    unsigned undo, failure;
};

CorrectionTexts TextsOf(Correction c) {
    switch (c) {
    case Correction::SmartSharpen: return {1039, 30212};
    case Correction::Blur: return {1034, 271};
    case Correction::ReduceNoise: return {58009, 58020};
    case Correction::BlackAndWhite: return {1005, 30200};
    case Correction::Negative: return {1006, 30207};
    case Correction::AutoContrast: return {1031, 326};
    case Correction::Desaturate: return {1079, 0};
    }
    return {0, 0};
}

// Works in place on the picture itself or on a cut-out of the selection. Smart sharpening fails
// without options; its radius and threshold are scaled to fractions, so 3 and 3 become 0.03 and
// about 0.012.
bool RunCorrection(Correction c, img::CDibImage& work, const CUnsharpMaskDlg* sharpen) {
    switch (c) {
    case Correction::SmartSharpen:
        // The operation keeps its fixed stages; the values tell it apart from other callers.
        return sharpen &&
               img::SmartSharpen(work, sharpen->amount, 1.0, sharpen->radius / 100.0, sharpen->threshold / 255.0);
    case Correction::Blur: return work.Blur();
    case Correction::ReduceNoise: return img::ReduceNoise(work);
    case Correction::BlackAndWhite: return img::BlackAndWhite(work);
    case Correction::Negative: return img::Negative(work);
    case Correction::AutoContrast: return img::AutoContrast(work);
    case Correction::Desaturate: return img::Desaturate(work);
    }
    return false;
}

// Sets an image's owner for the life of the object.
class OwnerScope {
public:
    // The old owner is read in the initialiser list, before the body overwrites it, so nested
    // scopes unwind correctly.
    OwnerScope(img::CDibImage& image, img::IImageOwner* owner) : image_(image), saved_(image.owner) {
        image.owner = owner;
    }
    ~OwnerScope() { image_.owner = saved_; }

private:
    img::CDibImage& image_;
    img::IImageOwner* saved_;
};

// Closes an undo group with its description on the closing entry too, so the Undo item names
// the whole step rather than its last part.
void EndNamedGroup(UndoHistory& history, unsigned textId) {
    UndoEntry e;
    e.kind = kUndoKindGroupEnd;
    e.description = textId ? LoadResourceText(textId) : std::string();
    history.Add(std::move(e));
}

}  // namespace

unsigned CorrectionUndoText(Correction c) { return TextsOf(c).undo; }
unsigned CorrectionFailureText(Correction c) { return TextsOf(c).failure; }

CUnsharpMaskDlg SmartSharpenOptions() {
    CUnsharpMaskDlg options;
    // ApplyUnsharpMask refuses options whose name differs from this same resource text.
    options.name = LoadResourceText(kTextUnsharpMask);
    options.amount = 50.0f;
    options.radius = 3;
    options.threshold = 3;
    return options;
}

bool ImageDocumentModel::ApplyUnsharpMask(const CUnsharpMaskDlg& options) {
    const std::string_view name = LoadResourceTextView(kTextUnsharpMask);
    // An empty resource text is refused first, since it would otherwise match options with an
    // empty name.
    if (name.empty() || options.name != name) return false;
    return RunCorrectionStep(Correction::SmartSharpen, &options);
}

bool ImageDocumentModel::ApplyCorrection(Correction c) {
    if (c == Correction::SmartSharpen) return ApplyUnsharpMask(SmartSharpenOptions());
    return RunCorrectionStep(c, nullptr);
}

// Without a selection the picture is corrected in place after a snapshot. With one, a cut-out of
// its bounds is corrected and merged back through the selection plane. A palette picture with a
// selection is also converted first, and a named group then holds the whole step. On failure the
// history is unwound to where it stood.
bool ImageDocumentModel::RunCorrectionStep(Correction c, const CUnsharpMaskDlg* sharpen) {
    if (!HasPicture() || !EnsureFull()) return false;
    img::CDibImage& picture = *current_;
    const bool selected = selection_ && selection_->plane && !selection_->IsEmpty();
    const img::Rect bounds = selected ? SelectionBounds(picture) : picture.GetRect();
    if (bounds.IsEmpty()) return false;
    unsigned undo = TextsOf(c).undo;
    if (c == Correction::Blur && selected) undo = kTextFilter;
    // The operations address 24-bit pixels: a palette picture is made 24-bit inside the step,
    // so undo brings the palette picture back. Auto contrast maps the colour table instead.
    const bool promote = picture.IsIndexed() && c != Correction::AutoContrast;
    const uint64_t before = history_.NewestId();
    OwnerScope owner(picture, this);
    const bool group = promote && selected;
    if (group) AddUndoGroupStart(undo);
    bool ok = true;
    // Taken before the conversion, so it holds the palette picture. A selection without conversion
    // needs none here: MergeSelectionResult records its own rectangle. Inside a group the merge
    // gets text id 0 and records nothing, because this snapshot already covers it.
    if (promote || !selected) picture.PushUndoSnapshot(group ? 0 : undo, 1, img::Rect{});
    if (promote) ok = picture.ConvertToTrueColor();
    if (ok && selected) {
        img::CDibImage work(picture.Settings());
        ok = picture.CopyRect(work, &bounds);
        // With no owner, the correction of the cut-out records no undo step.
        work.owner = nullptr;
        ok = ok && RunCorrection(c, work, sharpen) &&
             MergeSelectionResult(work, bounds.left, bounds.top, bounds.Width(), bounds.Height(), group ? 0 : undo);
    } else if (ok) {
        img::IImageOwner* keep = picture.owner;
        picture.owner = nullptr;  // the step is recorded above, once
        ok = RunCorrection(c, picture, sharpen);
        picture.owner = keep;
    }
    // Closed on failure too, so that the rollback below meets a complete group.
    if (group) EndNamedGroup(history_, undo);
    if (!ok) {
        // Everything recorded since the start goes back, pixels and palette included.
        while (history_.NewestId() != before && history_.Undo(false)) {
        }
        Notify(PictureChange::Replaced);
        return false;
    }
    // A conversion changes the depth of the whole picture, so a changed rectangle would not be
    // enough.
    if (promote)
        Notify(PictureChange::Replaced);
    else
        NotifyRect(bounds);
    return true;
}

// Combines `work`, whose top-left corner belongs at (x, y) of the picture, with the picture in
// place. Both the rectangle and the extent of `work` limit the area touched.
bool ImageDocumentModel::MergeSelectionResult(img::CDibImage& work, int x, int y, int w, int h, unsigned textId) {
    img::CDibImage& picture = *current_;
    const int W = picture.GetWidth(), H = picture.GetHeight();
    const int l = std::clamp(x, 0, W), t = std::clamp(y, 0, H);
    int r = std::clamp(x + w, 0, W), b = std::clamp(y + h, 0, H);
    // Subtracts the part of `work` cut off at the left: with x = -10 and `work` 50 wide, l is 0
    // and r at most 40, read from column 10 of `work`.
    r = std::min(r, l + work.GetWidth() - (l - x));
    b = std::min(b, t + work.GetHeight() - (t - y));
    if (r <= l || b <= t) return false;
    const int cw = r - l, ch = b - t;
    img::PixelRegion source1, destination, source2, maskRegion;
    img::InitPixelRegion(source1, &picture, l, t, cw, ch, false);
    img::InitPixelRegion(destination, &picture, l, t, cw, ch, true);
    img::InitPixelRegion(source2, &work, l - x, t - y, cw, ch, false);
    // The row of the combination table follows the picture's kind (colour, grey or indexed, with
    // or without a mask), not its mask alone.
    const int code = CombinationForImage(picture, source2);
    // Checked before the snapshot, so a refused combination leaves no undo entry.
    if (code == img::kCombineRefused) return false;
    img::PixelRegion* mask = nullptr;
    img::CDibImage* plane = selection_ ? selection_->plane.get() : nullptr;
    // A plane of another size cannot be addressed with the picture's coordinates; the mask then
    // stays null and the rectangle is combined without one.
    if (plane && plane->GetWidth() == W && plane->GetHeight() == H && !selection_->IsEmpty()) {
        img::InitPixelRegion(maskRegion, plane, l, t, cw, ch, false);
        mask = &maskRegion;
    }
    // Text id 0 means the caller has already recorded the pixels. If the combination fails after
    // this, the entry remains, and RunCorrectionStep removes it in its rollback.
    if (textId) {
        OwnerScope owner(picture, this);
        picture.PushUndoSnapshot(textId, 1, img::Rect{l, t, r, b});
    }
    if (!img::CombineRegions(source1, source2, destination, mask, 255, img::kModeNormal, active_, code)) return false;
    NotifyRect(img::Rect{l, t, r, b});
    return true;
}

bool ImageDocumentModel::AutoLevels(const uint8_t* greyBgr) {
    if (!HasPicture() || !EnsureFull()) return false;
    img::CDibImage& picture = *current_;
    OwnerScope owner(picture, this);
    if (!greyBgr) return AutoLevelsImage(*this, picture, nullptr);
    // With a grey colour given, whatever the levels record is bracketed into one named step; the
    // group is closed whether or not they succeed.
    AddUndoGroupStart(kTextColorCast);
    const bool ok = AutoLevelsImage(*this, picture, greyBgr);
    EndNamedGroup(history_, kTextColorCast);
    return ok;
}

// Removes the colour, then lowers brightness and contrast, then shifts the colour balance. Each
// part may record its own entry; the surrounding group makes them one undo step.
bool ImageDocumentModel::OldPhoto() {
    if (!HasPicture() || !EnsureFull()) return false;
    const uint64_t before = history_.NewestId();
    AddUndoGroupStart(kTextOldPhoto);
    bool ok = ApplyCorrection(Correction::Desaturate);
    img::CDibImage& picture = *current_;
    if (ok) {
        BrightnessContrast bc;
        bc.Begin(this, &picture, true);
        bc.SetPreview(false);
        bc.SetBrightness(-20);
        bc.SetContrast(-40);
        bc.Commit();
        ColorBalance balance;
        balance.Begin(this, &picture, true);
        balance.SetPreview(false);
        balance.SetRange(0);
        balance.SetCyanRed(30);
        balance.SetYellowBlue(-30);
        balance.Commit();
    }
    EndNamedGroup(history_, kTextOldPhoto);
    if (!ok) {
        // Stops at the entry that was newest before the group, or when an undo fails, so it cannot
        // run on forever.
        while (history_.NewestId() != before && history_.Undo(false)) {
        }
        Notify(PictureChange::Replaced);
        return false;
    }
    Notify(PictureChange::Pixels);
    return true;
}

// The channel's plane must match the picture's size, and the picture must already be 24-bit:
// nothing is converted here, which is why RedEyeAt promotes first.
bool ImageDocumentModel::RemoveRedEye(img::CChannel& channel) {
    if (!HasPicture()) return false;
    img::CDibImage& picture = *current_;
    img::CDibImage* plane = channel.Plane();
    if (!plane || plane->GetWidth() != picture.GetWidth() || plane->GetHeight() != picture.GetHeight()) return false;
    if (picture.GetBitsPerPixel() != 24) return false;
    const img::Rect bounds = channel.GetBoundsRect();
    if (bounds.IsEmpty() || channel.IsEmpty()) return false;
    // Only the channel's bounds are kept for undo, not the whole picture.
    auto copy = std::make_unique<img::CDibImage>(picture.Settings());
    // The copy must precede the reduction, which overwrites these pixels. The undo step is added
    // only after success, so a failure leaves no entry.
    if (!picture.CopyRect(*copy, &bounds)) return false;
    img::PixelRegion target, marker;
    img::InitPixelRegion(target, &picture, bounds.left, bounds.top, bounds.Width(), bounds.Height(), true);
    img::InitPixelRegion(marker, plane, bounds.left, bounds.top, bounds.Width(), bounds.Height(), false);
    if (!img::ReduceRedEye(target, marker)) return false;
    AddRegionUndoStep(picture, bounds, std::move(copy), 0, kTextRedEye);
    NotifyRect(bounds);
    return true;
}

bool ImageDocumentModel::RedEyeAt(int x, int y) {
    if (!HasPicture() || !EnsureFull()) return false;
    img::CDibImage& picture = *current_;
    if (x < 0 || y < 0 || x >= picture.GetWidth() || y >= picture.GetHeight()) return false;
    // The box may reach past the picture: a click at (10, 10) gives (-15, -15, 35, 35).
    const img::Rect box{x - 25, y - 25, x + 25, y + 25};
    const uint64_t before = history_.NewestId();
    // The colour selection reads three bytes a pixel: a palette picture becomes 24-bit first,
    // inside the step.
    const bool promote = picture.IsIndexed();
    if (promote) {
        AddUndoGroupStart(kTextRedEye);
        PromoteToTrueColor(picture);
    }
    auto channel = img::SelectSimilarColor(this, picture, 30, x, y, box);
    const bool ok = channel && RemoveRedEye(*channel);
    if (promote) EndNamedGroup(history_, kTextRedEye);
    // Only a promotion has recorded anything when the removal fails. Comparing ids therefore skips
    // the rollback and the notice for a 24-bit picture that was left as it was.
    if (!ok && history_.NewestId() != before) {
        while (history_.NewestId() != before && history_.Undo(false)) {
        }
        Notify(PictureChange::Replaced);
    }
    return ok;
}

}  // namespace photo
