// A live preview renders a tool's effect on the real picture as often as its settings change,
// then either makes it permanent as one undo entry or puts the earlier pixels back.
//
// The first render saves the affected rectangle (the selection's bounds, or the whole picture)
// with its mask bytes; every render starts again from those saved pixels, so effects never
// compound. A render writes into a scratch picture of the rectangle only and merges it into the
// picture on the document's active components. While a preview is open its document records no
// undo entries (the suspension is counted, one per preview).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "imaging/Compositor.h"
#include "imaging/DibImage.h"

namespace img {
struct PixelRegion;
}

namespace photo {

class LivePreview;

// What a live preview needs of the document whose picture it edits.
class IPreviewDocument {
public:
    virtual ~IPreviewDocument() = default;
    virtual void SuspendUndo() = 0;
    virtual void ResumeUndo() = 0;
    // Records the saved pixels of `rect` as one undo entry (kind 1) named by the text id.
    virtual void AddRegionUndoStep(img::CDibImage& target, const img::Rect& rect, std::unique_ptr<img::CDibImage> copy,
                                   uint8_t flag, unsigned textId) = 0;
    // Opens or closes an undo group named by the text id; false when the start was not recorded
    // (recording is suspended).
    virtual bool AddUndoGroupStart(unsigned textId) = 0;
    virtual void AddUndoGroupEnd() = 0;
    // Undoes the newest step for good (no Redo of it).
    virtual void RollBackLastStep() = 0;
    // Makes an indexed picture 24-bit as one undo step; false when it cannot.
    virtual bool PromoteToTrueColor(img::CDibImage& image) = 0;
    virtual void UpdateRect(img::CDibImage& image, const img::Rect& rect) = 0;
    // The selection's bounds in the picture's coordinates, clipped to it; the whole picture
    // when there is no selection.
    virtual img::Rect SelectionBounds(img::CDibImage& image) = 0;
    virtual img::ActiveFlags ActiveComponents() const { return img::kAllActive; }
    // The document keeps a list of its open previews and aborts them when it closes.
    virtual void AttachPreview(LivePreview& preview) = 0;
    virtual void DetachPreview(LivePreview& preview) = 0;
};

// True when lookup tables cannot map the picture's pixels by their bytes: indexed pictures
// other than an 8-bit grey ramp (entry i is grey i).
bool NeedsTrueColorForMapping(const img::CDibImage& image);

class LivePreview {
public:
    using RenderFunction = std::function<void(const img::PixelRegion& source, img::PixelRegion& destination)>;

    // Suspends the document's undo recording. An indexed picture that tables cannot map (with
    // `needsColour`, any indexed picture) is first made 24-bit as an undo step, in a group that the
    // commit closes (an abort takes it back).
    LivePreview(IPreviewDocument* document, img::CDibImage* image, unsigned undoTextId, bool pushUndo,
                bool needsColour = false);
    // A preview still open is aborted (its document, if it still exists, gets its pixels and its
    // undo recording back).
    ~LivePreview();
    LivePreview(const LivePreview&) = delete;
    LivePreview& operator=(const LivePreview&) = delete;

    // Renders fn over the rectangle; the source region holds the unedited pixels.
    void Render(const RenderFunction& fn);
    // Puts the unedited pixels back and drops the saved copy.
    void Restore();
    // Ends the preview keeping the rendered pixels (one undo entry when pushUndo was set).
    void Commit();
    // Ends the preview with the unedited pixels back.
    void Abort();

    bool IsOpen() const { return open_; }
    bool Rendering() const { return rendering_; }
    bool HasSavedCopy() const { return saved_ != nullptr; }
    const img::Rect& SavedRect() const { return rect_; }
    img::CDibImage* Image() const { return image_; }
    IPreviewDocument* Document() const { return document_; }

private:
    void Close();
    bool SavedCopyFits() const;

    IPreviewDocument* document_ = nullptr;
    img::CDibImage* image_ = nullptr;
    unsigned undoTextId_ = 0;
    bool pushUndo_ = false;
    bool open_ = true;
    bool rendering_ = false;
    bool groupOpen_ = false;
    std::unique_ptr<img::CDibImage> saved_;
    std::unique_ptr<img::CDibImage> scratch_;
    // The first render went straight into the picture (no scratch yet): later renders use one.
    bool renderedInPlace_ = false;
    img::Rect rect_;
};

// The tools' entry points; a null preview does nothing. Commit, abort and discard free it.
std::unique_ptr<LivePreview> CreateLivePreview(IPreviewDocument* document, img::CDibImage* image, unsigned undoTextId,
                                               bool pushUndo, bool needsColour = false);
void RenderLivePreview(LivePreview* preview, const LivePreview::RenderFunction& fn);
void CommitLivePreview(std::unique_ptr<LivePreview>& preview);
void AbortLivePreview(std::unique_ptr<LivePreview>& preview);
// Drops a preview whose picture is no longer shown; one whose document still exists is aborted so
// that the document's pixels and undo recording come back.
void DiscardLivePreview(std::unique_ptr<LivePreview>& preview);

// Merges a region into the picture at (x, y), clipped to it, on the active components. False when
// the picture's type and the region's depth cannot be merged (nothing changes).
bool ApplyRegionToImage(img::CDibImage& image, const img::ActiveFlags& active, const img::PixelRegion& source,
                        int opacity, int mode, int x, int y);

// The ValidCombination code for merging a region into the picture; kCombineRefused when none.
int CombinationForImage(const img::CDibImage& image, const img::PixelRegion& source);

}  // namespace photo
