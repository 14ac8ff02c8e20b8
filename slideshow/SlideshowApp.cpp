// glvss, the full-screen slideshow program: `glvss [settings file]`.
//
// One full-screen frame on the primary display shows the pictures of the settings file, one
// every five seconds, on black. The next picture is read and fitted on a worker so that each
// change lands on its tick. The fade-in blends the picture over black in a back buffer (no
// compositor needed), and a transition inverts its outlines on a copy of the frame, one timer
// step at a time. A key or a left click ends the program; the exit status is always 0.
#include <wx/display.h>
#include <wx/graphics.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/gui/ToolkitStart.h"
#include "slideshow/core/SlideDecode.h"
#include "slideshow/core/SlideshowPlayer.h"
#include "slideshow/core/SlideshowSettings.h"
#include "slideshow/core/Transitions.h"

namespace orv::slideshow {

namespace {

constexpr int kTickMs = 5000;
constexpr int kFadeStepMs = 15;

struct StartArguments {
    std::filesystem::path settingsPath;
    SlideshowSettings settings;
};
StartArguments g_start;

// One picture read on a worker: the composed screen-sized frame.
struct SlideResult {
    std::string path;
    bool ok = false;
    std::vector<uint8_t> rgb;
};

// Packed RGB to the 32-bit pixels of a cairo RGB24 surface (0x00RRGGBB in native order).
std::vector<uint8_t> ToScreenPixels(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out(rgb.size() / 3 * 4);
    auto* px = reinterpret_cast<uint32_t*>(out.data());
    for (size_t i = 0, n = rgb.size() / 3; i < n; ++i)
        px[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return out;
}

class CSlideshowFrame : public wxFrame {
public:
    CSlideshowFrame(const wxRect& screen)
        : wxFrame(nullptr, wxID_ANY, "GLVWindow", screen.GetPosition(), screen.GetSize(),
                  wxBORDER_NONE | wxFRAME_NO_TASKBAR),
          width_(screen.width),
          height_(screen.height),
          player_(
              g_start.settings,
              [] { return ReadPictureList(IniText::Load(g_start.settingsPath), g_start.settings.count); },
              uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                  uint64_t(std::chrono::system_clock::now().time_since_epoch().count()),
              std::cout),
          tickTimer_(this, kTickTimer),
          fadeTimer_(this, kFadeTimer),
          transitionTimer_(this, kTransitionTimer) {
        SetBackgroundColour(*wxBLACK);
        // The picture is drawn on a child that takes the keyboard focus: a frame without one
        // gets no key events.
        canvas_ = new wxWindow(this, wxID_ANY, wxPoint(0, 0), screen.GetSize(), wxWANTS_CHARS | wxBORDER_NONE);
        canvas_->SetBackgroundStyle(wxBG_STYLE_PAINT);
        canvas_->SetCursor(wxCursor(wxCURSOR_ARROW));
        base_.assign(FrameBytes(), 0);
        current_ = base_;
        canvas_->Bind(wxEVT_PAINT, &CSlideshowFrame::OnPaint, this);
        Bind(wxEVT_CHAR_HOOK, &CSlideshowFrame::OnKey, this);
        canvas_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { End(); });
        Bind(wxEVT_TIMER, &CSlideshowFrame::OnTick, this, kTickTimer);
        Bind(wxEVT_TIMER, &CSlideshowFrame::OnFadeStep, this, kFadeTimer);
        Bind(wxEVT_TIMER, &CSlideshowFrame::OnTransitionStep, this, kTransitionTimer);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            StopWorker();
            e.Skip();
        });
    }
    ~CSlideshowFrame() override { StopWorker(); }

    // The first picture comes at once; the five-second ticks count from when it is shown.
    void Start() {
        canvas_->SetFocus();
        NextPicture();
    }

private:
    enum { kTickTimer = 101, kFadeTimer = 100, kTransitionTimer = 102 };

    size_t FrameBytes() const { return size_t(width_) * size_t(height_) * 4; }

    void OnKey(wxKeyEvent& e) {
        switch (e.GetKeyCode()) {
        case WXK_SHIFT:
        case WXK_CONTROL:
        case WXK_ALT:
        case WXK_WINDOWS_LEFT:
        case WXK_WINDOWS_RIGHT: e.Skip(); return;  // a modifier alone types nothing
        default: End();
        }
    }

