// The reduced copy of a picture that live adjustments work on while its view shows it below
// 100 %: the picture at its size on the screen, so that each render touches only the pixels the
// screen shows. The copy stands in for the document towards the previews: it records no undo
// steps (its pixels are thrown away; the adjustment is rendered again on the full picture when
// it is kept), takes the document's selection scaled to its size and its active components, and
// tells its view which of its rectangles changed. No display.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "photo/LivePreview.h"

namespace photo {

class ImageDocumentModel;

// A copy of the picture at width x height with its mask: averaged blocks for a 24-bit picture
// without a mask, resampled otherwise. Null when it cannot be made.
std::unique_ptr<img::CDibImage> MakeReducedCopy(img::CDibImage& picture, int width, int height);

class ReducedPreviewCopy final : public IPreviewDocument {
public:
    using Redraw = std::function<void(const img::Rect& rect)>;  // rectangles of the copy
    // Null when the copy cannot be made (or the document holds no picture).
    static std::unique_ptr<ReducedPreviewCopy> Make(ImageDocumentModel& document, int width, int height, Redraw redraw);
    ReducedPreviewCopy(ImageDocumentModel& document, std::unique_ptr<img::CDibImage> copy, Redraw redraw);
    // Previews still open on the copy are aborted first.
    ~ReducedPreviewCopy() override;
    ReducedPreviewCopy(const ReducedPreviewCopy&) = delete;
    ReducedPreviewCopy& operator=(const ReducedPreviewCopy&) = delete;

    img::CDibImage& Image() { return *copy_; }
    ImageDocumentModel& Document() { return document_; }
    size_t OpenPreviews() const { return previews_.size(); }

    // IPreviewDocument
    void SuspendUndo() override {}
    void ResumeUndo() override {}
    void AddRegionUndoStep(img::CDibImage&, const img::Rect&, std::unique_ptr<img::CDibImage>, uint8_t,
                           unsigned) override {}
    bool AddUndoGroupStart(unsigned) override { return false; }
    void AddUndoGroupEnd() override {}
    void RollBackLastStep() override {}
    bool PromoteToTrueColor(img::CDibImage& image) override;
    void UpdateRect(img::CDibImage& image, const img::Rect& rect) override;
    img::Rect SelectionBounds(img::CDibImage& image) override;
    img::ActiveFlags ActiveComponents() const override;
    void AttachPreview(LivePreview& preview) override { previews_.push_back(&preview); }
    void DetachPreview(LivePreview& preview) override;

private:
    ImageDocumentModel& document_;
    std::unique_ptr<img::CDibImage> copy_;
    Redraw redraw_;
    std::vector<LivePreview*> previews_;
};

}  // namespace photo
