// The picture view's mouse tools (zoom, colour picker, crop mode), its picks (colour cast, red
// eye), the tool windows' commands and the one-click corrections.
#include <algorithm>
#include <cmath>

#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>
#include <wx/app.h>
#include <wx/mdi.h>

#include "common/ResourceText.h"
#include "imaging/gui/DibDraw.h"
#include "photo/CropTool.h"
#include "photo/ReducedPreview.h"
#include "photo/ScreenPicture.h"
#include "photo/gui/ImageView.h"
#include "photo/gui/DarkroomWindow.h"
#include "photo/gui/NavigatorWindow.h"
#include "photo/gui/PictureTools.h"
#include "app/core/CommandIds.h"
#include "platform/shell/DefaultApp.h"

namespace photo {

namespace {

// One value for the whole program, shared by all canvases: the last colour the picker took, with
// red in the low byte. It stays 0 (black) until the first pick.
uint32_t g_foreground = 0;
// Held inside a function, so the listener is constructed on first use whatever the order of static
// initialisation. The reference lets SetColourPickedListener assign through it.
std::function<void(uint32_t)>& ColourPickedListener() {
    static std::function<void(uint32_t)> listener;
    return listener;
}

// Cursors drawn here: a magnifier (with a minus for zooming out) and an eyedropper.
wxCursor DrawnCursor(int kind) {
    wxBitmap bitmap(32, 32, 24);
    {
        // The inner scope destroys the memory DC, and so deselects the bitmap, before
        // ConvertToImage reads it.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(*wxWHITE, 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        if (kind == 0 || kind == 1) {
            dc.DrawCircle(12, 12, 8);
            dc.DrawLine(18, 18, 28, 28);
            dc.DrawLine(8, 12, 17, 12);
            // The second stroke turns the minus into a plus, for zooming in.
            if (kind == 0) dc.DrawLine(12, 8, 12, 17);
        } else {
            dc.DrawLine(2, 29, 20, 11);
            dc.DrawRectangle(18, 4, 10, 10);
        }
    }
    wxImage image = bitmap.ConvertToImage();
    // Black, the colour the bitmap was cleared to, becomes transparent, so the white strokes are
    // what remains visible.
    image.SetMaskColour(0, 0, 0);
    const bool magnifier = kind == 0 || kind == 1;
    // The hotspot is the point that acts: the centre of the magnifier's circle (12, 12), or the
    // eyedropper's tip (2, 29), where its line starts.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, magnifier ? 12 : 2);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, magnifier ? 12 : 29);
    return wxCursor(image);
}

// Drawn on first use and then kept. A namespace-level constant would be built before wxWidgets is
// ready to make bitmaps.
const wxCursor& ZoomInCursor() {
    static const wxCursor c = DrawnCursor(0);
    return c;
}
const wxCursor& ZoomOutCursor() {
    static const wxCursor c = DrawnCursor(1);
    return c;
}
const wxCursor& PickerCursor() {
    static const wxCursor c = DrawnCursor(2);
    return c;
}

// wxMouseEvent and wxKeyEvent both derive from wxKeyboardState, so the mouse and key handlers
// share this one translation into tool flags.
int Modifiers(const wxKeyboardState& k) {
    return (k.ShiftDown() ? kToolShift : 0) | (k.ControlDown() ? kToolCtrl : 0) | (k.AltDown() ? kToolAlt : 0);
}

}  // namespace

uint32_t ImageCanvas::ForegroundColour() { return g_foreground; }

// There is a single listener for all canvases: a new one replaces the old, and an empty function
// turns the notice off because MouseDown tests it before calling.
void ImageCanvas::SetColourPickedListener(std::function<void(uint32_t)> listener) {
    ColourPickedListener() = std::move(listener);
}

void ImageCanvas::BindTools() {
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        // The handler does not skip the event, so the default processing that would give the focus
        // does not run. Without this call a click would not bring the arrow keys to ToolKey.
        SetFocus();
        MouseDown(e.GetX(), e.GetY(), Modifiers(e));
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { MouseUp(e.GetX(), e.GetY(), Modifiers(e)); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        MouseMove(e.GetX(), e.GetY(), Modifiers(e));
        e.Skip();
    });
    // wxWidgets requires a window that captures the mouse to handle this event and raises an
    // assertion if it does not.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { CaptureLost(); });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        if (!ToolKey(e.GetKeyCode(), Modifiers(e))) e.Skip();
        // Done even when the tool took the key, so that pressing Shift or Alt swaps the
        // magnifier's plus for a minus without a mouse move.
        UpdateToolCursor(Modifiers(e));
    });
    Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
        UpdateToolCursor(Modifiers(e));
        e.Skip();
    });
}

// Undoes margin, scrolling and scale. With a margin of 10, no scrolling and scale 2, client x 31
// gives (31 - 10) / 2 = 10.5, so pixel 10. Points in the margin are pulled to the nearest edge,
// and the result may equal the picture's width or height, one past the last pixel. A caller that
// must tell margin from picture has to check separately.
void ImageCanvas::ClientToImageInPicture(int cx, int cy, int& x, int& y) {
    const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
    const double s = zoom_.Scale();
    x = std::clamp(int(std::floor((cx + origin.x - marginX_) / s)), 0, pictureW_);
    y = std::clamp(int(std::floor((cy + origin.y - marginY_) / s)), 0, pictureH_);
}