    void End() {
        tickTimer_.Stop();
        fadeTimer_.Stop();
        transitionTimer_.Stop();
        Close(true);
    }

    void OnTick(wxTimerEvent&) { NextPicture(); }

    void NextPicture() {
        fadeTimer_.Stop();  // an unfinished fade ends where it is
        FinishTransition();
        const SlideTick tick = player_.Tick();
        if (tick.kind == SlideTick::kQuit) {
            End();
            return;
        }
        wanted_ = tick.path;
        waiting_ = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ready_ && ready_->path == wanted_) {
                SlideResult r = std::move(*ready_);
                ready_.reset();
                waiting_ = false;
                Show(std::move(r));
                return;
            }
        }
        if (!workerBusy_ || workerPath_ != wanted_) StartWorker(wanted_);
    }

    void StartWorker(const std::string& path) {
        StopWorker();
        workerBusy_ = true;
        workerPath_ = path;
        const int w = width_, h = height_;
        worker_ = std::thread([this, path, w, h] {
            SlideResult r;
            r.path = path;
            r.rgb = ToScreenPixels(LoadSlideFrame(path, w, h, &r.ok));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ready_ = std::move(r);
            }
            CallAfter([this] { OnWorkerDone(); });
        });
    }

    void StopWorker() {
        if (worker_.joinable()) worker_.join();
        workerBusy_ = false;
    }

    void OnWorkerDone() {
        StopWorker();
        if (!waiting_) return;  // a prefetch: kept for its tick
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ready_ || ready_->path != wanted_) return;
        SlideResult r = std::move(*ready_);
        ready_.reset();
        waiting_ = false;
        Show(std::move(r));
    }

    // The slideshow owns the keyboard while it runs, as a screen saver does: a key ends it even
    // when the window manager left the focus with the window that started it.
    void HoldKeyboard() {
        if (keyboardHeld_) return;
        Raise();
        canvas_->SetFocus();
        GdkWindow* window = GetHandle() ? gtk_widget_get_window(GetHandle()) : nullptr;
        if (window == nullptr || !gdk_window_is_viewable(window)) return;
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
        keyboardHeld_ = gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_KEYBOARD, FALSE, nullptr, nullptr, nullptr,
                                      nullptr) == GDK_GRAB_SUCCESS;
    }

    void Show(SlideResult r) {
        fadeTimer_.Stop();
        HoldKeyboard();
        if (!tickTimer_.IsRunning()) tickTimer_.Start(kTickMs);
        if (r.ok) player_.MarkShown();
        next_ = std::move(r.rgb);  // black when the picture could not be read
        const std::string ahead = player_.PeekNext();
        if (!ahead.empty() && !workerBusy_) StartWorker(ahead);
        if (g_start.settings.effect) {
            plan_.emplace(TransitionKind(player_.NextTransitionKind()), 0, 0, width_, height_);
            transitionTick_ = 0;
            transitionClock_.Start();
            transitionTimer_.Start(kTransitionPauseMs);
        } else {
            BeginFade();
        }
    }

    // Steps follow the clock: when the screen takes longer than a pause to show a step, the
    // steps due are drawn together, so a transition lasts the same on any display.
    void OnTransitionStep(wxTimerEvent&) {
        if (!plan_) return;
        const int due = std::min<int>(kTransitionTicks, int(transitionClock_.Time() / kTransitionPauseMs) + 1);
        wxRect box;
        for (; transitionTick_ < due; ++transitionTick_)
            for (const Polyline& line : plan_->TickFigures(transitionTick_)) {
                InvertPolyline(current_.data(), width_, height_, size_t(width_) * 4, line, 4);
                RefreshAround(line, box);
            }
        box.Intersect(wxRect(0, 0, width_, height_));
        if (!box.IsEmpty()) canvas_->RefreshRect(box, false);
        if (transitionTick_ >= kTransitionTicks) {
            transitionTimer_.Stop();
            plan_.reset();
            BeginFade();
        }
    }

    // A transition cut short (a tick came first): the frame as it was before it.
    void FinishTransition() {
        if (!plan_) return;
        transitionTimer_.Stop();
        for (; transitionTick_ < kTransitionTicks; ++transitionTick_)
            for (const Polyline& line : plan_->TickFigures(transitionTick_))
                InvertPolyline(current_.data(), width_, height_, size_t(width_) * 4, line, 4);
        Present();
        plan_.reset();
        BeginFade();
    }

    void BeginFade() {
        base_ = std::move(next_);
        next_.clear();
        if (base_.size() != FrameBytes()) base_.assign(FrameBytes(), 0);
        current_.resize(base_.size());
        alpha_ = g_start.settings.fadeIn ? kFadeStart : 255;
        BlendOverBlack(base_.data(), current_.data(), base_.size(), alpha_);
        Present();
        if (alpha_ < 255) fadeTimer_.Start(kFadeStepMs);
    }

    void OnFadeStep(wxTimerEvent&) {
        alpha_ = NextFadeAlpha(alpha_);
        if (alpha_ >= 255) fadeTimer_.Stop();
        BlendOverBlack(base_.data(), current_.data(), base_.size(), alpha_);
        Present();
        // Painted now: when a step takes longer than the timer's period (a slow machine, a large
        // screen), the next step is due at once and the toolkit would never get to paint the
        // steps between, so the picture would jump from dark to full.
        canvas_->Update();
    }

    // The box around a step's lines: the screen takes only that part.
    void RefreshAround(const Polyline& line, wxRect& box) {
        for (const Point& p : line) {
            const wxRect dot(p.x - 1, p.y - 1, 3, 3);
            box = box.IsEmpty() ? dot : box.Union(dot);
        }
    }

    // The screen shows the buffer as it stands (no copy: the paint reads it through cairo).
    void Present() { canvas_->Refresh(false); }

    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(canvas_);
        wxGraphicsContext* gc = dc.GetGraphicsContext();
        auto* cr = static_cast<cairo_t*>(gc ? gc->GetNativeContext() : nullptr);
        if (cr == nullptr || current_.empty()) return;
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(current_.data(), CAIRO_FORMAT_RGB24, width_, height_, width_ * 4);
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(surface);
    }

    wxWindow* canvas_ = nullptr;
    const int width_, height_;
    SlideshowPlayer player_;
    wxTimer tickTimer_, fadeTimer_, transitionTimer_;
    // Screen pixels, 4 bytes each as cairo's RGB24 holds them.
    std::vector<uint8_t> base_;     // the picture at full brightness, over black
    std::vector<uint8_t> current_;  // what the screen shows
    std::vector<uint8_t> next_;     // the picture a transition leads to
    int alpha_ = 255;
    std::optional<TransitionPlan> plan_;
    int transitionTick_ = 0;
    bool keyboardHeld_ = false;
    wxStopWatch transitionClock_;
    wxBitmap bitmap_;

    std::thread worker_;
    bool workerBusy_ = false;
    std::string workerPath_;
    std::string wanted_;
    bool waiting_ = false;
    std::mutex mutex_;
    std::optional<SlideResult> ready_;
};

class CSlideshowApp : public wxApp {
public:
    bool OnInit() override {
        wxInitAllImageHandlers();
        const wxRect screen = wxDisplay().GetGeometry();  // the primary display
        auto* frame = new CSlideshowFrame(screen);
        frame->ShowFullScreen(true, wxFULLSCREEN_ALL);
        frame->Raise();
        frame->SetFocus();
        frame->Start();
        return true;
    }
};

}  // namespace

}  // namespace orv::slideshow

wxIMPLEMENT_APP_NO_MAIN(orv::slideshow::CSlideshowApp);

int main(int argc, char** argv) {
    using namespace orv::slideshow;
    g_start.settingsPath = argc > 1 ? std::filesystem::path(argv[1]) : DefaultSettingsPath();
    g_start.settings = ReadSlideshowSettings(IniText::Load(g_start.settingsPath));
    if (g_start.settings.count == 0) {
        std::fputs("Error: SlideShow\n\n", stdout);
        return 0;
    }
    orv::gui::SkipGlAtToolkitStart(argc, argv);
    wxEntry(argc, argv);
    return 0;
}
