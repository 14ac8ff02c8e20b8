#include "photo/gui/ImageView.h"

#include "common/ByteSizeText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/frame.h>
#include <wx/mdi.h>
#include <wx/settings.h>
#include <wx/weakref.h>

#include "app/core/CommandIds.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/TempFolder.h"
#include "common/gui/SaveName.h"
#include "common/gui/ChangeMark.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"
#include "common/WorkerPool.h"
#include "imaging/ImageMasking.h"
#include "imaging/LoadDispatch.h"
#include "imaging/gui/DibDraw.h"
#include "photo/PhotoProperties.h"
#include "photo/ReducedPreview.h"
#include "photo/ScreenPicture.h"
#include "photo/DrawingRedraw.h"
#include "imaging/formats/DrawingFile.h"
#include "photo/gui/DarkroomWindow.h"
#include "photo/gui/NavigatorWindow.h"
#include "photo/gui/PhotoInfoWindow.h"
#include "photo/gui/PicturePrintout.h"
#include "photo/gui/PictureTools.h"
#include "platform/profile/Profile.h"
#include "ui/PictureFileDialog.h"
#include "common/gui/ToolkitText.h"

namespace photo {

namespace {

constexpr int kScrollStep = 16;
constexpr int kCheckerSize = 20;
// A command that lasts longer than this shows the wait message (the wait cursor shows at once).
constexpr int kWaitMessageDelayMs = 100;

wxString Text(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }

// The pool the picture views' long commands and loads run on, started at first use.
orv::CWorkerPool& PictureWorkPool() {
    static orv::CWorkerPool pool;
    static std::once_flag started;
    std::call_once(started, [] { pool.Start(2); });
    return pool;
}

// One command of a view on the pool; `finish` runs on the pool thread after the work (or in
// place of it when the pool discards the job) and says whether the work succeeded.
class CanvasJob final : public orv::CWorkerJob {
public:
    CanvasJob(std::function<bool()> work, std::function<void(bool)> finish)
        : work_(std::move(work)), finish_(std::move(finish)) {}
    void Run(int) override { finish_(work_()); }
    void Discard() override { finish_(false); }

private:
    std::function<bool()> work_;
    std::function<void(bool)> finish_;
};

// The live picture views, the one focused last at the back.
std::vector<ImageCanvas*>& LiveCanvases() {
    static std::vector<ImageCanvas*> canvases;
    return canvases;
}

void MoveToBack(ImageCanvas* canvas) {
    auto& all = LiveCanvases();
    all.erase(std::remove(all.begin(), all.end(), canvas), all.end());
    all.push_back(canvas);
}

// The picture's surround as the user chose it ("image background"): 0 the theme's window colour,
// 1 black, 2 white. Read at each paint, so open windows follow a change at their next repaint.
wxColour PictureBackground() {
    switch (plat::AppProfile().GetInt("Default", "image background", 2)) {
    case 0: return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    case 1: return *wxBLACK;
    default: return *wxWHITE;
    }
}

}  // namespace

ImageCanvas* ImageCanvas::Active() {
    auto& all = LiveCanvases();
    auto* frame = dynamic_cast<wxMDIParentFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    if (!frame) return all.empty() ? nullptr : all.back();
    const wxWindow* active = frame->GetActiveChild();
    if (!active) return nullptr;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        for (const wxWindow* w = *it; w; w = w->GetParent())
            if (w == active) return *it;
    return nullptr;
}

ImageCanvas::ImageCanvas(wxWindow* parent, std::shared_ptr<ImageDocumentModel> model, bool fit)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL | wxWANTS_CHARS),
      keep_(std::move(model)),
      model_(*keep_),
      waitTimer_(this) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(PictureBackground());
    SetScrollRate(kScrollStep, kScrollStep);
    zoom_.SetFitMode(fit);
    // The tab marks a change as the text windows' tabs do.
    orv::gui::FollowChangeMark(this, [this] { return model_.IsModified(); });
    model_.SetChangeListener([this](PictureChange change) {
        // The full picture of a reduced open changes nothing visible: the view takes it when a
        // scale needs it.
        if (change == PictureChange::FullPicture) return;
        changed_ = true;
        if (wxIsMainThread() && !busy_)
            CallAfter([this, change] {
                if (busy_ || !changed_.exchange(false)) return;
                LeaveReducedPreview();
                RebuildDisplay();
                UpdateLayout();
                Refresh();
                HistogramWindow::Changed(&model_);
                NavigatorWindow::Changed(this, change == PictureChange::Page);
            });
    });
    // Region changes (red-eye, a correction of the selection) rebuild only their rectangle of
    // the display copy. They may come from the pool's thread: the rectangle waits for the UI.
    model_.SetRegionListener([this](const img::Rect& rect) {
        {
            std::lock_guard<std::mutex> lock(regionMutex_);
            dirty_.AddRect(rect);
        }
        if (wxIsMainThread() && !busy_) CallAfter([this] { ApplyPendingRegion(); });
    });
    // Called on the decoding thread; CallAfter queues safely from there.
    model_.SetFullReadyListener([this] { CallAfter([this] { OnFullPictureReady(); }); });
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            if (!busy_ || showWait_) return;
            showWait_ = true;
            Refresh(false);
        },
        waitTimer_.GetId());
    Bind(wxEVT_PAINT, &ImageCanvas::OnPaint, this);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (opening_ && e.GetKeyCode() == WXK_ESCAPE && stopOpening_) {
            const std::function<void()> stop = stopOpening_;
            stop();
            return;
        }
        e.Skip();
    });
    Bind(wxEVT_SIZE, &ImageCanvas::OnSize, this);
    Bind(wxEVT_MOUSEWHEEL, &ImageCanvas::OnWheel, this);
    Bind(wxEVT_CONTEXT_MENU, &ImageCanvas::OnContextMenu, this);
    Bind(wxEVT_MENU, &ImageCanvas::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &ImageCanvas::OnUpdateUi, this);
    BindTools();
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        PhotoInfoWindow::SetActiveDocument(&model_);
        MoveToBack(this);
        e.Skip();
    });
    PhotoInfoWindow::SetActiveDocument(&model_);
    MoveToBack(this);
    closeSource_ = parent;
    if (closeSource_) closeSource_->Bind(wxEVT_CLOSE_WINDOW, &ImageCanvas::OnFrameClose, this);
    // The main menu's picture items (and the picture bar's buttons) take their enabled and
    // checked states from the picture view of the active window.
    if (wxWindow* top = wxGetTopLevelParent(this); top && top != this) {
        menuOwner_ = top;
        menuOwner_->Bind(wxEVT_UPDATE_UI, &ImageCanvas::OnFrameUpdateUi, this);
    }

    wxAcceleratorEntry keys[] = {
        {wxACCEL_CTRL, 'Z', kCmdUndo},
        {wxACCEL_CTRL, 'Y', kCmdRedo},
        {wxACCEL_CTRL, 'S', kCmdSave},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'S', kCmdSaveAs},
        // "+" is Shift+= on many layouts: the key event then carries '=' (or '+') with Shift,
        // which an entry without Shift does not match.
        {wxACCEL_NORMAL, '+', kCmdZoomIn},
        {wxACCEL_SHIFT, '+', kCmdZoomIn},
        {wxACCEL_SHIFT, '=', kCmdZoomIn},
        {wxACCEL_NORMAL, WXK_NUMPAD_ADD, kCmdZoomIn},
        {wxACCEL_NORMAL, '=', kCmdZoomIn},
        {wxACCEL_NORMAL, '-', kCmdZoomOut},
        {wxACCEL_NORMAL, WXK_NUMPAD_SUBTRACT, kCmdZoomOut},
        {wxACCEL_NORMAL, '0', kCmdZoomFit},
        {wxACCEL_NORMAL, '1', kCmdZoom100},
        {wxACCEL_NORMAL, WXK_F5, kCmdReload},
        {wxACCEL_CTRL, 'R', kCmdRotateRight},
        {wxACCEL_CTRL, 'L', kCmdRotateLeft},
        {wxACCEL_NORMAL, 'H', kCmdFlipHorizontal},
        {wxACCEL_NORMAL, 'V', kCmdFlipVertical},
        {wxACCEL_NORMAL, WXK_PAGEDOWN, kCmdNextPage},
        {wxACCEL_NORMAL, WXK_PAGEUP, kCmdPreviousPage},
        {wxACCEL_NORMAL, 'I', kCmdPhotoInfo},
        {wxACCEL_CTRL, 'C', kCmdCopy},
        {wxACCEL_CTRL, 'A', kCmdSelectAll},
        {wxACCEL_ALT, 'O', kCmdOpenWithDefault},
        {wxACCEL_CTRL | wxACCEL_SHIFT, '1', kCmdAutoLevels},
        {wxACCEL_CTRL | wxACCEL_SHIFT, '2', kCmdAutoContrast},
        {wxACCEL_CTRL | wxACCEL_SHIFT, '3', kCmdReduceNoise},
        {wxACCEL_CTRL | wxACCEL_SHIFT, '4', kCmdSmartSharpen},
    };
    SetAcceleratorTable(wxAcceleratorTable(int(std::size(keys)), keys));
    RebuildDisplay();
    changed_ = false;
}

