/*
 * Shows the active picture view's page as a thumbnail in a floating tool window, with a red frame
 * over the part on show, and steers that view's zoom and scroll position. Change and scroll
 * reports from the views only set the needFull_, needThumbnail_ and needFrame_ flags; the idle
 * handler turns them into work, so several reports before one idle cost one update. Bar, spin
 * button and presets all reach the view through ApplyZoom, a drag of the frame through ScrollView.
 * A large page is averaged down on a worker from a copy; its result returns by CallAfter with a
 * request number, and an outdated one is dropped.
 */
#include "photo/gui/NavigatorWindow.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "common/ResourceText.h"
#include "imaging/DepthConvert.h"
#include "imaging/DibImage.h"
#include "imaging/gui/DibDraw.h"
#include "photo/ImageDocumentModel.h"
#include "photo/ScreenPicture.h"
#include "photo/gui/ImageView.h"
#include "photo/gui/ToolWindowPlace.h"
#include "platform/profile/Profile.h"
#include "ui/PercentageBar.h"
#include "common/gui/ToolkitText.h"

namespace photo {

namespace {

// Null until the first Toggle. A hidden window stays here with its state; DestroyWindow clears the
// pointer.
NavigatorWindow* g_navigator = nullptr;  // UI thread only

constexpr int kAreaWidth = 200, kAreaHeight = 150;
// ScrollView divides by it to turn pixels into scroll units, so it has to equal the rate the view
// sets.
constexpr int kScrollUnit = 16;  // the picture view's scroll rate
const wxColour kFrameColour(255, 0, 0);

// Makes the one-based profile key from a zero-based index: 0 gives "navigator 1". Reading and
// storing the presets share it.
std::string PresetKey(int index) { return "navigator " + std::to_string(index + 1); }

// Pictures up to this many pixels are made small on the UI thread: the work is short.
constexpr int64_t kInlineThumbnailPixels = int64_t(1) << 20;
// Thumbnail rows averaged between two looks at the cancel flag.
constexpr int kThumbnailBand = 8;

std::mutex g_gateMutex;
std::function<void(uint64_t)> g_thumbnailGate;  // tests only

// Returns a copy, so the gate runs without the mutex held and may block without blocking the
// setter.
std::function<void(uint64_t)> ThumbnailGate() {
    std::lock_guard lock(g_gateMutex);
    return g_thumbnailGate;
}

}  // namespace

// What a worker's result finds when it reaches the UI thread: the window, or none once it went.
// Read and written on the UI thread only.
struct NavigatorLink {
    // Cleared by the window's destructor. Jobs and their posted results share ownership of the
    // link, so it can still be read after the window is gone.
    NavigatorWindow* window = nullptr;
};

namespace {

// One thumbnail: the picture (a copy of its DIB, no mask) averaged down to width x height on the
// worker, in bands so that a cancel ends it early. The result goes to the window on the UI thread.
class ThumbnailJob final : public orv::CWorkerJob {
public:
    ThumbnailJob(img::PackedDib picture, int width, int height, uint64_t request,
                 std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<NavigatorLink> link)
        : picture_(std::move(picture)),
          width_(width),
          height_(height),
          request_(request),
          cancel_(std::move(cancel)),
          link_(std::move(link)) {}