// The reverse of ClientToImageInPicture, without clamping: with a margin of 10, no scrolling and
// scale 2, picture x 10 lands on client x 30. Points scrolled out of view give negative or too
// large coordinates.
void ImageCanvas::ImageToClientInPicture(int x, int y, int& cx, int& cy) {
    const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
    const double s = zoom_.Scale();
    cx = int(std::lround(x * s)) + marginX_ - origin.x;
    cy = int(std::lround(y * s)) + marginY_ - origin.y;
}

// Safe to repeat in either direction: wxWidgets asserts on capturing twice or on releasing a mouse
// that is not held, so both cases are tested here and callers need not track the state.
void ImageCanvas::SetToolCapture(bool capture) {
    if (capture && !HasCapture()) CaptureMouse();
    if (!capture && HasCapture()) ReleaseMouse();
}

void ImageCanvas::RefreshToolArea(const img::Rect& area) {
    // One pixel more on each side covers lines drawn on the border. The background is not erased,
    // which avoids flicker.
    RefreshRect(wxRect(area.left - 1, area.top - 1, area.Width() + 2, area.Height() + 2), false);
}

// Drops a held crop press without sending the tool a release, unlike MouseUp.
void ImageCanvas::LeaveToolMode() {
    cropPressHeld_ = false;
    SetToolCapture(false);
    SetTool(kToolNone);
}

void ImageCanvas::SetTool(int tool) {
    tool_ = tool;
    // No modifiers are passed, so the zoom tool starts with the plus cursor even while Shift is
    // down; the next key event corrects it.
    UpdateToolCursor(0);
}

void ImageCanvas::UpdateToolCursor(int modifiers) {
    // A running job or a waiting pick keeps the cursor it has set. Code that ends either must
    // clear its flag before calling this, as EndPick does.
    if (busy_ || pick_ != kPickNone) return;
    switch (tool_) {
    case kToolZoom: SetCursor((modifiers & (kToolShift | kToolAlt)) ? ZoomOutCursor() : ZoomInCursor()); break;
    case kToolPicker: SetCursor(PickerCursor()); break;
    case kToolCropMode: SetCursor(wxCursor(wxCURSOR_CROSS)); break;
    case kToolPointer: SetCursor(wxCursor(wxCURSOR_ARROW)); break;
    default: SetCursor(wxNullCursor); break;
    }
}

// The colour at a client point: the picture's own colour there (as shown, over the
// checkerboard where it is transparent); nothing outside the picture.
bool ImageCanvas::PickedColour(int cx, int cy, uint8_t bgr[3]) const {
    unsigned char rgb[3];
    // Outside the picture the caller's bytes are left untouched, so they may be read only after a
    // true result.
    if (!ClientPixel(cx, cy, rgb)) return false;
    // ClientPixel delivers red first, while callers here take blue first, the order of the
    // picture's own pixels.
    bgr[0] = rgb[2];
    bgr[1] = rgb[1];
    bgr[2] = rgb[0];
    return true;
}

void ImageCanvas::ZoomAt(wxPoint client, bool out) {
    ZoomAround([this, out] { out ? zoom_.ZoomOutStep() : zoom_.ZoomInStep(); }, client);
    // The clicked point comes to the middle of the view.
    int px = 0, py = 0;
    // Converted after the zoom, with the new scale and scroll position. This counts on ZoomAround
    // leaving the same picture point under the client point.
    ClientToImageInPicture(client.x, client.y, px, py);
    const wxSize c = GetClientSize();
    const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
    // The scroll offset that puts the point in the middle. Picture x 500 at scale 2 with no margin
    // and a view 400 wide gives 1000 - 200 = 800 pixels.
    const int sx = int(std::lround(px * zoom_.Scale())) + marginX_ - c.x / 2;
    const int sy = int(std::lround(py * zoom_.Scale())) + marginY_ - c.y / 2;
    (void)origin;
    // Scroll takes units of 16 pixels, so 800 pixels become 50 units. Points near the left or top
    // edge give a negative offset and are held at 0, so they cannot reach the middle.
    Scroll(std::max(0, sx) / 16, std::max(0, sy) / 16);
    Refresh(false);
}

void ImageCanvas::WheelTool(int notches, wxPoint at) {
    if (notches == 0) return;
    // Each notch forward takes 20 % off the scale; the step never reaches zero or below: a
    // fast wheel's many notches stop at the smallest scale.
    const double z = zoom_.Scale();
    // All notches are taken off the starting scale, not one after the other: from 1.0, two notches
    // give 0.6, one notch back gives 1.2, and five would give 0, which the next line replaces with
    // kMinScale.
    const double next = z - z * notches * 0.2;
    ZoomAround([this, next] { zoom_.SetScale(next > 0 ? next : ZoomState::kMinScale); }, at);
}

