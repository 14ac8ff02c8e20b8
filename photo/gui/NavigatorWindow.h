// The Navigator: a floating, half-transparent tool window showing the active picture small, with a
// frame around the part its view shows. Dragging the frame scrolls the view; a bar with a spin
// sets the zoom in 31 steps; five buttons hold preset zooms (Shift+click stores the current one).
// Changes, page switches and view moves only raise flags; the work happens on the idle pass. The
// thumbnail of a large picture is made by a worker from a copy of the picture, the newest request
// winning: a change, another picture or the window's end cancels the one under way, and a late
// result of an older request is never shown.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <wx/bitmap.h>
#include <wx/frame.h>

#include "common/WorkerPool.h"
#include "photo/NavigatorModel.h"

class wxButton;
class wxSpinButton;
class wxStaticText;

namespace orv::ui {
class CPercentageBar;
}

namespace photo {

class ImageCanvas;
class NavigatorThumb;
struct NavigatorLink;

class NavigatorWindow : public wxFrame {
public:
    // Shows the window (made on first use) at the bottom right of the main window, or hides it.
    static void Toggle();
    static NavigatorWindow* Existing();
    static void DestroyWindow();
    // The view goes: the window stops showing it.
    static void Forget(ImageCanvas* canvas);
    // The view's picture changed (or, with `page`, another page shows): a new thumbnail.
    static void Changed(ImageCanvas* canvas, bool page);
    // The view scrolled, resized or zoomed: the frame follows.
    static void ViewMoved(ImageCanvas* canvas);

    // For the window's events and for tests.
    void Idle();
    void SetStep(int step);                   // as the bar or the spin
    void PressPreset(int index, bool shift);  // buttons 0..4
    void PressClose();
    // Drags the frame by the mouse, thumbnail coordinates.
    bool PressThumb(wxPoint p);
    void DragThumb(wxPoint p);
    void ReleaseThumb();

    ImageCanvas* Shown() const { return canvas_; }
    const ThumbnailGeometry& Thumbnail() const { return thumb_; }
    const NavRect& Frame() const { return frame_; }
    const wxBitmap& ThumbnailBitmap() const { return bitmap_; }
    // A thumbnail is being made by the worker (the last one shown stays until it comes).
    bool ThumbnailPending() const { return pending_; }
    // Thumbnails shown since the window was made, and the request the last one answered.
    unsigned ThumbnailsShown() const { return thumbnailsShown_; }
    // The worker's thumbnail for a request, on the UI thread: shown unless a newer one was asked.
    void ThumbnailArrived(uint64_t request, const wxImage& small);
    // Tests: runs on the worker before each thumbnail is made, with the request's number.
    static void SetThumbnailGateForTest(std::function<void(uint64_t request)> gate);
    int Step() const { return step_; }
    double Zoom() const { return zoom_; }
    std::optional<double> Preset(int index) const { return presets_[size_t(index)]; }
    wxString PresetText(int index) const;
    wxString ZoomText() const;

private:
    friend class NavigatorThumb;
    NavigatorWindow();
    ~NavigatorWindow() override;
    void Update(bool full);
    void RenderThumbnail();
    void CancelThumbnail();
    void ApplyZoom(double zoom);
    void ShowStep();
    void ScrollView(int x, int y);
    void RefreshFrames(const NavRect& before, const NavRect& after);
    wxPoint ThumbOrigin() const;

    ImageCanvas* canvas_ = nullptr;
    NavigatorThumb* area_ = nullptr;
    orv::ui::CPercentageBar* bar_ = nullptr;
    wxSpinButton* spin_ = nullptr;
    wxStaticText* zoomLabel_ = nullptr;
    std::array<wxButton*, 5> presetButtons_{};
    std::array<std::optional<double>, 5> presets_{};
    ThumbnailGeometry thumb_;
    NavRect frame_;
    wxBitmap bitmap_;
    int lastWidth_ = -1, lastHeight_ = -1;
    double zoom_ = 1.0;
    int step_ = 0;
    bool dragging_ = false, scrolling_ = false;
    wxPoint dragOffset_;
    bool needFull_ = true, needThumbnail_ = false, needFrame_ = false;
    // The thumbnail worker: started on first use, stopped (the job under way cancelled) when the
    // window goes.
    orv::CWorkerPool worker_;
    std::shared_ptr<NavigatorLink> link_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    uint64_t request_ = 0;
    bool pending_ = false;
    unsigned thumbnailsShown_ = 0;
};

}  // namespace photo