    // Each early return posts nothing; only a complete thumbnail reaches the window.
    void Run(int) override {
        // The gate comes before the first look at the cancel flag, so a job held here and
        // cancelled meanwhile ends without touching the picture.
        if (auto gate = ThumbnailGate()) gate(request_);
        if (cancel_->load()) return;
        img::CDibImage image;
        const uint8_t* header = picture_.Data();
        // Anything but uncompressed 24-bit is converted first. The conversion replaces picture_,
        // from which header was taken, so header must not be used below.
        if (img::GetDibBitCount(header) != 24 || img::GetDibCompression(header) != 0)
            picture_ = img::ConvertDibFormat(picture_, 0, 24, false, 0, 0, nullptr);
        if (picture_.IsNull() || !image.Attach(std::move(picture_))) return;
        // Allocated with malloc because wxImage takes the buffer over and releases it with free.
        // Until the wxImage exists, a way out has to free it here. A 200 x 150 thumbnail takes
        // 90000 bytes.
        auto* rgb = static_cast<unsigned char*>(std::malloc(size_t(width_) * size_t(height_) * 3));
        if (!rgb) return;
        // With 150 rows the bands start at 0, 8, 16 and so on; the last runs from 144 to 150, cut
        // short by the min. A cancel therefore waits for one band at most.
        for (int y = 0; y < height_; y += kThumbnailBand) {
            const img::Rect band{0, y, width_, std::min(height_, y + kThumbnailBand)};
            if (cancel_->load() || !ReduceBlocksToScreen(image, band, rgb, width_, height_)) {
                std::free(rgb);
                return;
            }
        }
        // Handed over whole: the toolkit image is never shared between the threads.
        auto small = std::make_shared<wxImage>(width_, height_, rgb);
        if (cancel_->load() || !wxTheApp) return;
        // The lambda holds the link, the number and the image, not the job, which may be gone when
        // it runs. The window pointer is tested on the UI thread, where the destructor clears it,
        // so the two can't overlap. A cancel after the last check is caught by the request number.
        wxTheApp->CallAfter([link = link_, request = request_, small] {
            if (link->window) link->window->ThumbnailArrived(request, *small);
        });
    }

private:
    img::PackedDib picture_;
    int width_, height_;
    uint64_t request_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::shared_ptr<NavigatorLink> link_;
};

}  // namespace

// The thumbnail area: the picture small, the frame of the part on show drawn over it.
class NavigatorThumb final : public wxWindow {
public:
    // Mouse positions have ThumbOrigin taken off before they go to the owner, which works in the
    // thumbnail's own coordinates, the same as frame_.
    explicit NavigatorThumb(NavigatorWindow* owner)
        : wxWindow(owner, wxID_ANY, wxDefaultPosition, wxSize(kAreaWidth, kAreaHeight), wxBORDER_NONE), owner_(owner) {
        // wxAutoBufferedPaintDC requires this style; Paint then has to fill the whole area itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetMinSize(wxSize(kAreaWidth, kAreaHeight));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
        // A press beside the frame is passed on; one on the frame starts a drag and is used up.
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            if (!owner_->PressThumb(e.GetPosition() - owner_->ThumbOrigin())) e.Skip();
        });
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            owner_->DragThumb(e.GetPosition() - owner_->ThumbOrigin());
            e.Skip();
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
            owner_->ReleaseThumb();
            e.Skip();
        });
        // wxWidgets demands a handler for lost capture from a window that captures the mouse.
        // ReleaseThumb tests HasCapture, so it doesn't release what is already lost.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { owner_->ReleaseThumb(); });
    }

private:
    void Paint() {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        if (!owner_->bitmap_.IsOk()) return;
        const wxPoint o = owner_->ThumbOrigin();
        dc.DrawBitmap(owner_->bitmap_, o.x, o.y, false);
        // The frame last, over the thumbnail.
        const NavRect& f = owner_->frame_;
        // A negative width means there is no frame to draw; RefreshFrames keeps to the same rule.
        if (f.width < 0) return;
        dc.SetPen(wxPen(kFrameColour, 3));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // At high zoom the frame may shrink to nothing; a width of 0 gives -1 and is drawn as 1,
        // so it stays visible.
        dc.DrawRectangle(o.x + f.x, o.y + f.y, std::max(1, f.width - 1), std::max(1, f.height - 1));
    }

    NavigatorWindow* owner_;
};

