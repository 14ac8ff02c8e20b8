// The Crop & Resize tool (row 4 of the tool table): a rectangle dragged over the picture, moved,
// resized by its corners or the arrow keys, optionally held to a print ratio, then cropped to.
// Also the canvas resize every crop is made of. No display: the view maps coordinates and paints
// the outline the tool describes (CropOutline).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/DibImage.h"
#include "photo/EditorTools.h"

namespace photo {

// Crop types: how the rectangle's height follows its width ("crop"/"type" in the profile).
enum CropType {
    kCrop35x5 = 0,
    kCrop4x6 = 1,
    kCrop5x7 = 2,
    kCrop8x10 = 3,
    kCropFree = 4,
    kCropSameAspect = 5,
};
constexpr int kDefaultCropType = kCropFree;
constexpr unsigned kTextResize = 48407;        // "Resize", the undo description of a crop
constexpr unsigned kTextZeroCropSize = 42796;  // "No zero width or height"

// Holds the rectangle from the fixed corner (x1, y1) to (x2, y2) to the crop type's ratio: the
// orientation follows the larger of |w| and |h|, the height keeps the drag's direction, and a
// height that would leave the picture (pictureW x pictureH) shrinks the width instead. `aspect`
// is the picture's width / height (single precision). Other types leave the corners alone.
void ApplyCropAspect(int cropType, int x1, int y1, int& x2, int& y2, float aspect, int pictureW, int pictureH);

// Places `image` at (ox, oy) on a new canvas of newW x newH of the same depth and colour table.
// Uncovered parts take `fill` (a COLORREF) or, with a mask plane (the image's or `addMask`),
// black with mask 0. Records one undo step "Resize" of the whole old picture with the image's
// owner; the old pixel block moves into it, nothing is copied. False, nothing changed, for sizes
// below 1 or beyond the picture limits, or when memory cannot be had.
bool ResizeImageCanvas(img::CDibImage& image, int newW, int newH, int ox, int oy, uint32_t fill, bool addMask);

struct CropToolHooks;

enum CropFunction { kCropCreate = 0, kCropMove = 1, kCropTopLeft = 2, kCropBottomRight = 3, kCropCommit = 4 };

struct CropToolData : ToolPrivate {
    OutlineDrawer outline;
    int startX = 0, startY = 0;
    int lastX = 0, lastY = 0;
    int screenX1 = 0, screenY1 = 0, screenX2 = 0, screenY2 = 0;
    int handleWidth = 0, handleHeight = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int function = kCropCreate;
    float aspect = 1.0f;
    std::shared_ptr<const CropToolHooks> hooks;
};

// What the crop tool needs of the crop dialog and the profile (each may be empty).
struct CropToolHooks {
    std::function<int()> cropType;                   // "crop"/"type", read at every use
    std::function<void(bool holdsTool)> dialogTool;  // the dialog's Crop button follows it
    std::function<void()> hideDialog;
    std::function<void(const std::string&)> message;
};

// Registers row 4 with the holder; its tools use these hooks.
void RegisterCropTool(ActiveToolHolder& holder, CropToolHooks hooks);
// The active crop tool's data; null when the active tool is of another kind or none.
CropToolData* ActiveCropData(const ActiveToolHolder& holder);
// The dialog's Crop button: refuses a rectangle of zero width or height with a message, else
// crops the document and halts. False when nothing was cropped.
bool CropToolCommit(ActiveToolHolder& holder);
// Ends the active crop tool's work: outline gone, dialog hidden and without the tool, view out of
// crop mode, tool inactive. Nothing when no crop tool is active.
void CropToolHalt(ActiveToolHolder& holder);
// The crop type changed: holds the active rectangle to it.
void CropToolReapplyAspect(ActiveToolHolder& holder);

// What a view paints for the crop tool, in client coordinates: the rectangle, its four corner
// handles and the four guide lines running to the picture's edges on the screen.
struct CropOutline {
    img::Rect rect;
    img::Rect handles[4];
    struct Line {
        int x1, y1, x2, y2;
    } guides[4];
    img::Rect area;  // everything above
};
// The outline of the tool in `view`; false when the tool has no display or is not drawn there.
bool GetCropOutline(ToolRecord& tool, CropOutline& out);

}  // namespace photo