ImageCanvas::~ImageCanvas() {
    // The tool windows stop working on this view before its previews and pixels go.
    DarkroomWindow::Forget(this);
    NavigatorWindow::Forget(this);
    auto& all = LiveCanvases();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // Previews still open on the reduced copy end with it (nothing is kept).
    reducedMode_ = false;
    reduced_.reset();
    // A crop tool working in this view ends with it.
    ActiveToolHolder& tools = PictureToolHolder();
    if (tools.Active() && tools.Active()->type == kToolCrop && tools.Active()->display == this) tools.FreeActiveTool();
    HistogramWindow::Forget(&model_);
    model_.SetRegionListener(nullptr);
    model_.SetFullReadyListener(nullptr);
    waitTimer_.Stop();
    WaitForWork();
    model_.SetChangeListener(nullptr);
    if (closeSource_) closeSource_->Unbind(wxEVT_CLOSE_WINDOW, &ImageCanvas::OnFrameClose, this);
    if (menuOwner_) menuOwner_->Unbind(wxEVT_UPDATE_UI, &ImageCanvas::OnFrameUpdateUi, this);
    PhotoInfoWindow::ForgetDocument(&model_);
}

void ImageCanvas::RebuildDisplay() {
    ++fullRebuilds_;
    lastRegion_ = {};
    {
        std::lock_guard<std::mutex> lock(regionMutex_);
        dirty_.DeleteAll();
    }
    img::CDibImage& page = model_.CurrentPage();
    const bool picture = !page.GetDibHandle().IsNull();
    pictureW_ = picture ? model_.PictureWidth() : 0;
    pictureH_ = picture ? model_.PictureHeight() : 0;
    scaled_ = wxBitmap();
    scaledFor_ = 0;
    redrawnImage_ = wxImage(), redrawn_ = wxBitmap(), redrawnFrom_ = nullptr;
    // Below 100 % only the pixels the screen shows are made, straight from the picture; at
    // larger scales (and for pictures the reduction does not take) the whole page is converted.
    if (zoom_.FitMode()) {
        const wxSize client = GetClientSize();
        zoom_.FitToWindow(pictureW_, pictureH_, client.x, client.y);
    }
    const int needW = std::max(1, zoom_.ScaledWidth(pictureW_)), needH = std::max(1, zoom_.ScaledHeight(pictureH_));
    ScreenPixels reduced;
    displayAveraged_ = picture && needW < page.GetWidth() && needH < std::abs(page.GetHeight()) &&
                       ReduceToScreen(page, needW, needH, reduced);
    if (displayAveraged_)
        display_ = wxImage(reduced.width, reduced.height, reduced.rgb.release());  // takes the block over
    else
        display_ = img::DibToImage(page.GetDibHandle());
    displayReduced_ = display_.IsOk() && (display_.GetWidth() < pictureW_ || display_.GetHeight() < pictureH_);
    if (!display_.IsOk() || !page.HasMask() || displayReduced_) return;
    // A masked picture shows over a checkerboard tiled from the picture's origin: a tile row of
    // two squares, their order swapping every kCheckerSize rows.
    const int w = display_.GetWidth(), h = display_.GetHeight();
    unsigned char* rgb = display_.GetData();
    std::vector<uint8_t> tile(size_t(6 * kCheckerSize));
    for (int y = 0; y < h; ++y) {
        const int odd = (y / kCheckerSize) & 1;
        for (int i = 0; i < 2 * kCheckerSize; ++i)
            std::fill_n(tile.data() + 3 * i, 3, uint8_t(((i / kCheckerSize) ^ odd) & 1 ? 0xC0 : 0xFF));
        img::BlendOverTileRow(rgb + size_t(y) * w * 3, page.GetMaskPtr(0, y), tile.data(), 2 * kCheckerSize, 0, w);
    }
}