NavigatorWindow::NavigatorWindow()
    : wxFrame(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxID_ANY, "Navigator", wxDefaultPosition, wxDefaultSize,
              wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR | wxBORDER_SIMPLE | wxFRAME_FLOAT_ON_PARENT),
      link_(std::make_shared<NavigatorLink>()),
      cancel_(std::make_shared<std::atomic<bool>>(false)) {
    // Set before a job can be posted, since results find the window only through the link.
    link_->window = this;
    SetBackgroundColour(*wxBLACK);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    area_ = new NavigatorThumb(this);
    sizer->Add(area_, 0, wxALL, 6);

    auto* zoomRow = new wxBoxSizer(wxHORIZONTAL);
    bar_ = new orv::ui::CPercentageBar(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(150, 14)));
    // The two segments split kNavigatorSteps between them: the first is the step, the second the
    // rest. ShowStep keeps their sum.
    bar_->AddSegment(0, std::string(), kToolBarValueColour);
    bar_->AddSegment(kNavigatorSteps, std::string(), kToolBarRestColour);
    bar_->SetStyle(0);
    bar_->SetToolTip(ToolWindowText(47971));
    auto onBar = [this](wxCommandEvent& e) {
        if (e.GetInt() == 0) SetStep(int(bar_->GetSegmentValue(0)));
    };
    bar_->Bind(orv::ui::EVT_PERCENTAGE_CHANGED, onBar);
    bar_->Bind(orv::ui::EVT_PERCENTAGE_DROP, onBar);
    zoomRow->Add(bar_, 1, wxALIGN_CENTRE_VERTICAL);
    spin_ = new wxSpinButton(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_HORIZONTAL);
    spin_->SetRange(0, kNavigatorSteps);
    spin_->SetValue(0);
    spin_->SetToolTip(ToolWindowText(47972));
    spin_->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { SetStep(e.GetPosition()); });
    zoomRow->Add(spin_, 0, wxLEFT | wxALIGN_CENTRE_VERTICAL, 4);
    zoomLabel_ = ToolWindowLabel(this, "1.00");
    zoomRow->Add(zoomLabel_, 0, wxLEFT | wxALIGN_CENTRE_VERTICAL, 6);
    sizer->Add(zoomRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    auto* presetRow = new wxBoxSizer(wxHORIZONTAL);
    plat::Profile& profile = plat::AppProfile();
    // A preset missing from the profile takes its default. One that holds no zoom shows its number
    // on the button and does nothing on a plain click.
    for (int i = 0; i < 5; ++i) {
        presets_[size_t(i)] =
            ParseNavigatorPreset(profile.GetString("Default", PresetKey(i), NavigatorDefaultPreset(i)));
        auto* button = new wxButton(this, wxID_ANY, PresetText(i), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        button->SetToolTip(ToolWindowText(48052));
        button->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { PressPreset(i, wxGetKeyState(WXK_SHIFT)); });
        presetButtons_[size_t(i)] = button;
        presetRow->Add(button, 1, wxRIGHT, 2);
    }
    sizer->Add(presetRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
    sizer->Add(ToolWindowLabel(this, "Click+Shift to set"), 0, wxALL, 6);
    SetSizerAndFit(sizer);
    SeeThroughToolWindow(*this);
    // Closing only hides the window, so that the next Toggle finds it again. When a veto isn't
    // allowed, Skip leaves the event to the toolkit, which destroys the window.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (!e.CanVeto()) {
            e.Skip();
            return;
        }
        e.Veto();
        PressClose();
    });
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        e.Skip();
        Idle();
    });
}

NavigatorWindow::~NavigatorWindow() {
    // Compared first because destruction is delayed: Toggle may have made a new window since
    // DestroyWindow, and its pointer must stay.
    if (g_navigator == this) g_navigator = nullptr;
    link_->window = nullptr;
    // Raised before the worker is stopped, so that a running job leaves at its next band.
    cancel_->store(true);
    worker_.Stop();
}

void NavigatorWindow::SetThumbnailGateForTest(std::function<void(uint64_t)> gate) {
    std::lock_guard lock(g_gateMutex);
    g_thumbnailGate = std::move(gate);
}

NavigatorWindow* NavigatorWindow::Existing() { return g_navigator; }

void NavigatorWindow::Toggle() {
    if (!g_navigator) g_navigator = new NavigatorWindow();
    if (g_navigator->IsShown()) {
        g_navigator->Hide();
        return;
    }
    // Idle does nothing for a hidden window with a picture, so what is shown may be out of date by
    // now.
    g_navigator->needFull_ = true;
    PlacePictureToolWindow(*g_navigator, orv::app::ToolWindow::Navigator);
    g_navigator->Show();
}

void NavigatorWindow::DestroyWindow() {
    if (!g_navigator) return;
    NavigatorWindow* w = g_navigator;
    // Cleared before Destroy, which only schedules the deletion; until then the static functions
    // already find no window.
    g_navigator = nullptr;
    w->Destroy();
}