void ImageCanvas::MouseDown(int x, int y, int modifiers) {
    if (busy_) return;
    if (pick_ != kPickNone) {
        // Remembered first, because EndPick resets pick_.
        const int mode = pick_;
        // The pick ends before the click is judged, so a click in the margin uses it up as well,
        // and the mouse is released before a long job begins.
        EndPick();
        if (mode == kPickRedEye) {
            int px = 0, py = 0;
            ClientToImageInPicture(x, y, px, py);
            // The colour is not needed here; the call tells whether the click hit the picture. The
            // converted coordinates cannot, since they are clamped and a margin click would look
            // like one on the edge.
            uint8_t unused[3];
            if (!PickedColour(x, y, unused)) return;  // a margin: nothing
            RunLong([this, px, py] { return model_.RedEyeAt(px, py); }, nullptr);
        } else {
            uint8_t bgr[3];
            if (!PickedColour(x, y, bgr)) return;
            // The job captures its own copy of the colour and so does not depend on this
            // function's locals.
            const std::array<uint8_t, 3> colour{bgr[0], bgr[1], bgr[2]};
            RunLong([this, colour] { return model_.AutoLevels(colour.data()); }, nullptr);
        }
        return;
    }
    switch (tool_) {
    case kToolZoom: ZoomAt(wxPoint(x, y), (modifiers & (kToolShift | kToolAlt)) != 0); return;
    case kToolPicker: {
        uint8_t bgr[3];
        if (!PickedColour(x, y, bgr)) return;
        // Red goes into the low byte: red 0x12, green 0x34 and blue 0x56 give 0x563412.
        g_foreground = uint32_t(bgr[2]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[0]) << 16;
        if (ColourPickedListener()) ColourPickedListener()(g_foreground);
        return;
    }
    case kToolCropMode: {
        // A press while the last one still counts as held means its release did not arrive. The
        // old drag is finished here first, so that the tool does not get two presses in a row.
        if (cropPressHeld_) MouseUp(x, y, modifiers);
        ActiveToolHolder& tools = PictureToolHolder();
        ToolRecord* tool = tools.Active();
        if (!tool || !model_.HasPicture()) return;
        // Done at each press, so that the tool works on the page shown now, which may not be the
        // one it was created for.
        tools.InitActiveTool(tool->type, &model_.CurrentPage());
        // Set before the tool sees the press: MouseMove and MouseUp pass on motion and release
        // while this flag is set.
        cropPressHeld_ = true;
        SetToolCapture(true);
        tool->buttonPress(*tool, ToolEvent{x, y, 0.5, 0, 0, modifiers}, this);
        return;
    }
    default: mouseDown_ = true; return;
    }
}

void ImageCanvas::MouseUp(int x, int y, int modifiers) {
    mouseDown_ = false;
    if (tool_ != kToolCropMode) return;
    SetToolCapture(false);
    ActiveToolHolder& tools = PictureToolHolder();
    ToolRecord* tool = tools.Active();
    // The flag is copied and cleared before the tool is called, so a nested MouseUp cannot deliver
    // a second release for the same press.
    const bool held = cropPressHeld_;
    cropPressHeld_ = false;
    if (!tool || !model_.HasPicture() || !held || tool->state != kToolActive) return;
    // The band ends where the button came up, even when no motion reached us at that point
    // (a quick drag whose last move the window system folded into the release).
    const ToolEvent event{x, y, 0.5, 0, 0, modifiers};
    tool->motion(*tool, event, this);
    // The state is tested again because the motion just sent may have ended the tool's activity.
    if (tool->state == kToolActive) tool->buttonRelease(*tool, event, this);
}

void ImageCanvas::MouseMove(int x, int y, int modifiers) {
    if (tool_ != kToolCropMode) return;
    ToolRecord* tool = PictureToolHolder().Active();
    if (!tool || !model_.HasPicture()) return;
    const ToolEvent event{x, y, 0.5, 0, 0, modifiers};
    // Sent on every move, so the cursor can follow the pointer between drags; motion goes to the
    // tool only while a press is held.
    tool->cursorUpdate(*tool, event, this);
    if (cropPressHeld_ && tool->state == kToolActive) tool->motion(*tool, event, this);
}

// A lost capture ends a drag or a pick as a release would (without a pick taking place).
void ImageCanvas::CaptureLost() {
    if (pick_ != kPickNone) {
        EndPick();
        return;
    }
    if (cropPressHeld_) {
        // The event carries no position, so the drag ends where the pointer is now, converted to
        // this window's coordinates.
        const wxPoint p = ScreenToClient(wxGetMousePosition());
        MouseUp(p.x, p.y, 0);
    }
    mouseDown_ = false;
}

bool ImageCanvas::ToolKey(int keyCode, int modifiers) {
    // Shift+F10 is the keyboard's way to the context menu. It is handled before the tool check, so
    // it works with every tool; the default position tells the menu handler that no mouse point is
    // given.
    if (keyCode == WXK_F10 && (modifiers & kToolShift)) {
        wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, GetId(), wxDefaultPosition);
        menu.SetEventObject(this);
        GetEventHandler()->ProcessEvent(menu);
        return true;
    }
    if (tool_ != kToolCropMode) return false;
    ToolRecord* tool = PictureToolHolder().Active();
    if (!tool) return false;
    ToolKeyEvent e;
    // Alt is left out: the tool learns of Shift and Ctrl alone.
    e.state = modifiers & (kToolShift | kToolCtrl);
    switch (keyCode) {
    case WXK_LEFT: e.key = ToolKey::Left; break;
    case WXK_UP: e.key = ToolKey::Up; break;
    case WXK_RIGHT: e.key = ToolKey::Right; break;
    case WXK_DOWN: e.key = ToolKey::Down; break;
    // Returning false makes the key handler skip the event, so other keys keep their usual meaning
    // in crop mode.
    default: return false;
    }
    tool->arrowKey(*tool, e, this);
    return true;
}