void ImageCanvas::UpdateLayout() {
    const wxSize client = GetClientSize();
    const int w = pictureW_, h = pictureH_;
    if (zoom_.FitMode()) {
        zoom_.FitToWindow(w, h, client.x, client.y);
    }
    UseFullPictureWhenNeeded();
    const int sw = zoom_.ScaledWidth(w), sh = zoom_.ScaledHeight(h);
    SetVirtualSize(sw, sh);
    const wxSize c2 = GetClientSize();  // scroll bars may have come or gone
    marginX_ = ZoomState::Margin(c2.x, sw);
    marginY_ = ZoomState::Margin(c2.y, sh);
    ShowStatus();
    NavigatorWindow::ViewMoved(this);
}

void ImageCanvas::ShowStatus() {
    zoomText_ = ZoomStatusText(zoom_.Scale(), model_.PageIndex(), model_.PageCount());
    sizeText_.clear();
    if (display_.IsOk()) sizeText_ = SizeStatusText(pictureW_, pictureH_);
    char sizeBuf[128];
    std::snprintf(sizeBuf, sizeof sizeBuf, LoadResourceText(kTextFileSize).c_str(),
                  orv::FormatByteSize(model_.FileSize()).c_str());
    if (!sizeText_.empty()) sizeText_ += "   ";
    sizeText_ += sizeBuf;
    // The child frames have no status bar of their own: the texts go to the main frame's.
    auto* frame = wxDynamicCast(wxGetTopLevelParent(this), wxFrame);
    if (!frame || !frame->GetStatusBar()) return;
    const int panes = frame->GetStatusBar()->GetFieldsCount();
    frame->SetStatusText(orv::gui::ToolkitText(zoomText_), 0);
    if (panes > 1) frame->SetStatusText(orv::gui::ToolkitText(sizeText_), 1);
}

void ImageCanvas::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxColour background = PictureBackground();
    if (background != GetBackgroundColour()) SetBackgroundColour(background);
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    // The first paint of a view ends a crop tool still working elsewhere.
    ActiveToolHolder& tools = PictureToolHolder();
    if (!paintedOnce_) {
        paintedOnce_ = true;
        if (tools.Active() && tools.Active()->type == kToolCrop && tools.Active()->display != this)
            tools.FreeActiveTool();
    }
    DrawPicture(dc);
    tools.ControlActiveTool(kToolPause, this);
    tools.ControlActiveTool(kToolResume, this);
    DrawToolOutline(dc);
    if (showWait_) DrawWaitMessage(dc);
    if (opening_) DrawOpeningMessage(dc);
    // A paint follows every scroll, size and zoom: the navigator's frame follows it.
    NavigatorWindow::ViewMoved(this);
}

// "Working..." in a box in the middle of the view.
void ImageCanvas::DrawWaitMessage(wxDC& dc) {
    const wxString text = Text(kTextWorking);
    const wxSize extent = dc.GetTextExtent(text);
    const wxSize client = GetClientSize();
    const wxRect box((client.x - extent.x) / 2 - 16, (client.y - extent.y) / 2 - 12, extent.x + 32, extent.y + 24);
    dc.SetPen(wxPen(wxColour(96, 96, 96)));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(box);
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(text, box.x + 16, box.y + 12);
}

void ImageCanvas::ShowOpening(bool opening, std::function<void()> stop) {
    opening_ = opening;
    stopOpening_ = std::move(stop);
    // The keys come here while the picture is read (the window that opened is made active after
    // its view is made: the focus is given once it is there).
    if (opening)
        CallAfter([this] {
            if (opening_) SetFocus();
        });
    Refresh(false);
}