// Drops the pointer to a view that this window follows; other views are ignored. A drag and a
// thumbnail under way end too, as both belong to that view.
void NavigatorWindow::Forget(ImageCanvas* canvas) {
    NavigatorWindow* w = g_navigator;
    if (!w || w->canvas_ != canvas) return;
    if (w->dragging_ && w->area_->HasCapture()) w->area_->ReleaseMouse();
    w->dragging_ = false;
    w->CancelThumbnail();
    w->canvas_ = nullptr;
    w->bitmap_ = wxBitmap();
    w->frame_ = NavRect{};
    w->needFull_ = true;
    w->area_->Refresh();
}

// With page set, the next idle lays out and renders everything anew; otherwise it renders the
// thumbnail again and lays it out anew only if the picture's size changed.
void NavigatorWindow::Changed(ImageCanvas* canvas, bool page) {
    NavigatorWindow* w = g_navigator;
    if (!w || w->canvas_ != canvas) return;
    if (page)
        w->needFull_ = true;
    else
        w->needThumbnail_ = true;
}

void NavigatorWindow::ViewMoved(ImageCanvas* canvas) {
    NavigatorWindow* w = g_navigator;
    // scrolling_ is set while ScrollView moves the view, so the window's own scrolling isn't
    // reported back to it. A hidden window needs no flag: Toggle asks for a full update.
    if (w && w->canvas_ == canvas && w->IsShown() && !w->scrolling_) w->needFrame_ = true;
}

wxString NavigatorWindow::PresetText(int index) const {
    const auto& p = presets_[size_t(index)];
    return p ? orv::gui::ToolkitText(NavigatorButtonText(*p)) : wxString::Format("%d", index + 1);
}

wxString NavigatorWindow::ZoomText() const { return zoomLabel_->GetLabel(); }

// Centred across, at the top: a thumbnail 100 wide starts at x = 50 in the 200 wide area.
wxPoint NavigatorWindow::ThumbOrigin() const { return wxPoint((kAreaWidth - thumb_.width) / 2, 0); }

void NavigatorWindow::Idle() {
    ImageCanvas* active = ImageCanvas::Active();
    // Tested before IsShown, so that a hidden window lets go of its view as well.
    if (!active || !active->ToolDocument()->HasPicture()) {
        if (canvas_ || bitmap_.IsOk()) Forget(canvas_);
        canvas_ = nullptr;
        return;
    }
    if (!IsShown()) return;
    if (active == canvas_ && !needFull_) {
        // During a drag the frame follows the mouse, and an update from the view would pull it
        // back. A changed picture is still rendered.
        if (scrolling_ || dragging_) {
            needFrame_ = false;
            if (!needThumbnail_) return;
        }
        if (needThumbnail_) {
            needThumbnail_ = false;
            needFrame_ = false;
            // Goes first because a changed picture size gives a new thumb_, which RenderThumbnail
            // reads.
            Update(false);
            RenderThumbnail();
        } else if (needFrame_) {
            needFrame_ = false;
            Update(false);
        }
        return;
    }
    canvas_ = active;
    Update(true);
    needFull_ = needThumbnail_ = needFrame_ = false;
}

void NavigatorWindow::ShowStep() {
    bar_->SetSegment(unsigned(step_), std::string(), 0, kToolBarValueColour);
    bar_->SetSegment(unsigned(kNavigatorSteps - step_), std::string(), 1, kToolBarRestColour);
    if (spin_->GetValue() != step_) spin_->SetValue(step_);
    char text[32];
    std::snprintf(text, sizeof text, "%0.2f", zoom_);
    zoomLabel_->SetLabel(text);
}