// This only arms the pick; the next MouseDown carries it out. With the mouse captured, a click
// outside the canvas also arrives here and ends the pick without changing the picture.
void ImageCanvas::StartPick(int mode) {
    pick_ = mode;
    SetCursor(mode == kPickColorCast ? PickerCursor() : wxCursor(wxCURSOR_BULLSEYE));
    SetToolCapture(true);
}

void ImageCanvas::EndPick() {
    // Cleared first, since UpdateToolCursor returns early while a pick is pending and would leave
    // the pick's cursor in place.
    pick_ = kPickNone;
    SetToolCapture(false);
    UpdateToolCursor(0);
}

// The crop tool's outline over the picture: the rectangle, its corner handles and guide lines
// to the picture's edges, drawn in black and white so it shows on any picture.
void ImageCanvas::DrawToolOutline(wxDC& dc) {
    ToolRecord* tool = PictureToolHolder().Active();
    CropOutline o;
    // The tool holder is shared by all canvases, so a canvas draws the outline only when the tool
    // was started on it.
    if (!tool || tool->display != this || !GetCropOutline(*tool, o)) return;
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Solid white first, then black dashes over it: the gaps show white, so the line reads on dark
    // and light pictures alike.
    for (int pass = 0; pass < 2; ++pass) {
        dc.SetPen(pass == 0 ? wxPen(*wxWHITE, 1) : wxPen(*wxBLACK, 1, wxPENSTYLE_SHORT_DASH));
        for (const auto& g : o.guides) dc.DrawLine(g.x1, g.y1, g.x2, g.y2);
        // The rectangle's right and bottom are exclusive and the drawn width includes the border,
        // so the extra pixel puts the far lines exactly on right and bottom. With left 10 and
        // right 20, a width of 11 ends at column 20.
        dc.DrawRectangle(o.rect.left, o.rect.top, o.rect.Width() + 1, o.rect.Height() + 1);
    }
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    for (const auto& h : o.handles)
        if (!h.IsEmpty()) dc.DrawRectangle(h.left, h.top, h.Width(), h.Height());
}

void ImageCanvas::CropToolCommand() {
    ActiveToolHolder& tools = PictureToolHolder();
    if (tool_ == kToolCropMode) {
        // A second Crop Tool frees the tool and hides the dialog; crop mode ends with the tool.
        tools.FreeActiveTool();
        if (CropDialog* d = CropDialog::Existing()) d->Hide();
        SetTool(kToolNone);
        Refresh(false);
        return;
    }
    // The holder has one active tool for all canvases, so one left by another view is freed before
    // a new one is made.
    tools.FreeActiveTool();
    SetTool(kToolCropMode);
    ToolRecord* tool = tools.CreateActiveTool(kToolCrop);
    if (!tool) return;
    tools.InitActiveTool(kToolCrop, &model_.CurrentPage());
    // Marks this canvas as the tool's owner, which DrawToolOutline checks.
    tool->display = this;
    CropDialog& dialog = CropDialog::Get();
    dialog.SetHoldsTool(false);
    dialog.ShowNear();
}

void ImageCanvas::RunCorrection(Correction c) {
    // A text number of 0 means the correction has no failure message, and a failure then passes
    // silently.
    const unsigned failure = CorrectionFailureText(c);
    RunLong([this, c] { return model_.ApplyCorrection(c); },
            [this, failure](bool ok) {
                if (!ok && failure) ReportError(failure);
            });
}