// "Opening..." and how to stop it, in a box in the middle of the view.
void ImageCanvas::DrawOpeningMessage(wxDC& dc) {
    const wxString first = Text(kTextOpening), second = Text(kTextEscStops);
    const wxSize a = dc.GetTextExtent(first), b = dc.GetTextExtent(second);
    const wxSize client = GetClientSize();
    const int width = std::max(a.x, b.x), height = a.y + 6 + b.y;
    const wxRect box((client.x - width) / 2 - 16, (client.y - height) / 2 - 12, width + 32, height + 24);
    dc.SetPen(wxPen(wxColour(96, 96, 96)));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(box);
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(first, box.x + 16, box.y + 12);
    dc.DrawText(second, box.x + 16, box.y + 12 + a.y + 6);
}

void ImageCanvas::DrawPicture(wxDC& dc) {
    showsRedrawn_ = false;
    const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));  // scroll offset in pixels
    if (IsReducedPreview() && reducedBitmap_.IsOk()) {
        // The reduced copy is the picture at its size on the screen.
        dc.DrawBitmap(reducedBitmap_, marginX_ - origin.x, marginY_ - origin.y, false);
        return;
    }
    if (!display_.IsOk()) return;
    const wxSize client = GetClientSize();
    const double s = zoom_.Scale();
    const int dw = display_.GetWidth(), dh = display_.GetHeight();
    const int sw = zoom_.ScaledWidth(pictureW_), sh = zoom_.ScaledHeight(pictureH_);
    if (sw < 1 || sh < 1) return;
    const int left = marginX_ - origin.x, top = marginY_ - origin.y;
    if (sw <= dw && sh <= dh) {
        // Not enlarged: the whole reduced picture is kept once per scale.
        if (!scaled_.IsOk() || scaledFor_ != s) {
            wxImage reduced = (sw == dw && sh == dh) ? display_ : display_.Scale(sw, sh, wxIMAGE_QUALITY_BOX_AVERAGE);
            scaled_ = wxBitmap(reduced);
            scaledFor_ = s;
        }
        dc.DrawBitmap(scaled_, left, top, false);
        // The reduced picture is on the screen: the full one may come now, in the background.
        if (displayReduced_ && model_.IsReduced())
            CallAfter([this] {
                if (!busy_) model_.RequestFull();
            });
        return;
    }
    // Enlarged: only the visible part of the pixels is scaled. fx and fy are screen pixels per
    // pixel of display_ (the zoom itself, or more while the reduced picture stands in).
    const double fx = double(sw) / dw, fy = double(sh) / dh;
    const int vx0 = std::max(0, origin.x - marginX_), vy0 = std::max(0, origin.y - marginY_);
    const int vx1 = std::min(sw, vx0 + client.x), vy1 = std::min(sh, vy0 + client.y);
    if (vx1 <= vx0 || vy1 <= vy0) return;
    if (DrawRedrawnDrawing(dc, wxRect(vx0, vy0, vx1 - vx0, vy1 - vy0), wxSize(sw, sh), wxPoint(left, top))) return;
    const int px0 = int(std::floor(vx0 / fx)), py0 = int(std::floor(vy0 / fy));
    const int px1 = std::min(dw, int(std::ceil(vx1 / fx)));
    const int py1 = std::min(dh, int(std::ceil(vy1 / fy)));
    if (px1 <= px0 || py1 <= py0) return;
    wxImage part = display_.GetSubImage(wxRect(px0, py0, px1 - px0, py1 - py0));
    const int tw = int(std::lround((px1 - px0) * fx)), th = int(std::lround((py1 - py0) * fy));
    part.Rescale(std::max(1, tw), std::max(1, th), wxIMAGE_QUALITY_NORMAL);
    dc.DrawBitmap(wxBitmap(part), left + int(std::lround(px0 * fx)), top + int(std::lround(py0 * fy)), false);
}

// A picture opened from a drawing, enlarged and unchanged since: the part the window shows is
// drawn again from the drawing at the scale shown (only that part, so the pixels stay those of
// the window whatever the zoom) and kept until the part, the scale or the drawing changes.
bool ImageCanvas::DrawRedrawnDrawing(wxDC& dc, const wxRect& part, wxSize whole, wxPoint corner) {
    const std::shared_ptr<const img::DrawingFile> drawing = model_.Drawing();
    if (!drawing) {
        if (redrawnFrom_) redrawnImage_ = wxImage(), redrawn_ = wxBitmap(), redrawnFrom_ = nullptr;
        return false;
    }
    if (!redrawn_.IsOk() || redrawnFrom_ != drawing.get() || redrawnPart_ != part || redrawnWhole_ != whole) {
        ScreenPixels pixels;
        if (!DrawDrawingPart(*drawing, whole.x, whole.y, part.x, part.y, part.width, part.height, pixels)) return false;
        redrawnImage_ = wxImage(pixels.width, pixels.height, pixels.rgb.release());  // takes the block over
        redrawn_ = wxBitmap(redrawnImage_);
        redrawnFrom_ = drawing.get(), redrawnPart_ = part, redrawnWhole_ = whole;
    }
    dc.DrawBitmap(redrawn_, corner.x + part.x, corner.y + part.y, false);
    showsRedrawn_ = true;
    return true;
}