void NavigatorWindow::Update(bool full) {
    if (!canvas_) return;
    zoom_ = canvas_->Zoom().Scale();
    step_ = NavigatorStepOfZoom(zoom_);
    // A bar the user is dragging isn't overwritten.
    if (!bar_->Model().Dragging()) ShowStep();
    ImageDocumentModel& document = *canvas_->ToolDocument();
    const int w = document.PictureWidth(), h = document.PictureHeight();
    bool render = false;
    // A negative lastWidth_ means no size has been recorded yet, so there is nothing to compare
    // with.
    if (full || (lastWidth_ >= 0 && (w != lastWidth_ || h != lastHeight_))) {
        thumb_ = NavigatorThumbnail(w, h, kAreaWidth, kAreaHeight);
        render = true;
    }
    const wxSize client = canvas_->GetClientSize(), virt = canvas_->GetVirtualSize();
    // Gives the scroll offset in pixels rather than in scroll units.
    const wxPoint scroll = canvas_->CalcUnscrolledPosition(wxPoint(0, 0));
    const NavRect before = frame_;
    frame_ = NavigatorFrame(scroll.x, scroll.y, std::min(client.x, virt.x), std::min(client.y, virt.y), zoom_, thumb_);
    lastWidth_ = w;
    lastHeight_ = h;
    // Rendering repaints the whole area; without it only the old and new frame places need
    // painting.
    if (render)
        RenderThumbnail();
    else if (!(before == frame_))
        RefreshFrames(before, frame_);
}

// The old job keeps the raised flag and the next gets a fresh one; lowering the same flag again
// could revive a job still running. The new request number rejects a result already on its way to
// the UI thread.
void NavigatorWindow::CancelThumbnail() {
    cancel_->store(true);
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    worker_.DiscardQueued();
    ++request_;
    pending_ = false;
}

void NavigatorWindow::RenderThumbnail() {
    CancelThumbnail();
    const int tw = thumb_.width, th = thumb_.height;
    // The last thumbnail stays while a new one of the same size is made; another size (a turn,
    // a crop, another picture) shows nothing until it comes.
    if (!canvas_ || !bitmap_.IsOk() || bitmap_.GetWidth() != tw || bitmap_.GetHeight() != th) bitmap_ = wxBitmap();
    if (canvas_) {
        // The view's display copy serves when it holds the thumbnail's pixels and not many
        // more (below 100 % it is the picture already averaged down); else the picture itself
        // is averaged down: a small one here, a large one by the worker from a copy.
        const wxImage& shown = canvas_->DisplayPixels();
        img::CDibImage& page = canvas_->ToolDocument()->CurrentPage();
        // A DIB stored top-down has a negative height.
        const int pw = page.GetWidth(), ph = std::abs(page.GetHeight());
        wxImage small;
        // For a 200 x 150 thumbnail, a display copy from 200 x 150 up to 800 x 600 is used.
        if (shown.IsOk() && shown.GetWidth() >= tw && shown.GetHeight() >= th && shown.GetWidth() <= 4 * tw &&
            shown.GetHeight() <= 4 * th) {
            // The product is 64-bit, so huge pages don't overflow. A page of 1024 x 1024 is
            // exactly at the limit and still done here, as is one smaller than its thumbnail,
            // since the worker only reduces.
            small = shown.Scale(tw, th, wxIMAGE_QUALITY_BOX_AVERAGE);
        } else if (int64_t(pw) * ph > kInlineThumbnailPixels && tw <= pw && th <= ph) {
            if (!worker_.IsStarted() && !worker_.Start(1)) return;
            // The worker gets its own pixels, because the page may change while it reads.
            img::PackedDib copy = page.GetDibHandle().Clone();
            if (copy.IsNull()) return;
            // The result can't arrive before this is set, as it needs the UI thread, which is busy
            // here.
            pending_ =
                worker_.PostJob(std::make_unique<ThumbnailJob>(std::move(copy), tw, th, request_, cancel_, link_));
        } else if (wxImage whole = img::DibToImage(page.GetDibHandle()); whole.IsOk()) {
            small = whole.Scale(tw, th, wxIMAGE_QUALITY_BOX_AVERAGE);
        }
        if (small.IsOk()) {
            bitmap_ = wxBitmap(small);
            ++thumbnailsShown_;
        }
    }
    area_->Refresh();
}

void NavigatorWindow::ThumbnailArrived(uint64_t request, const wxImage& small) {
    // An answer to an older request (the picture changed since, or another shows) is dropped.
    if (request != request_ || !pending_ || !canvas_) return;
    // Each request is answered once at most.
    pending_ = false;
    if (!small.IsOk()) return;
    bitmap_ = wxBitmap(small);
    ++thumbnailsShown_;
    area_->Refresh();
}