bool ImageCanvas::RunToolCommand(int id) {
    // Preset ids count up from their base, so the distance is the value: 4 past the factor base
    // gives scale 4, and 4 past the divisor base gives 1/4. A menu command has no pointer
    // position, so the view's centre stays the anchor.
    if (IsZoomFactorPreset(id)) {
        const int factor = id - kCmdZoomFactorBase;
        // Choosing a preset ends the large-size toggle, otherwise its check mark would stay on.
        largeSize_ = false;
        ZoomAround([this, factor] { zoom_.SetScale(factor); }, wxPoint(GetClientSize().x / 2, GetClientSize().y / 2));
        return true;
    }
    if (IsZoomDivisorPreset(id)) {
        const int divisor = id - kCmdZoomDivisorBase;
        largeSize_ = false;
        ZoomAround([this, divisor] { zoom_.SetScale(1.0 / divisor); },
                   wxPoint(GetClientSize().x / 2, GetClientSize().y / 2));
        return true;
    }
    switch (id) {
    case kCmdFitToWindow: return RunCommand(kCmdZoomFit);
    case kCmdActualSize: largeSize_ = false; return RunCommand(kCmdZoom100);
    case kCmdLargeSize:
        largeSize_ = !largeSize_;
        if (largeSize_)
            ZoomAround([this] { zoom_.SetScale(4.0); }, wxPoint(GetClientSize().x / 2, GetClientSize().y / 2));
        else
            RunCommand(kCmdZoom100);
        return true;
    case kCmdPointerTool:
    case kCmdPickerTool:
    case kCmdZoomTool: {
        const int tool = id == kCmdPointerTool ? kToolPointer : id == kCmdPickerTool ? kToolPicker : kToolZoom;
        SetToolCapture(false);
        // Choosing the current tool again switches it off, and leaving the zoom tool this way also
        // returns to 100 %.
        if (tool_ == tool) {
            SetTool(kToolNone);
            if (tool == kToolZoom) RunCommand(kCmdZoom100);
        } else {
            // In crop mode this call takes its switching-off branch, which frees the tool and
            // hides the dialog before the new tool is set.
            if (tool_ == kToolCropMode) CropToolCommand();
            SetTool(tool);
        }
        return true;
    }
    case kCmdColorCast: StartPick(kPickColorCast); return true;
    case kCmdRedEye: StartPick(kPickRedEye); return true;
    case kCmdCropTool: CropToolCommand(); return true;
    case kCmdDarkroom: DarkroomWindow::Toggle(); return true;
    case kCmdNavigator: NavigatorWindow::Toggle(); return true;
    case kCmdHistogram: {
        HistogramWindow& window = HistogramWindow::Get();
        if (window.IsShown())
            window.Hide();
        else
            window.ShowFor(this);
        return true;
    }
    case kCmdCopy: {
        wxBusyCursor wait;
        const wxImage image = img::DibToImage(model_.CurrentPage().GetDibHandle());
        bool ok = image.IsOk() && wxTheClipboard->Open();
        if (ok) {
            // The clipboard takes ownership of the data object, so it must not be deleted here,
            // not even on failure.
            ok = wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(image)));
            wxTheClipboard->Close();
        }
        // One message covers all three failures: no usable image, a clipboard that would not open,
        // and data it refused.
        if (!ok) ReportError(30208);
        return true;
    }
    case kCmdSelectAll:
        model_.CurrentPage().allSelected = 1;
        Refresh(false);
        return true;
    case kCmdOpenWithDefault: plat::shell::LaunchDefaultApp(model_.Path()); return true;
    case kCmdSmartSharpen: RunCorrection(Correction::SmartSharpen); return true;
    case kCmdBlur: RunCorrection(Correction::Blur); return true;
    case kCmdReduceNoise: RunCorrection(Correction::ReduceNoise); return true;
    case kCmdBlackAndWhite: RunCorrection(Correction::BlackAndWhite); return true;
    case kCmdNegative: RunCorrection(Correction::Negative); return true;
    case kCmdAutoContrast: RunCorrection(Correction::AutoContrast); return true;
    case kCmdAutoLevels: RunLong([this] { return model_.AutoLevels(); }, nullptr); return true;
    case kCmdOldPhoto: RunLong([this] { return model_.OldPhoto(); }, nullptr); return true;
    default: return false;
    }
}

bool ImageCanvas::IsChecked(int id) const {
    // In fit mode no preset is checked, even if the fitted scale happens to equal one.
    if (IsZoomFactorPreset(id))
        return zoom_.Magnifying() && !zoom_.FitMode() && zoom_.Factor() == id - kCmdZoomFactorBase;
    if (IsZoomDivisorPreset(id))
        return !zoom_.Magnifying() && !zoom_.FitMode() && zoom_.Divisor() == id - kCmdZoomDivisorBase;
    switch (id) {
    case kCmdFitToWindow:
    case kCmdZoomFit: return zoom_.FitMode();
    case kCmdActualSize: return !zoom_.FitMode() && zoom_.Scale() == 1.0;
    case kCmdLargeSize: return largeSize_;
    case kCmdPointerTool: return tool_ == kToolPointer;
    case kCmdPickerTool: return tool_ == kToolPicker;
    case kCmdZoomTool: return tool_ == kToolZoom;
    case kCmdCropTool: return tool_ == kToolCropMode;
    // Existing() may return null before the window is first made, which counts as unchecked.
    case kCmdHistogram: return HistogramWindow::Existing() && HistogramWindow::Existing()->IsShown();
    case kCmdDarkroom: return DarkroomWindow::Existing() && DarkroomWindow::Existing()->IsShown();
    case kCmdNavigator: return NavigatorWindow::Existing() && NavigatorWindow::Existing()->IsShown();
    default: return false;
    }
}