bool ImageCanvas::ClientPixel(int x, int y, unsigned char rgb[3]) const {
    const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
    if (showsRedrawn_ && redrawnImage_.IsOk()) {
        const int rx = x + origin.x - marginX_ - redrawnPart_.x, ry = y + origin.y - marginY_ - redrawnPart_.y;
        if (rx >= 0 && ry >= 0 && rx < redrawnImage_.GetWidth() && ry < redrawnImage_.GetHeight()) {
            rgb[0] = redrawnImage_.GetRed(rx, ry);
            rgb[1] = redrawnImage_.GetGreen(rx, ry);
            rgb[2] = redrawnImage_.GetBlue(rx, ry);
            return true;
        }
    }
    if (IsReducedPreview() && reducedImage_.IsOk()) {
        const int rx = x + origin.x - marginX_, ry = y + origin.y - marginY_;
        if (rx < 0 || ry < 0 || rx >= reducedImage_.GetWidth() || ry >= reducedImage_.GetHeight()) return false;
        rgb[0] = reducedImage_.GetRed(rx, ry);
        rgb[1] = reducedImage_.GetGreen(rx, ry);
        rgb[2] = reducedImage_.GetBlue(rx, ry);
        return true;
    }
    if (!display_.IsOk() || pictureW_ < 1 || pictureH_ < 1) return false;
    const double px = (x + origin.x - marginX_) / zoom_.Scale();
    const double py = (y + origin.y - marginY_) / zoom_.Scale();
    if (px < 0 || py < 0 || px >= pictureW_ || py >= pictureH_) return false;
    const int dx = std::min(display_.GetWidth() - 1, int(px * display_.GetWidth() / pictureW_));
    const int dy = std::min(display_.GetHeight() - 1, int(py * display_.GetHeight() / pictureH_));
    rgb[0] = display_.GetRed(dx, dy);
    rgb[1] = display_.GetGreen(dx, dy);
    rgb[2] = display_.GetBlue(dx, dy);
    return true;
}

// Fewer pixels than the scale needs: made again from the page when it holds enough, else from
// the full picture, taken from the document when it has arrived and waited for otherwise.
void ImageCanvas::UseFullPictureWhenNeeded() {
    if (!displayReduced_ || busy_ || !display_.IsOk()) return;
    const int needW = zoom_.ScaledWidth(pictureW_), needH = zoom_.ScaledHeight(pictureH_);
    if (needW <= display_.GetWidth() && needH <= display_.GetHeight()) return;
    const img::CDibImage& page = model_.CurrentPage();
    if (model_.IsReduced() && (needW > page.GetWidth() || needH > std::abs(page.GetHeight()))) {
        model_.RequestFull();
        model_.TakeFullIfReady();
        if (model_.IsReduced()) {
            // Still to come (the wait cursor shows until it arrives) or failed: meanwhile the
            // reduced picture shows enlarged.
            if (model_.FullPending() && !waitingForFull_) {
                waitingForFull_ = true;
                SetCursor(wxCursor(wxCURSOR_WAIT));
            }
            return;
        }
    }
    if (waitingForFull_) {
        waitingForFull_ = false;
        SetCursor(wxNullCursor);
    }
    RebuildDisplay();
}

void ImageCanvas::OnFullPictureReady() {
    if (busy_) return;  // the running command takes the picture itself; Finish looks again
    model_.TakeFullIfReady();
    if (!waitingForFull_) return;
    waitingForFull_ = false;
    SetCursor(wxNullCursor);
    UpdateLayout();
    Refresh(false);
}

void ImageCanvas::OnSize(wxSizeEvent& e) {
    e.Skip();
    const wxSize c = GetClientSize();
    if (c.x > 0 && c.y > 0) {
        LeaveReducedPreview();
        UpdateLayout();
        Refresh(false);
    }
}

void ImageCanvas::OnWheel(wxMouseEvent& e) {
    if (tool_ == kToolZoom) {
        WheelTool(e.GetWheelRotation() / 120, e.GetPosition());
        return;
    }
    if (!e.ControlDown()) {
        e.Skip();  // plain wheel: the window scrolls by lines
        return;
    }
    const int notches = e.GetWheelRotation() / std::max(1, e.GetWheelDelta());
    if (notches == 0) return;
    ZoomAround([&] { zoom_.WheelZoom(notches); }, e.GetPosition());
}

void ImageCanvas::ZoomTo(double scale) {
    ZoomAround([this, scale] { zoom_.SetScale(scale); }, wxPoint(GetClientSize().x / 2, GetClientSize().y / 2));
}

void ImageCanvas::ZoomAround(const std::function<void()>& step, wxPoint anchor) {
    // A zoom change is work on the picture: an open tuning is kept first.
    model_.BeforeWork();
    LeaveReducedPreview();
    const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
    const double before = zoom_.Scale();
    const double picX = (anchor.x + origin.x - marginX_) / before;
    const double picY = (anchor.y + origin.y - marginY_) / before;
    step();
    zoom_.SetFitMode(false);
    UpdateLayout();
    const double s = zoom_.Scale();
    const int x = std::max(0, int(picX * s) - anchor.x);
    const int y = std::max(0, int(picY * s) - anchor.y);
    Scroll(x / kScrollStep, y / kScrollStep);
    Refresh(false);
}

bool ImageCanvas::IsEnabled(int id) const {
    if (busy_) return false;
    const bool picture = model_.HasPicture();
    switch (id) {
    case kCmdNavigator:
    case kCmdDarkroom: return true;
    case kCmdCopy:
    case kCmdSelectAll:
    case kCmdCropTool:
    case kCmdHistogram:
    case kCmdColorCast:
    case kCmdRedEye:
    case kCmdSmartSharpen:
    case kCmdBlur:
    case kCmdReduceNoise:
    case kCmdBlackAndWhite:
    case kCmdNegative:
    case kCmdAutoContrast:
    case kCmdAutoLevels:
    case kCmdOldPhoto: return picture;
    case kCmdOpenWithDefault: return !model_.Path().empty();
    case kCmdProperties:
    case kCmdPrint:
    case kCmdPrintDirect:
    case kCmdPrintPreview: return picture;
    case kCmdUndo: return model_.History().CanUndo();
    case kCmdRedo: return model_.History().CanRedo();
    // A live preview still to be kept is a change to save.
    case kCmdSave: return picture && (model_.IsModified() || model_.OpenPreviews() > 0 || IsReducedPreview());
    case kCmdSaveAs: return picture;
    case kCmdFlipVertical:
    case kCmdFlipHorizontal: return picture && const_cast<ImageDocumentModel&>(model_).Image().IsStandardFormat();
    case kCmdRotateRight:
    case kCmdRotateLeft: return picture;
    case kCmdReload: return !model_.Path().empty();
    case kCmdNextPage: return model_.HasNextPage();
    case kCmdPreviousPage: return model_.HasPreviousPage();
    case kCmdSendMail:
    case kCmdPublish:
    case kCmdUpdateZip: return picture && fileCommands_.enabled && fileCommands_.enabled(id);
    default: return true;
    }
}