void NavigatorWindow::RefreshFrames(const NavRect& before, const NavRect& after) {
    const wxPoint o = ThumbOrigin();
    // Three pixels more on each side cover the thick pen: a frame at x = 10, 40 wide, repaints 46
    // pixels from x = 7.
    for (const NavRect& r : {before, after})
        if (r.width >= 0) area_->RefreshRect(wxRect(o.x + r.x - 3, o.y + r.y - 3, r.width + 6, r.height + 6));
}

// The bar isn't set here; the needFrame_ flag raised by ApplyZoom has a later idle do it.
void NavigatorWindow::SetStep(int step) {
    step_ = std::clamp(step, 0, kNavigatorSteps);
    ApplyZoom(NavigatorZoomOfStep(step_));
    if (spin_->GetValue() != step_) spin_->SetValue(step_);
}

void NavigatorWindow::ApplyZoom(double zoom) {
    zoom_ = zoom;
    needFrame_ = true;
    ImageCanvas* canvas = ImageCanvas::Active();
    if (!canvas) return;
    canvas_ = canvas;
    canvas->ZoomTo(zoom);
    // Read back, since the label and the step should show the zoom the view really took.
    zoom_ = canvas->Zoom().Scale();
    char text[32];
    std::snprintf(text, sizeof text, "%0.2f", zoom_);
    zoomLabel_->SetLabel(text);
}

void NavigatorWindow::PressPreset(int index, bool shift) {
    if (index < 0 || index >= 5) return;
    if (shift) {
        // A zoom of 0 is not stored as a preset.
        if (zoom_ == 0) return;
        presets_[size_t(index)] = zoom_;
        plat::AppProfile().WriteString("Default", PresetKey(index), FormatNavigatorPreset(zoom_));
        presetButtons_[size_t(index)]->SetLabel(PresetText(index));
        return;
    }
    if (const auto& p = presets_[size_t(index)]) {
        ApplyZoom(*p);
        // Taken from the zoom read back by ApplyZoom, not from the preset.
        step_ = NavigatorStepOfZoom(zoom_);
        ShowStep();
    }
}

void NavigatorWindow::PressClose() {
    CancelThumbnail();
    Hide();
    plat::AppProfile().WriteInt("Default", "navigator", 0);
}

bool NavigatorWindow::PressThumb(wxPoint p) {
    if (!canvas_ || !frame_.Contains(p.x, p.y)) return false;
    // Keeps the grabbed point under the pointer: with the frame at x = 20 and a press at 35 the
    // offset is 15, so moving to 50 puts the frame at 35.
    dragOffset_ = wxPoint(p.x - frame_.x, p.y - frame_.y);
    dragging_ = true;
    area_->SetCursor(wxCursor(wxCURSOR_CROSS));
    // Without capture, moves and the release outside the small area would be missed.
    if (!area_->HasCapture()) area_->CaptureMouse();
    return true;
}

void NavigatorWindow::DragThumb(wxPoint p) {
    if (!dragging_ || !canvas_) return;
    int x = p.x - dragOffset_.x, y = p.y - dragOffset_.y;
    ClampNavigatorDrag(x, y, frame_, thumb_);
    // Compared after clamping, so pushing on against an edge scrolls nothing.
    if (x == frame_.x && y == frame_.y) return;
    ScrollView(x, y);
    const NavRect before = frame_;
    frame_.x = x;
    frame_.y = y;
    RefreshFrames(before, frame_);
}

void NavigatorWindow::ReleaseThumb() {
    if (!dragging_) return;
    // Cleared first, so a second call, by button or by lost capture, returns at once.
    dragging_ = false;
    area_->SetCursor(wxNullCursor);
    if (area_->HasCapture()) area_->ReleaseMouse();
    needFrame_ = true;  // the frame settles where the view really is
}

// The caller has to make sure canvas_ is set, as DragThumb does.
void NavigatorWindow::ScrollView(int x, int y) {
    int sx = 0, sy = 0;
    NavigatorScrollPosition(x, y, frame_, thumb_, canvas_->Zoom().Scale(), sx, sy);
    scrolling_ = true;
    // Rounds to the nearest unit: 39 pixels give 2 units, 40 give 3. The view can thus stop up to
    // 8 pixels from the frame's place, until the update after the release.
    canvas_->Scroll((sx + kScrollUnit / 2) / kScrollUnit, (sy + kScrollUnit / 2) / kScrollUnit);
    scrolling_ = false;
}

}  // namespace photo