namespace {
// The commands the view answers, besides the zoom presets.
constexpr int kViewCommands[] = {
    kCmdUndo,          kCmdRedo,        kCmdFlipVertical, kCmdFlipHorizontal, kCmdRotateRight, kCmdRotateLeft,
    kCmdReload,        kCmdNextPage,    kCmdPreviousPage, kCmdSave,           kCmdSaveAs,      kCmdPhotoInfo,
    kCmdZoomIn,        kCmdZoomOut,     kCmdZoomInStep,   kCmdZoomOutStep,    kCmdZoomFit,     kCmdZoom100,
    kCmdFitToWindow,   kCmdActualSize,  kCmdLargeSize,    kCmdCopy,           kCmdSelectAll,   kCmdOpenWithDefault,
    kCmdPointerTool,   kCmdPickerTool,  kCmdZoomTool,     kCmdColorCast,      kCmdRedEye,      kCmdCropTool,
    kCmdHistogram,     kCmdNavigator,   kCmdDarkroom,     kCmdSmartSharpen,   kCmdBlur,        kCmdReduceNoise,
    kCmdBlackAndWhite, kCmdNegative,    kCmdAutoContrast, kCmdAutoLevels,     kCmdOldPhoto,    kCmdProperties,
    kCmdPrint,         kCmdPrintDirect, kCmdPrintPreview, kCmdSendMail,       kCmdPublish,     kCmdUpdateZip};
}  // namespace

// The span points at static storage and stays valid. The zoom presets are not in it;
// IsImageViewCommand accepts those by range.
std::span<const int> ImageViewCommands() { return kViewCommands; }

bool IsImageViewCommand(int id) {
    if (IsZoomFactorPreset(id) || IsZoomDivisorPreset(id)) return true;
    return std::find(std::begin(kViewCommands), std::end(kViewCommands), id) != std::end(kViewCommands);
}

void ImageCanvas::OnUpdateUi(wxUpdateUIEvent& e) {
    const int id = orv::app::ProgramCommandIds().CommandOf(e.GetId());
    if (!IsImageViewCommand(id)) {
        // Skipping leaves the item to whatever other handler knows it.
        e.Skip();
        return;
    }
    e.Enable(IsEnabled(id));
    // wxWidgets asserts when a plain menu item is checked, so Check is called only for the ids in
    // IsCheckCommand. A new toggle must be added both there and in IsChecked.
    if (IsCheckCommand(id)) e.Check(IsChecked(id));
}

bool ImageCanvas::IsCheckCommand(int id) {
    static const int kCheckable[] = {kCmdFitToWindow, kCmdActualSize, kCmdLargeSize, kCmdPointerTool, kCmdPickerTool,
                                     kCmdZoomTool,    kCmdCropTool,   kCmdHistogram, kCmdDarkroom,    kCmdNavigator};
    return IsZoomFactorPreset(id) || IsZoomDivisorPreset(id) ||
           std::find(std::begin(kCheckable), std::end(kCheckable), id) != std::end(kCheckable);
}

// Climbs from the canvas through its parents until it meets the active MDI child. Without an MDI
// frame or an active child the answer is false.
bool ImageCanvas::InActiveViewer() const {
    auto* frame = dynamic_cast<wxMDIParentFrame*>(menuOwner_);
    const wxWindow* active = frame ? frame->GetActiveChild() : nullptr;
    for (const wxWindow* w = this; w && active; w = w->GetParent())
        if (w == active) return true;
    return false;
}

void ImageCanvas::OnFrameUpdateUi(wxUpdateUIEvent& e) {
    // The frame's own items that carry the view's commands: its picture menus, Undo and Redo,
    // and the picture bar's zoom buttons. Commands the frame or the lists answer themselves stay
    // theirs.
    static const int kFrameItems[] = {
        kCmdZoomTool,      kCmdPickerTool, kCmdPointerTool, kCmdColorCast,    kCmdRedEye,      kCmdCropTool,
        kCmdHistogram,     kCmdPhotoInfo,  kCmdAutoLevels,  kCmdAutoContrast, kCmdReduceNoise, kCmdSmartSharpen,
        kCmdBlackAndWhite, kCmdNegative,   kCmdBlur,        kCmdOldPhoto,     kCmdUndo,        kCmdRedo,
        kCmdFitToWindow,   kCmdActualSize, kCmdSendMail,    kCmdPublish,      kCmdUpdateZip};
    const int id = orv::app::ProgramCommandIds().CommandOf(e.GetId());
    const bool frameItem = std::find(std::begin(kFrameItems), std::end(kFrameItems), id) != std::end(kFrameItems) ||
                           IsZoomFactorPreset(id) || IsZoomDivisorPreset(id) || id == kCmdLargeSize;
    // Each open view may receive the frame's update event; only the one in the active child
    // answers, and the others pass it on, so they do not overwrite its state.
    if (frameItem && InActiveViewer())
        OnUpdateUi(e);
    else
        e.Skip();
}

void ImageCanvas::ApplyPendingRegion() {
    CRectList dirty;
    {
        // The lock covers just the swap, so whoever adds regions is not held up while the display
        // is rebuilt and repainted.
        std::lock_guard<std::mutex> lock(regionMutex_);
        std::swap(dirty, dirty_);
    }
    if (dirty.IsEmpty()) return;
    // Overlapping areas are joined so that shared pixels are not converted twice.
    dirty.MergeOverlapping();
    // Both records are reset here and then grow with each rectangle of this pass.
    lastRegion_ = {};
    lastRepaint_ = wxRect();
    for (const img::Rect& rect : dirty.Rects())
        if (!RebuildDisplayRect(rect)) {
            // The display copy cannot take a part: it is made again whole.
            RebuildDisplay();
            UpdateLayout();
            Refresh(false);
            break;
        }
    HistogramWindow::Changed(&model_);
}