void ImageCanvas::ReportError(unsigned textId) {
    wxMessageBox(Text(textId), wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(), wxOK | wxICON_ERROR, this);
}

void ImageCanvas::WaitForWork() {
    std::unique_lock<std::mutex> lock(workMutex_);
    workDone_.wait(lock, [this] { return !working_; });
}

void ImageCanvas::RunLong(std::function<bool()> work, std::function<void(bool)> done) {
    model_.BeforeWork();
    // A pending adjustment on the reduced copy is kept on the full picture before the command.
    LeaveReducedPreview();
    busy_ = true;
    waitingForFull_ = false;
    SetCursor(wxCursor(wxCURSOR_WAIT));
    waitTimer_.StartOnce(kWaitMessageDelayMs);
    WaitForWork();
    {
        std::lock_guard<std::mutex> lock(workMutex_);
        working_ = true;
    }
    // The result goes to the UI thread; the view waits for a running job before it goes.
    auto finish = [this, done = std::move(done)](bool ok) mutable {
        CallAfter([this, ok, done = std::move(done)] {
            Finish();
            if (done) done(ok);
        });
        std::lock_guard<std::mutex> lock(workMutex_);
        working_ = false;
        workDone_.notify_all();
    };
    PictureWorkPool().PostJob(std::make_unique<CanvasJob>(std::move(work), std::move(finish)));
}

void ImageCanvas::Finish() {
    WaitForWork();
    waitTimer_.Stop();
    showWait_ = false;
    SetCursor(wxNullCursor);
    busy_ = false;
    // A full picture that arrived while the command ran (one that did not need it).
    model_.TakeFullIfReady();
    const bool changed = changed_.exchange(false);
    if (changed)
        RebuildDisplay();
    else
        ApplyPendingRegion();
    if (changed || !lastRegion_.IsEmpty()) {
        HistogramWindow::Changed(&model_);
        NavigatorWindow::Changed(this, false);
    }
    UpdateToolCursor(0);
    UpdateLayout();
    Refresh(false);
}

bool ImageCanvas::RunCommand(int id) {
    // Every command but the tool windows' toggles reads, changes or shows the picture anew: an
    // open tuning of the Darkroom is kept first (it may make Save possible).
    if (!busy_ && id != kCmdDarkroom && id != kCmdNavigator && id != kCmdPhotoInfo) model_.BeforeWork();
    if (!IsEnabled(id)) return false;
    if (RunToolCommand(id)) return true;
    auto after = [this](unsigned failText) {
        return [this, failText](bool ok) {
            if (!ok) ReportError(failText);
        };
    };
    switch (id) {
    case kCmdUndo: RunLong([this] { return model_.UndoLast(); }, nullptr); return true;
    case kCmdRedo: RunLong([this] { return model_.RedoLast(); }, nullptr); return true;
    case kCmdFlipVertical: RunLong([this] { return model_.FlipVertical(); }, after(kTextFlipFailed)); return true;
    case kCmdFlipHorizontal: RunLong([this] { return model_.FlipHorizontal(); }, after(kTextMirrorFailed)); return true;
    case kCmdRotateRight: RunLong([this] { return model_.RotateRight(); }, after(kTextRotateFailed)); return true;
    case kCmdRotateLeft: RunLong([this] { return model_.RotateLeft(); }, after(kTextRotateFailed)); return true;
    case kCmdReload:
        // A file that cannot be read leaves the picture as it was; the user is told why.
        RunLong([this] { return model_.Reload(); },
                [this](bool ok) {
                    if (!ok)
                        orv::GetNotifier().Show(orv::NoticeKind::Error, img::LoadFailureText(model_.LastLoadResult()),
                                                model_.Path().filename().string());
                    else if (model_.LastLoadResult() != img::DecodeResult::Ok)
                        orv::GetNotifier().Show(orv::NoticeKind::Warning, img::PartialLoadText(model_.LastLoadResult()),
                                                model_.Path().filename().string());
                });
        return true;
    case kCmdSave: {
        auto outcome = std::make_shared<SaveOutcome>(SaveOutcome::Failed);
        RunLong(
            [this, outcome] {
                *outcome = model_.Save();
                return *outcome == SaveOutcome::Saved;
            },
            [this, outcome](bool) {
                if (*outcome == SaveOutcome::Failed) ReportSaveFailure();
                if (*outcome == SaveOutcome::NeedsSaveAs) {
                    SayOwnFormatCannotBeWritten();
                    SaveAsWithDialog();
                }
            });
        return true;
    }
    case kCmdSaveAs: SaveAsWithDialog(); return true;
    case kCmdNextPage: model_.NextPage(); return true;
    case kCmdPreviousPage: model_.PreviousPage(); return true;
    case kCmdZoomIn:
    case kCmdZoomInStep:
        ZoomAround([this] { zoom_.ZoomInStep(); }, wxPoint(GetClientSize().x / 2, GetClientSize().y / 2));
        return true;
    case kCmdZoomOut:
    case kCmdZoomOutStep:
        ZoomAround([this] { zoom_.ZoomOutStep(); }, wxPoint(GetClientSize().x / 2, GetClientSize().y / 2));
        return true;
    case kCmdZoom100:
        ZoomAround([this] { zoom_.SetScale(1.0); }, wxPoint(GetClientSize().x / 2, GetClientSize().y / 2));
        return true;
    case kCmdZoomFit:
        LeaveReducedPreview();
        zoom_.SetFitMode(true);
        UpdateLayout();
        Scroll(0, 0);
        Refresh(false);
        return true;
    case kCmdPhotoInfo: PhotoInfoWindow::Toggle(&model_); return true;
    case kCmdSendMail:
    case kCmdPublish:
    case kCmdUpdateZip: {
        // The file on disk is what goes: the changes shown are saved first, or left out. A
        // picture saved under a new name (a format we cannot write) goes as that file.
        std::filesystem::path file;
        if (SaveModified(&file) && fileCommands_.run) fileCommands_.run(id, file);
        return true;
    }
    case kCmdPrint:
    case kCmdPrintDirect:
    case kCmdPrintPreview:
        if (busy_ || !model_.HasPicture()) return true;
        PrintPicture(*this, keep_, id == kCmdPrintPreview);
        return true;
    case kCmdProperties:
        ShowPhotoProperties(model_.Path(), model_.FileType(), model_.PictureWidth(), model_.PictureHeight());
        return true;
    default: return false;
    }
}

