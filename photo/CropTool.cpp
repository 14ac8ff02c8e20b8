/*
 * Fits a crop rectangle to a chosen print or picture ratio, changes an image's canvas size with
 * undo, and runs the interactive crop tool on top of both. A press picks a function from where it
 * lands, motion or arrow keys change the rectangle, and releasing a click inside it, or
 * CropToolCommit, hands it to the document's Crop. The rectangle is kept in picture coordinates,
 * and the screen corners and handle sizes are derived from it by RecomputeScreen. Once the outline
 * is running, it is paused before the rectangle changes and resumed afterwards, because resuming
 * recomputes the screen corners it is drawn from.
 */
#include "photo/CropTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/ResourceText.h"
#include "imaging/PackedDib.h"
#include "imaging/PixelMemory.h"
#include "imaging/formats/ImageFileLimits.h"
#include "photo/ImageDocumentModel.h"

namespace photo {

// The corner (x1, y1) stays fixed and only (x2, y2) moves. The dragged width decides the height,
// and the dragged height only gives the direction and orientation. A 4x6 drag 120 wide and 50 high
// becomes 120 x 80. The width may shrink to make the height fit the picture but never grows past
// the drag, so a drag with no width collapses to an empty rectangle.
void ApplyCropAspect(int cropType, int x1, int y1, int& x2, int& y2, float aspect, int pictureW, int pictureH) {
    double across = 0, down = 0;  // a landscape rectangle's height is width x down / across
    switch (cropType) {
    case kCrop35x5: across = 5, down = 3.5; break;
    case kCrop4x6: across = 6, down = 4; break;
    case kCrop5x7: across = 7, down = 5; break;
    case kCrop8x10: across = 10, down = 8; break;
    case kCropSameAspect:
        if (!(aspect > 0)) return;
        break;
    default: return;
    }
    const int w = x2 - x1, h = y2 - y1;
    // A square drag counts as landscape. The same-aspect type ignores this flag and uses its ratio
    // as it is.
    const bool landscape = std::abs(w) >= std::abs(h);
    auto heightOf = [&](int width) -> int {
        // The ratio is a float; the division is made in double, which truncates 120 / (4 / 3.f) to 89.
        if (cropType == kCropSameAspect) return int(double(width) / double(aspect));
        return landscape ? int(width * down / across) : int(width * across / down);
    };
    // The height runs the way the drag went; a flat drag takes the side with more room.
    const bool upward = h < 0 || (h == 0 && y1 > pictureH - y1);
    // A start corner beyond the picture's edge gives room 0 rather than a negative limit.
    const int room = std::max(upward ? y1 : pictureH - y1, 0);
    int width = std::abs(w);
    if (heightOf(width) > room) {
        const double ratio = cropType == kCropSameAspect ? 1.0 / double(aspect)
                             : landscape                 ? down / across
                                                         : across / down;
        // The division only gives an estimate, since heightOf truncates as well; the loops then
        // find the widest width that still fits. With 4x6 and 60 rows of room the estimate is
        // about 90, but 91 x 4 / 6 also truncates to 60 while 92 gives 61, so the result is 91 x
        // 60.
        width = std::clamp(int(room / ratio), 0, width);
        while (width > 0 && heightOf(width) > room) --width;
        while (width < std::abs(w) && heightOf(width + 1) <= room) ++width;
    }
    // The sizes above are unsigned, so the drag's direction is put back here.
    x2 = x1 + (w < 0 ? -width : width);
    y2 = y1 + (upward ? -heightOf(width) : heightOf(width));
}

namespace {

// Copies `count` pixels of `bits` bits from source pixel sx to target pixel tx.
void CopyRowPixels(const uint8_t* source, int sx, uint8_t* target, int tx, int count, int bits) {
    // Whole-byte pixels can be copied as one block. Smaller ones share bytes, and sx and tx may
    // fall on different bit positions, so those go through pixel values one at a time.
    if (bits % 8 == 0) {
        const size_t n = size_t(bits / 8);
        std::memcpy(target + size_t(tx) * n, source + size_t(sx) * n, size_t(count) * n);
        return;
    }
    for (int i = 0; i < count; ++i) {
        uint32_t v = 0;
        img::GetRowPixelValue(sx + i, v, source, bits);
        img::SetRowPixelValue(tx + i, v, target, bits);
    }
}

}  // namespace

// (ox, oy) is where the old picture's top left corner lands on the new canvas; negative values
// crop. Cutting columns 100 to 300 from a picture 400 wide means newW 200 and ox -100, so the
// covered span is 0 to 200 and copying starts at source column 100. Every false return comes
// before the image is touched, so a failed call leaves it as it was.
bool ResizeImageCanvas(img::CDibImage& image, int newW, int newH, int ox, int oy, uint32_t fill, bool addMask) {
    if (image.dib.IsNull() || !img::DecodeLimits{}.Allows(newW, newH)) return false;
    const int bits = image.GetBitsPerPixel();
    const int w = image.GetWidth(), h = image.GetHeight();
    // The part of the new canvas the old picture covers, and where it comes from.
    const int64_t cx0 = std::clamp<int64_t>(ox, 0, newW), cx1 = std::clamp<int64_t>(int64_t(ox) + w, 0, newW);
    // The sums are made in 64 bits so that a large offset plus the picture's size cannot overflow
    // an int.
    const int64_t cy0 = std::clamp<int64_t>(oy, 0, newH), cy1 = std::clamp<int64_t>(int64_t(oy) + h, 0, newH);
    // True when the old picture reaches all four edges of the new canvas, which leaves no margin
    // to fill.
    const bool covered = cx0 == 0 && cy0 == 0 && cx1 == newW && cy1 == newH;
    const bool withMask = image.HasMask() || addMask;

    img::PackedDib dib = img::CreateEmptyDib(newW, newH, bits, !covered);
    if (dib.IsNull()) return false;
    std::unique_ptr<uint8_t[]> mask;
    if (withMask) {
        mask.reset(new (std::nothrow) uint8_t[size_t(newW) * size_t(newH)]);
        if (!mask) return false;
        img::AdviseHugePages(mask.get(), size_t(newW) * size_t(newH));
        // Zero hides, so margins outside the old picture stay masked out; the copy loop below
        // writes the mask only where the picture lies.
        std::memset(mask.get(), 0, size_t(newW) * size_t(newH));
    }
    uint8_t* header = dib.Data();
    // The colour table stays: a cropped palette picture keeps its colours.
    const uint8_t* oldHeader = image.dib.Data();
    // Taking the smaller of the two table sizes keeps the copy inside both headers.
    const size_t table = std::min<size_t>(img::GetDibColorTableSize(header), img::GetDibColorTableSize(oldHeader));
    std::memcpy(header + img::GetDibHeaderSize(header), oldHeader + img::GetDibHeaderSize(oldHeader), table);

    const int64_t stride = img::DibStride(newW, bits);
    uint8_t* bitsNew = img::LocateDibPixels(header);
    // Rows are stored bottom up: with newH 100, y 0 is the last stored row and y 99 the first.
    auto newRow = [&](int64_t y) { return bitsNew + size_t(newH - 1 - y) * size_t(stride); };
    // The fill colour is used only without a mask, as a mask already hides the margin. Its low
    // byte is red and the pixel's first byte is blue, so fill 0x0000FF is written as 0, 0, 255. In
    // 32-bit pictures the fourth byte is not written.
    if (!covered && !withMask && (bits == 24 || bits == 32)) {
        const uint8_t bgr[3] = {uint8_t(fill >> 16), uint8_t(fill >> 8), uint8_t(fill)};
        const int n = bits / 8;
        for (int y = 0; y < newH; ++y) {
            uint8_t* p = newRow(y);
            for (int x = 0; x < newW; ++x) std::memcpy(p + size_t(x) * n, bgr, 3);
        }
    }
    // An offset that puts the old picture wholly outside the canvas leaves nothing to copy, and
    // the resize still goes ahead.
    if (cx1 > cx0 && cy1 > cy0) {
        const int sx = int(cx0 - ox);
        for (int64_t y = cy0; y < cy1; ++y) {
            const int sy = int(y - oy);
            const uint8_t* source = image.GetPixelAddress(0, sy);
            if (!source) continue;
            CopyRowPixels(source, sx, newRow(y), int(cx0), int(cx1 - cx0), bits);
            if (mask) {
                uint8_t* target = mask.get() + size_t(y) * size_t(newW) + size_t(cx0);
                const uint8_t* from = image.HasMask() ? image.GetMaskPtr(sx, sy) : nullptr;
                if (from)
                    std::memcpy(target, from, size_t(cx1 - cx0));
                else
                    std::memset(target, 255, size_t(cx1 - cx0));  // a new mask shows the picture
            }
        }
    }

    // The old picture moves into the undo step as it is.
    const int32_t oldMaskSize = image.maskSize;
    // Mask, palette and pixels change owner from the image to the snapshot. Between the Detach
    // below and the Attach after it the image has no pixels, so nothing may read it there.
    std::unique_ptr<uint8_t[]> oldMask = image.DetachMask();
    auto snapshot = std::make_unique<img::CDibImage>(image, false);
    snapshot->owner = image.owner;
    img::PaletteHandle oldPalette = std::move(image.palette);
    image.palette.reset();
    snapshot->Attach(image.Detach(), std::move(oldPalette));
    if (oldMask) snapshot->SetMask(std::move(oldMask), oldMaskSize);

    image.Attach(std::move(dib));
    if (mask) image.SetMask(std::move(mask), newW * newH);
    // Without an owner there is nowhere to keep the undo step, and the snapshot is freed on
    // return.
    if (image.owner) {
        auto record = std::make_unique<img::ImageUndoRecord>();
        // The record holds a plain pointer, so the image must still be at this address when the
        // step is applied.
        record->image = &image;
        record->snapshot = std::move(snapshot);
        img::UndoStep step;
        step.textId = kTextResize;
        step.apply = &img::CDibImage::RestoreUndoSnapshot;
        step.record = std::move(record);
        image.owner->AddUndoStep(std::move(step));
    }
    return true;
}

namespace {

// The cast is unchecked: the record must be a crop tool's and its privateData must be set.
CropToolData& Data(ToolRecord& tool) { return static_cast<CropToolData&>(*tool.privateData); }

img::CDibImage* CurrentImage(ToolView* view) {
    ImageDocumentModel* doc = view ? view->ToolDocument() : nullptr;
    return doc && doc->HasPicture() ? &doc->CurrentPage() : nullptr;
}

// Must run after each change to the rectangle and before its screen corners are read. Handles are
// at most 10 pixels and shrink with the rectangle: one 6 pixels wide on screen gets 6-pixel
// handles.
void RecomputeScreen(ToolRecord& tool) {
    CropToolData& d = Data(tool);
    if (!tool.display) return;
    tool.display->ImageToClientInPicture(d.x1, d.y1, d.screenX1, d.screenY1);
    tool.display->ImageToClientInPicture(d.x2, d.y2, d.screenX2, d.screenY2);
    d.handleWidth = std::min(10, d.screenX2 - d.screenX1);
    d.handleHeight = std::min(10, d.screenY2 - d.screenY1);
}

// Spans the whole picture as well as the rectangle, because the guide lines run out to the
// picture's edges.
img::Rect OutlineArea(ToolRecord& tool) {
    if (!tool.display) return {};
    CropToolData& d = Data(tool);
    int px0 = 0, py0 = 0, px1 = 0, py1 = 0;
    img::CDibImage* image = CurrentImage(tool.display);
    tool.display->ImageToClientInPicture(0, 0, px0, py0);
    if (image) tool.display->ImageToClientInPicture(image->GetWidth(), image->GetHeight(), px1, py1);
    img::Rect area{std::min(px0, d.screenX1), std::min(py0, d.screenY1), std::max(px1, d.screenX2) + 1,
                   std::max(py1, d.screenY2) + 1};
    return area;
}

void PauseOutline(ToolRecord& tool) { Data(tool).outline.Pause(); }
void ResumeOutline(ToolRecord& tool) {
    RecomputeScreen(tool);
    CropToolData& d = Data(tool);
    d.outline.Resume(OutlineArea(tool), img::Rect{d.screenX1, d.screenY1, d.screenX2, d.screenY2});
}

int CropTypeOf(const CropToolHooks& hooks) { return hooks.cropType ? hooks.cropType() : kDefaultCropType; }

void ApplyAspect(ToolRecord& tool, const CropToolHooks& hooks, int x1, int y1, int& x2, int& y2) {
    const img::CDibImage* image = tool.drawable;
    const int W = image ? image->GetWidth() : 0, H = image ? image->GetHeight() : 0;
    ApplyCropAspect(CropTypeOf(hooks), x1, y1, x2, y2, Data(tool).aspect, W, H);
}

// Reverses Start. The outline and dialogTool(false) are tied to a tool that was started, while the
// dialog is hidden and the pointers are cleared in every case.
void Halt(ToolRecord& tool, const CropToolHooks& hooks) {
    CropToolData& d = Data(tool);
    if (tool.state != kToolInactive) {
        d.outline.Stop();
        if (hooks.dialogTool) hooks.dialogTool(false);
    }
    if (hooks.hideDialog) hooks.hideDialog();
    if (tool.display) tool.display->LeaveToolMode();
    tool.display = nullptr;
    tool.drawable = nullptr;
    tool.state = kToolInactive;
}

// Measures the picture's own width to height ratio anew for each new rectangle, for the
// same-aspect crop type; without a picture it is 1.
void Start(ToolRecord& tool, const CropToolHooks& hooks, ToolView* view) {
    CropToolData& d = Data(tool);
    const img::CDibImage* image = tool.drawable;
    d.aspect = image && image->GetHeight() > 0 ? float(image->GetWidth()) / float(image->GetHeight()) : 1.0f;
    RecomputeScreen(tool);
    if (hooks.dialogTool) hooks.dialogTool(true);
    d.outline.Start(view, OutlineArea(tool), img::Rect{d.screenX1, d.screenY1, d.screenX2, d.screenY2});
}

// Top left and bottom right corners resize, the other two corners move, and the rest of the inside
// commits on release. Anywhere else, or in another view, a new rectangle begins. With a rectangle
// from 100,100 to 300,200 on screen, a press at 105,105 resizes, 295,105 moves and 200,150
// commits. When handles overlap in a tiny rectangle, top left wins because it is tested first.
void Press(ToolRecord& tool, const CropToolHooks& hooks, const ToolEvent& e, ToolView* view) {
    CropToolData& d = Data(tool);
    auto in = [](int v, int a, int b) { return v >= a && v <= b; };
    d.function = kCropCreate;
    if (tool.state != kToolInactive && tool.display == view) {
        const int hw = d.handleWidth, hh = d.handleHeight;
        const bool left = in(e.x, d.screenX1, d.screenX1 + hw), right = in(e.x, d.screenX2 - hw, d.screenX2);
        const bool top = in(e.y, d.screenY1, d.screenY1 + hh), bottom = in(e.y, d.screenY2 - hh, d.screenY2);
        if (left && top)
            d.function = kCropTopLeft;
        else if (right && bottom)
            d.function = kCropBottomRight;
        else if ((left && bottom) || (right && top))
            d.function = kCropMove;
        else if (e.x > d.screenX1 && e.x < d.screenX2 && e.y > d.screenY1 && e.y < d.screenY2)
            d.function = kCropCommit;
    }
    if (d.function == kCropCreate) {
        if (tool.state == kToolActive) d.outline.Stop();
        tool.display = view;
        tool.drawable = CurrentImage(view);
        if (!tool.drawable) return;
        view->ClientToImageInPicture(e.x, e.y, d.x1, d.y1);
        d.x2 = d.x1;
        d.y2 = d.y1;
        Start(tool, hooks, view);
    }
    view->ClientToImageInPicture(e.x, e.y, d.startX, d.startY);
    d.lastX = d.startX;
    d.lastY = d.startY;
    view->SetToolCapture(true);
    tool.state = kToolActive;
}

// Keeps x1 <= x2 and y1 <= y2 after a drag has crossed over; the hit tests and the clamps for
// moving rely on this order.
void StoreOrdered(CropToolData& d, int ax, int ay, int bx, int by) {
    d.x1 = std::min(ax, bx);
    d.x2 = std::max(ax, bx);
    d.y1 = std::min(ay, by);
    d.y2 = std::max(ay, by);
}

void Motion(ToolRecord& tool, const CropToolHooks& hooks, const ToolEvent& e, ToolView* view) {
    CropToolData& d = Data(tool);
    // A commit press ignores movement, so a slightly shaky click still crops the rectangle as it
    // stood.
    if (d.function == kCropCommit || !tool.drawable) return;
    int cx = 0, cy = 0;
    view->ClientToImageInPicture(e.x, e.y, cx, cy);
    if (cx == d.lastX && cy == d.lastY) return;
    PauseOutline(tool);
    const int W = tool.drawable->GetWidth(), H = tool.drawable->GetHeight();
    const int dx = cx - d.startX, dy = cy - d.startY;
    int ax = d.x1, ay = d.y1, bx = d.x2, by = d.y2;
    switch (d.function) {
    // Built from the press point each time, not from the last rectangle, so the drag may cross
    // over its start in either direction.
    case kCropCreate:
        ax = std::clamp(d.startX, 0, W), ay = std::clamp(d.startY, 0, H);
        bx = std::clamp(cx, 0, W), by = std::clamp(cy, 0, H);
        break;
    // The shift is clamped rather than the corners, so the size survives at the edges. In a
    // picture 400 wide, a rectangle from 50 to 350 pulled 80 right moves only 50, to 100 and 400.
    case kCropMove: {
        const int mx = std::clamp(dx, -d.x1, W - d.x2), my = std::clamp(dy, -d.y1, H - d.y2);
        ax += mx, bx += mx, ay += my, by += my;
        d.startX = cx, d.startY = cy;
        break;
    }
    // The start point follows the pointer, so dx and dy are the step since the last handled
    // motion. Pulling this corner past the opposite one pushes that one along instead of flipping
    // the rectangle.
    case kCropTopLeft:
        ax = std::clamp(d.x1 + dx, 0, W), ay = std::clamp(d.y1 + dy, 0, H);
        bx = std::max(d.x2, ax), by = std::max(d.y2, ay);
        d.startX = cx, d.startY = cy;
        break;
    case kCropBottomRight:
        bx = std::clamp(d.x2 + dx, 0, W), by = std::clamp(d.y2 + dy, 0, H);
        ax = std::min(d.x1, bx), ay = std::min(d.y1, by);
        d.startX = cx, d.startY = cy;
        break;
    default: break;
    }
    // The first corner is the fixed one in each mode, so with a set ratio dragging the top left
    // handle can move the bottom edge too.
    ApplyAspect(tool, hooks, ax, ay, bx, by);
    StoreOrdered(d, ax, ay, bx, by);
    d.lastX = cx, d.lastY = cy;
    ResumeOutline(tool);
}

// Only a commit press crops and ends the tool; after other drags the rectangle stays for further
// adjustment.
void Release(ActiveToolHolder& holder, ToolRecord& tool, const ToolEvent&, ToolView* view) {
    view->SetToolCapture(false);
    if (Data(tool).function != kCropCommit) return;
    CropToolData& d = Data(tool);
    if (ImageDocumentModel* doc = view->ToolDocument()) doc->Crop(img::Rect{d.x1, d.y1, d.x2, d.y2});
    CropToolHalt(holder);
}

void ArrowKey(ToolRecord& tool, const CropToolHooks& hooks, const ToolKeyEvent& e) {
    if (tool.state != kToolActive || !tool.drawable) return;
    CropToolData& d = Data(tool);
    const int step = (e.state & kToolShift) ? 25 : 1;
    int dx = 0, dy = 0;
    switch (e.key) {
    case ToolKey::Left: dx = -step; break;
    case ToolKey::Up: dy = -step; break;
    case ToolKey::Right: dx = step; break;
    case ToolKey::Down: dy = step; break;
    }
    PauseOutline(tool);
    const int W = tool.drawable->GetWidth(), H = tool.drawable->GetHeight();
    // With Ctrl the keys move the bottom right corner and so resize; without it the whole
    // rectangle moves, its shift clamped as in a mouse move. Shift makes the step 25 pixels
    // instead of 1.
    if (e.state & kToolCtrl) {
        d.x2 = std::clamp(d.x2 + dx, 0, W);
        d.y2 = std::clamp(d.y2 + dy, 0, H);
        d.x1 = std::min(d.x1, d.x2);
        d.y1 = std::min(d.y1, d.y2);
    } else {
        dx = std::clamp(dx, -d.x1, W - d.x2);
        dy = std::clamp(dy, -d.y1, H - d.y2);
        d.x1 += dx, d.x2 += dx, d.y1 += dy, d.y2 += dy;
    }
    int ax = d.x1, ay = d.y1, bx = d.x2, by = d.y2;
    ApplyAspect(tool, hooks, ax, ay, bx, by);
    StoreOrdered(d, ax, ay, bx, by);
    ResumeOutline(tool);
}

}  // namespace

// The hooks are shared by the factory, each tool's callbacks and its data, so they live as long as
// the last of these. The holder is captured by reference and must outlive the entry and its tools.
void RegisterCropTool(ActiveToolHolder& holder, CropToolHooks hooks) {
    auto shared = std::make_shared<CropToolHooks>(std::move(hooks));
    ToolClassEntry entry;
    entry.newTool = [&holder, shared] {
        auto tool = NewToolRecord(kToolCrop);
        auto data = std::make_unique<CropToolData>();
        data->hooks = shared;
        tool->privateData = std::move(data);
        tool->buttonPress = [shared](ToolRecord& t, const ToolEvent& e, ToolView* v) { Press(t, *shared, e, v); };
        tool->buttonRelease = [&holder](ToolRecord& t, const ToolEvent& e, ToolView* v) { Release(holder, t, e, v); };
        tool->motion = [shared](ToolRecord& t, const ToolEvent& e, ToolView* v) { Motion(t, *shared, e, v); };
        tool->arrowKey = [shared](ToolRecord& t, const ToolKeyEvent& e, ToolView*) { ArrowKey(t, *shared, e); };
        tool->control = [](ToolRecord& t, int code, ToolView*) {
            if (code == kToolPause)
                PauseOutline(t);
            else
                ResumeOutline(t);
        };
        return tool;
    };
    entry.freeTool = [shared](ToolRecord& tool) {
        if (tool.privateData) Halt(tool, *shared);
    };
    holder.SetEntry(kToolCrop, std::move(entry));
    holder.Options(kToolCrop).accessor = [&holder] { return &holder.Options(kToolCrop); };
}

CropToolData* ActiveCropData(const ActiveToolHolder& holder) {
    ToolRecord* tool = holder.Active();
    return tool && tool->type == kToolCrop && tool->privateData ? &Data(*tool) : nullptr;
}

// An empty rectangle only shows a message and leaves the tool running, so the user can go on
// dragging. Otherwise the tool is halted whether or not the crop succeeded.
bool CropToolCommit(ActiveToolHolder& holder) {
    CropToolData* d = ActiveCropData(holder);
    if (!d) return false;
    if (d->x2 == d->x1 || d->y2 == d->y1) {
        if (d->hooks && d->hooks->message) d->hooks->message(LoadResourceText(kTextZeroCropSize));
        return false;
    }
    ToolView* view = holder.Active()->display;
    ImageDocumentModel* doc = view ? view->ToolDocument() : nullptr;
    const bool cropped = doc && doc->Crop(img::Rect{d->x1, d->y1, d->x2, d->y2});
    CropToolHalt(holder);
    return cropped;
}

void CropToolHalt(ActiveToolHolder& holder) {
    CropToolData* d = ActiveCropData(holder);
    if (!d) return;
    // Stands in when the tool's data has no hooks, so Halt can still stop the outline and reset
    // the state.
    static const CropToolHooks kNone;
    Halt(*holder.Active(), d->hooks ? *d->hooks : kNone);
}

// Fits the standing rectangle to the crop type now chosen, keeping its top left corner. The height
// follows from the current width, which can shrink but not grow, so switching types back and forth
// may not restore the earlier size.
void CropToolReapplyAspect(ActiveToolHolder& holder) {
    CropToolData* d = ActiveCropData(holder);
    ToolRecord* tool = holder.Active();
    if (!d || !tool->display || !d->hooks) return;
    PauseOutline(*tool);
    int ax = d->x1, ay = d->y1, bx = d->x2, by = d->y2;
    ApplyAspect(*tool, *d->hooks, ax, ay, bx, by);
    StoreOrdered(*d, ax, ay, bx, by);
    ResumeOutline(*tool);
}

bool GetCropOutline(ToolRecord& tool, CropOutline& out) {
    if (tool.type != kToolCrop || !tool.privateData || !tool.display) return false;
    CropToolData& d = Data(tool);
    if (!d.outline.Drawn()) return false;
    // The view may have scrolled or zoomed since the last change, so the screen corners are worked
    // out again first.
    RecomputeScreen(tool);
    int px0 = 0, py0 = 0, px1 = 0, py1 = 0;
    tool.display->ImageToClientInPicture(0, 0, px0, py0);
    if (img::CDibImage* image = CurrentImage(tool.display))
        tool.display->ImageToClientInPicture(image->GetWidth(), image->GetHeight(), px1, py1);
    out.rect = img::Rect{d.screenX1, d.screenY1, d.screenX2, d.screenY2};
    const int hw = std::max(d.handleWidth, 0), hh = std::max(d.handleHeight, 0);
    // Handles 0 and 1 are the resizing corners and 2 and 3 the moving ones; they must match the
    // hit areas in Press.
    out.handles[0] = {d.screenX1, d.screenY1, d.screenX1 + hw, d.screenY1 + hh};
    out.handles[1] = {d.screenX2 - hw, d.screenY2 - hh, d.screenX2, d.screenY2};
    out.handles[2] = {d.screenX2 - hw, d.screenY1, d.screenX2, d.screenY1 + hh};
    out.handles[3] = {d.screenX1, d.screenY2 - hh, d.screenX1 + hw, d.screenY2};
    // The guides run from the corners to the picture's edges as shown.
    out.guides[0] = {d.screenX1, d.screenY1, px1, d.screenY1};
    out.guides[1] = {d.screenX1, d.screenY1, d.screenX1, py1};
    out.guides[2] = {d.screenX2, d.screenY2, px0, d.screenY2};
    out.guides[3] = {d.screenX2, d.screenY2, d.screenX2, py0};
    out.area = OutlineArea(tool);
    return true;
}

}  // namespace photo