namespace {

// Writes the picture's pixels of `rect` into `out` (an RGB image of the picture's size),
// flattened over the checkerboard where the picture is masked. False for depths other than 24.
bool PaintPictureRect(img::CDibImage& picture, const img::Rect& rect, wxImage& out) {
    if (picture.GetBitsPerPixel() != 24 || out.GetWidth() != picture.GetWidth() ||
        out.GetHeight() != picture.GetHeight())
        return false;
    const int w = out.GetWidth();
    unsigned char* rgb = out.GetData();
    for (int y = rect.top; y < rect.bottom; ++y) {
        const uint8_t* p = picture.GetPixelAddress(rect.left, y);
        if (!p) continue;
        // Three bytes per pixel and no row padding in wxImage: for a width of 100, row 2 and
        // column 5 start at (200 + 5) * 3 = 615.
        unsigned char* o = rgb + (size_t(y) * w + size_t(rect.left)) * 3;
        for (int x = rect.left; x < rect.right; ++x, p += 3, o += 3) {
            const unsigned a = picture.HasMask() ? picture.GetMaskValue(x, y) : 255;
            // Squares of 20 pixels: at (5, 5) the sum is 0, white; at (25, 5) it is 1, grey.
            // Counting from the picture's origin, not the rectangle's, makes a repainted part line
            // up with its surroundings.
            const unsigned bg = ((x / 20 + y / 20) & 1) ? 0xC0 : 0xFF;
            // Mixes by mask value and swaps blue-first into red-first order. A value of 100 with
            // mask 128 over white gives (12800 + 32385) / 255 = 177; mask 255 keeps the pixel
            // unchanged.
            o[0] = static_cast<unsigned char>((p[2] * a + bg * (255 - a)) / 255);
            o[1] = static_cast<unsigned char>((p[1] * a + bg * (255 - a)) / 255);
            o[2] = static_cast<unsigned char>((p[0] * a + bg * (255 - a)) / 255);
        }
    }
    return true;
}

// Draws the image's rectangle over the same place of a bitmap of its size.
void PatchBitmap(wxBitmap& bitmap, const wxImage& image, const img::Rect& r) {
    if (r.IsEmpty()) return;
    wxMemoryDC dc(bitmap);
    dc.DrawBitmap(wxBitmap(image.GetSubImage(wxRect(r.left, r.top, r.Width(), r.Height()))), r.left, r.top, false);
}

// Clamping each edge by itself turns a rectangle wholly outside into an empty one: 120 to 150 in a
// width of 100 becomes 100 to 100.
img::Rect ClipTo(const img::Rect& r, int w, int h) {
    return img::Rect{std::clamp(r.left, 0, w), std::clamp(r.top, 0, h), std::clamp(r.right, 0, w),
                     std::clamp(r.bottom, 0, h)};
}

}  // namespace

// Only the changed rectangle of the display copy is made again from the page's pixels: the
// pixels themselves at full size, the blocks that cover it when the display copy is the page
// averaged down to the screen. False when the display copy cannot take a part.
bool ImageCanvas::RebuildDisplayRect(const img::Rect& r) {
    img::CDibImage& page = model_.CurrentPage();
    if (!display_.IsOk() || page.GetWidth() != pictureW_ || page.GetHeight() != pictureH_) return false;
    const img::Rect rect = ClipTo(r, pictureW_, pictureH_);
    // Nothing inside the picture changed, which is success: false would make ApplyPendingRegion
    // rebuild the whole display copy.
    if (rect.IsEmpty()) return true;
    const int dw = display_.GetWidth(), dh = display_.GetHeight();
    img::Rect shown;  // the part of display_ made again
    if (displayAveraged_) {
        shown = ReducedBlocks(rect, pictureW_, pictureH_, dw, dh);
        if (!ReduceBlocksToScreen(page, shown, display_.GetData(), dw, dh)) return false;
    } else {
        if (displayReduced_ || !PaintPictureRect(page, rect, display_)) return false;
        shown = rect;
    }
    // The kept bitmap of the whole picture takes the part where it is display_ at its own size;
    // a bitmap scaled from display_ is made again at the next paint.
    if (scaled_.IsOk() && scaled_.GetWidth() == dw && scaled_.GetHeight() == dh && scaledFor_ == zoom_.Scale())
        PatchBitmap(scaled_, display_, shown);
    else {
        scaled_ = wxBitmap();
        scaledFor_ = 0;
    }
    lastRegion_ = UnionRect(lastRegion_, rect);
    RepaintPictureArea(rect);
    return true;
}

// Repaints the client area showing a picture rectangle, grown by a few screen pixels so that
// rounding at the edges of the scaled picture leaves nothing behind.
void ImageCanvas::RepaintPictureArea(const img::Rect& rect) {
    const double s = zoom_.Scale();
    // The area is worked out in picture pixels and then scaled; the margin and scroll offset below
    // turn it into client coordinates.
    const img::Rect area = ScaleRect(RepaintArea(rect, s, pictureW_, pictureH_), s);
    if (area.IsEmpty()) return;
    const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
    const wxRect client(area.left + marginX_ - origin.x, area.top + marginY_ - origin.y, area.Width() + 1,
                        area.Height() + 1);
    if (lastRepaint_.IsEmpty())
        lastRepaint_ = client;
    else
        lastRepaint_.Union(client);
    RefreshRect(client, false);
}