bool ImageCanvas::ChooseSaveTarget(std::filesystem::path& chosen, int& filterIndex) {
    plat::Profile& profile = plat::AppProfile();
    wxString filters = orv::gui::ToolkitText(SaveFilterList());
    std::filesystem::path name = model_.Path().filename();
    int filter = SaveFilterIndexForType(model_.Path(), model_.FileType());
    if (!model_.CanWriteOwnFormat()) {
        name.replace_extension(".jpg");
        filter = 3;  // JPG
    }
    // The save dialog with the user data folder among its places and a preview of the selection.
    orv::ui::BXFileDialog dialog(false, true, orv::ui::FifthPlace::UserData, wxString(), wxString(),
                                 wxFD_OVERWRITE_PROMPT, wxString(), true, filters, this, Text(kTextSaveAsTitle));
    dialog.SetFilterIndex(filter);
    orv::gui::FileChooser chooser(dialog, SaveDialogFolder(profile.GetString("save", "original folder"), model_.Path()),
                                  name);
    const std::optional<std::filesystem::path> answer = chooser.Choose();
    if (!answer) return false;
    chosen = *answer;
    filterIndex = dialog.GetFilterIndex() + 1;
    // The dialog asked about the name typed; a name the filter's extension was added to may
    // hold another file, which is never replaced without asking.
    return orv::MayReplaceExtendedName(this, chosen, ChooseSaveCopyTarget(chosen, filterIndex).path);
}

void ImageCanvas::SayOwnFormatCannotBeWritten() {
    wxString text = Text(kTextNoWriter);
    text.Replace("%1", orv::gui::ShownFileName(model_.Path()));
    orv::GetNotifier().Show(orv::NoticeKind::Information, orv::gui::TextFromToolkit(text),
                            wxTheApp ? orv::gui::TextFromToolkit(wxTheApp->GetAppDisplayName()) : std::string());
}

std::function<void(bool)> ImageCanvas::MarkSavedWhenKept() {
    return [view = wxWeakRef<ImageCanvas>(this), state = model_.History().State()](bool kept) {
        if (kept && view) view->model_.History().MarkSavedIfAt(state);
    };
}

bool ImageCanvas::SaveAsWithDialog() {
    if (busy_ || !model_.HasPicture()) return false;
    plat::Profile& profile = plat::AppProfile();
    std::filesystem::path chosen;
    int index = 0;
    if (!ChooseSaveTarget(chosen, index)) return false;
    auto written = std::make_shared<std::filesystem::path>();
    RunLong(
        [this, chosen, index, written, &profile] {
            *written = model_.SaveCopyAs(chosen, index, &profile);
            return !written->empty();
        },
        [this, written](bool ok) {
            if (!ok)
                ReportSaveFailure();
            else
                SayIfRemovedAtExit(*written);
        });
    return true;
}

void ImageCanvas::SayIfRemovedAtExit(const std::filesystem::path& file) {
    if (!orv::IsRemovedAtExit(file.parent_path())) return;
    orv::GetNotifier().Show(orv::NoticeKind::Warning, orv::RemovedAtExitText(file),
                            wxTheApp ? orv::gui::TextFromToolkit(wxTheApp->GetAppDisplayName()) : std::string());
}

void ImageCanvas::ReportSaveFailure() {
    orv::GetNotifier().Show(orv::NoticeKind::Error, model_.SaveFailureText(),
                            wxTheApp ? orv::gui::TextFromToolkit(wxTheApp->GetAppDisplayName()) : std::string());
}

