// The picture document's canvas and correction commands. They work on the page shown.
#include <algorithm>

#include "photo/CropTool.h"
#include "photo/ImageDocumentModel.h"

namespace photo {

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
    const img::Rect r{std::clamp(rect.left, 0, w), std::clamp(rect.top, 0, h), std::clamp(rect.right, 0, w),
                      std::clamp(rect.bottom, 0, h)};
    if (r.IsEmpty()) return false;
    return ResizeCanvas(r.Width(), r.Height(), -r.left, -r.top, 0, false);
}

}  // namespace photo