img::CDibImage* ImageCanvas::GetWorkImage() {
    if (!model_.HasPicture()) return &model_.CurrentPage();
    // At 100 % or above a screen-sized copy would save nothing, so the page itself is worked on.
    if (!reducedMode_ || zoom_.Scale() >= 1.0) return &model_.CurrentPage();
    if (!reduced_) {
        const int w = zoom_.ScaledWidth(pictureW_), h = zoom_.ScaledHeight(pictureH_);
        // The copy is made on first demand at the size shown: 4000 pixels at scale 0.25 become
        // 1000. The lower limit of 1 covers a thin picture whose scaled side rounds to 0.
        reduced_ = ReducedPreviewCopy::Make(model_, std::max(1, w), std::max(1, h),
                                            [this](const img::Rect& rect) { RedrawReducedRect(rect); });
        // Falls back to the full page; since reduced_ stays empty, the next call tries again.
        if (!reduced_) return &model_.CurrentPage();
        ShowReducedCopy();
    }
    return &reduced_->Image();
}

// Unlike GetWorkImage, this does not create a reduced copy; it reports what is on show and gives
// null without a picture.
img::CDibImage* ImageCanvas::ShownPicture() {
    if (IsReducedPreview()) return &reduced_->Image();
    return model_.HasPicture() ? &model_.CurrentPage() : nullptr;
}

IPreviewDocument* ImageCanvas::WorkDocument() {
    // Called for its side effect: it makes the reduced copy if one is due, so the document
    // returned here matches the image GetWorkImage returns.
    GetWorkImage();
    if (IsReducedPreview()) return reduced_.get();
    return &model_;
}

// The mode alone is not enough: it is switched on before the copy exists.
bool ImageCanvas::IsReducedPreview() const { return reducedMode_ && reduced_; }

bool ImageCanvas::SetReducedPreview(bool on, std::function<void()> commitOnLeave) {
    if (on) {
        // Refused at full size or larger, with the mode and the stored commit left as they were.
        if (zoom_.Scale() >= 1.0) return false;
        reducedMode_ = true;
        leaveReduced_ = std::move(commitOnLeave);
        return true;
    }
    reducedMode_ = false;
    // Switching off this way drops the stored commit without running it; LeaveReducedPreview is
    // the way out that applies it.
    leaveReduced_ = nullptr;
    if (reduced_) {
        reduced_.reset();
        reducedImage_ = wxImage();
        reducedBitmap_ = wxBitmap();
        Refresh(false);
        HistogramWindow::Changed(&model_);  // the page is shown again
    }
    return true;
}

void ImageCanvas::LeaveReducedPreview() {
    if (!IsReducedPreview()) return;
    // With the mode off and the copy still alive, GetWorkImage already returns the full page, so
    // the commit below lands there.
    reducedMode_ = false;
    // The pending adjustment goes onto the full picture while the copy still exists, so that its
    // preview there ends first.
    if (auto commit = std::move(leaveReduced_); commit && model_.EnsureFull()) commit();
    SetReducedPreview(false);
}

// The whole reduced copy as shown.
void ImageCanvas::ShowReducedCopy() {
    img::CDibImage& copy = reduced_->Image();
    reducedImage_ = img::DibToImage(copy.GetDibHandle());
    if (!reducedImage_.IsOk()) return;
    // Masked pictures are painted again over the checkerboard, as the full-size display shows
    // them.
    if (copy.HasMask()) PaintPictureRect(copy, copy.GetRect(), reducedImage_);
    reducedBitmap_ = wxBitmap(reducedImage_);
    Refresh(false);
    HistogramWindow::Changed(&model_);
}

// A rectangle of the reduced copy changed (a preview rendered or put its pixels back): only it
// is converted and repainted.
void ImageCanvas::RedrawReducedRect(const img::Rect& r) {
    // A report that comes after the mode has ended, or before the first whole copy was shown, has
    // no bitmap to update.
    if (!IsReducedPreview() || !reducedBitmap_.IsOk()) return;
    img::CDibImage& copy = reduced_->Image();
    const img::Rect rect = ClipTo(r, copy.GetWidth(), copy.GetHeight());
    if (rect.IsEmpty()) return;
    if (!PaintPictureRect(copy, rect, reducedImage_)) {
        ShowReducedCopy();  // another depth or size: the whole copy again
        return;
    }
    PatchBitmap(reducedBitmap_, reducedImage_, rect);
    const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
    // The copy is drawn at its own size, so margin and scroll offset suffice here, with no
    // scaling.
    lastRepaint_ = wxRect(rect.left + marginX_ - origin.x, rect.top + marginY_ - origin.y, rect.Width(), rect.Height());
    RefreshRect(lastRepaint_, false);
    HistogramWindow::Changed(&model_);
}

}  // namespace photo