bool ImageCanvas::SaveModified(std::filesystem::path* written) {
    model_.BeforeWork();
    if (written) *written = model_.Path();
    if (!model_.IsModified()) return true;
    wxString prompt = Text(kTextSaveChanges);
    prompt.Replace("%1", orv::gui::ShownPath(model_.Path()));
    const int answer =
        question_ ? question_(prompt)
                  : wxMessageBox(prompt, wxTheApp->GetAppDisplayName(), wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
    if (answer == wxCANCEL) return false;
    if (answer == wxNO) return true;
    return SaveNow(written);
}

bool ImageCanvas::SaveNow(std::filesystem::path* written) {
    model_.BeforeWork();
    // Closing waits for the file: written here on the UI thread.
    const SaveOutcome outcome = model_.Save();
    if (outcome == SaveOutcome::Saved) {
        if (written) *written = model_.Path();
        return true;
    }
    if (outcome == SaveOutcome::Failed) {
        ReportSaveFailure();
        return false;
    }
    SayOwnFormatCannotBeWritten();
    plat::Profile& profile = plat::AppProfile();
    std::filesystem::path chosen;
    int index = 0;
    if (!ChooseSaveTarget(chosen, index)) return false;
    const std::filesystem::path copy = model_.SaveCopyAs(chosen, index, &profile);
    if (copy.empty()) {
        ReportSaveFailure();
        return false;
    }
    // A copy sent on (Update ZIP, mail) has done its job; one only kept is said to go at exit.
    if (written)
        *written = copy;
    else
        SayIfRemovedAtExit(copy);
    return true;
}

void ImageCanvas::OnFrameClose(wxCloseEvent& e) {
    if (e.CanVeto() && (busy_ || !SaveModified())) {
        e.Veto();
        return;
    }
    e.Skip();
}

void ImageCanvas::OnMenu(wxCommandEvent& e) {
    if (!RunCommand(orv::app::ProgramCommandIds().CommandOf(e.GetId()))) e.Skip();
}

namespace {
// The Zoom submenu of the context menu: the magnifications, the reductions, Large Size.
const std::pair<int, const char*> kZoomPresetItems[] = {
    {kCmdZoomFactorBase + 2, "&200%"}, {kCmdZoomFactorBase + 3, "&300%"},   {kCmdZoomFactorBase + 4, "&400%"},
    {kCmdZoomFactorBase + 8, "&800%"}, {kCmdZoomFactorBase + 16, "1&600%"}, {kCmdZoomDivisorBase + 2, "&50%"},
    {kCmdZoomDivisorBase + 4, "25&%"}, {kCmdZoomDivisorBase + 8, "12&.5%"}, {kCmdLargeSize, "Lar&ge Size"},
};
}  // namespace

void ImageCanvas::OnContextMenu(wxContextMenuEvent& e) {
    std::unique_ptr<wxMenu> menu = MakeContextMenu();
    // From the keyboard (Shift+F10, the menu key) the menu opens at the client area's corner.
    const wxPoint at = e.GetPosition();
    PopupMenu(menu.get(), at == wxDefaultPosition ? wxPoint(0, 0) : ScreenToClient(at));
}

std::unique_ptr<wxMenu> ImageCanvas::MakeContextMenu() {
    auto menu = std::make_unique<wxMenu>();
    FillContextMenu(*menu);
    return menu;
}

void ImageCanvas::FillContextMenu(wxMenu& menu) {
    // Menu items take the program's toolkit ids of the commands (see CommandIds.h). The tools
    // and panels show whether they are on, as in the frame's menus.
    auto add = [&](int command, const wxString& label) {
        const int id = orv::app::ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); });
        if (IsCheckCommand(command)) {
            menu.AppendCheckItem(id, label);
            menu.Check(id, IsChecked(command));
        } else {
            menu.Append(id, label);
        }
        menu.Enable(id, IsEnabled(command));
    };
    wxString undo = Text(kTextUndoLabel);
    undo.Replace("%1", orv::gui::ToolkitText(model_.History().UndoText()));
    wxString redo = Text(kTextRedoLabel);
    redo.Replace("%1", orv::gui::ToolkitText(model_.History().RedoText()));
    add(kCmdOpenWithDefault, "&Open\tAlt+O");
    add(kCmdUndo, undo);
    add(kCmdRedo, redo);
    add(kCmdCopy, "&Copy to Clipboard\tCtrl+C");
    menu.AppendSeparator();
    add(kCmdZoomIn, "Zoom &In\t+");
    add(kCmdZoomOut, "Zoom &Out\t-");
    add(kCmdZoomFit, "&Fit to Window\t0");
    add(kCmdZoom100, "&Normal\t1");
    // The fixed scales, checked at the one shown.
    auto* zoom = new wxMenu;
    auto preset = [&](int command, const wxString& label) {
        const int id = orv::app::ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); });
        zoom->AppendCheckItem(id, label);
        zoom->Enable(id, IsEnabled(command));
        zoom->Check(id, IsChecked(command));
    };
    for (const auto& [command, label] : kZoomPresetItems) {
        if (command == kCmdZoomDivisorBase + 2 || command == kCmdLargeSize) zoom->AppendSeparator();
        preset(command, label);
    }
    menu.AppendSubMenu(zoom, "&Zoom");
    menu.AppendSeparator();
    add(kCmdRotateRight, "Rotate &Right\tCtrl+R");
    add(kCmdRotateLeft, "Rotate &Left\tCtrl+L");
    add(kCmdFlipHorizontal, "&Mirror\tH");
    add(kCmdFlipVertical, "Fl&ip\tV");
    menu.AppendSeparator();
    add(kCmdPreviousPage, "Previous Page");
    add(kCmdNextPage, "Next Page");
    add(kCmdPhotoInfo, "Photo &Information\tI");
    add(kCmdProperties, "P&roperties...");
    add(kCmdPrint, "&Print...");  // Ctrl+P is the frame's Single Click and Open
    add(kCmdPrintPreview, "Print File Pre&view");
    menu.AppendSeparator();
    add(kCmdCropTool, "Cr&op Tool...");
    add(kCmdNavigator, "&Navigator...");
    add(kCmdDarkroom, "&Darkroom...");
    add(kCmdHistogram, "&Histogram...");
    menu.AppendSeparator();
    add(kCmdReload, "&Reload\tF5");
    add(kCmdSave, "&Save\tCtrl+S");
    add(kCmdSaveAs, "Save a &Copy As...\tCtrl+Shift+S");
}

}  // namespace photo
