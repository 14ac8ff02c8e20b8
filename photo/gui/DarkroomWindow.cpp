/*
 * Runs the Darkroom tool window: one-click picture commands and sliders whose tuning is previewed
 * live and kept or dropped later. A slider move goes through MoveSlider to the model, which drives
 * DarkroomEngine through the IDarkroomEngine interface; Sync then copies the model's values back
 * into the controls. The engine works on the view's reduced copy where it can get one, and a
 * commit then renders the values again on the full picture. One window exists at a time, held in
 * g_darkroom, and closing it only hides it. Work that needs the picture first goes through a hook
 * that settles the open tuning.
 */
#include "photo/gui/DarkroomWindow.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>

#include "common/ResourceText.h"
#include "photo/ColorAdjustments.h"
#include "photo/ImageDocumentModel.h"
#include "photo/Levels.h"
#include "photo/gui/ImageView.h"
#include "photo/gui/ToolWindowPlace.h"
#include "platform/profile/Profile.h"
#include "ui/PercentageBar.h"
#include "common/gui/ToolkitText.h"

namespace photo {

// The tunings' engines on the picture of a view: its reduced copy below 100 %, else the picture.
class DarkroomEngine final : public IDarkroomEngine {
public:
    // Runs when the view ends its reduced preview by itself (a resize, a zoom, a command).
    std::function<void()> leave;
    ImageCanvas* canvas = nullptr;  // the view the open tuning works on

    // While a tuning is open its own view is asked, even if another one has become active.
    bool HasPicture() override {
        ImageCanvas* c = canvas ? canvas : ImageCanvas::Active();
        return c && c->ToolDocument()->HasPicture() && !c->IsBusy();
    }

    // Picks the picture to work on, then starts the engine of the chosen tuning there. `canvas` is
    // set only after the last check that can fail, so a refused start does not claim a view.
    bool Begin(DarkroomTuning tuning) override {
        ImageCanvas* c = ImageCanvas::Active();
        if (!c || c->IsBusy()) return false;
        ImageDocumentModel& document = *c->ToolDocument();
        reduced_ = c->SetReducedPreview(true, [this] {
            if (leave) leave();
        });
        // Called for its effect: only after it does IsReducedPreview tell whether the reduced copy
        // really exists.
        c->GetWorkImage();
        if (reduced_ && !c->IsReducedPreview()) {
            // No copy could be made: the tuning works on the picture itself.
            c->SetReducedPreview(false);
            reduced_ = false;
        }
        // The full picture is needed at once only when the preview works on it; with a reduced
        // copy this waits until Commit.
        if (!reduced_ && !document.EnsureFull()) return false;
        canvas = c;
        IPreviewDocument* work = c->WorkDocument();
        // Fetched after the choice above is final, so the engine gets the copy or the full picture
        // to match reduced_.
        img::CDibImage* image = c->GetWorkImage();
        // The reduced copy records no undo steps of its own; the commit on the full picture
        // records the one step.
        if (tuning == DarkroomTuning::BrightnessContrast) {
            brightnessContrast_.Begin(work, image, true);
            brightnessContrast_.SetPreview(true);
        } else {
            levels_.Init(work, image, true);
        }
        return true;
    }

    void SetGammas(double red, double green, double blue) override { levels_.SetGammas(red, green, blue); }

    // Passes on only the value that differs, so moving one slider does not set the other one
    // again.
    void SetBrightnessContrast(int brightness, int contrast) override {
        if (brightnessContrast_.Brightness() != brightness) brightnessContrast_.SetBrightness(brightness);
        if (brightnessContrast_.Contrast() != contrast) brightnessContrast_.SetContrast(contrast);
    }

    // Without a reduced copy the engine commits what it already works on. With one, the full
    // picture is obtained and rendered, and if it cannot be had the tuning is cancelled; the view
    // then leaves its preview on both paths.
    void Commit(DarkroomTuning tuning) override {
        ImageCanvas* c = canvas;
        // Cleared before the work starts, so Forget and MoveSlider no longer see a tuning open on
        // this view.
        canvas = nullptr;
        if (!c) return;
        const bool bc = tuning == DarkroomTuning::BrightnessContrast;
        if (!reduced_) {
            bc ? brightnessContrast_.Commit() : levels_.Commit();
            return;
        }
        // The values previewed on the reduced copy are rendered again on the full picture.
        reduced_ = false;
        ImageDocumentModel& document = *c->ToolDocument();
        if (document.EnsureFull()) {
            if (bc)
                brightnessContrast_.CommitOn(&document, &document.CurrentPage());
            else
                levels_.CommitOn(&document, &document.CurrentPage());
        } else {
            bc ? brightnessContrast_.Cancel() : levels_.Abort();
        }
        // Asked again because the view can end its preview by itself, as it does on a resize or a
        // zoom.
        if (c->IsReducedPreview()) c->SetReducedPreview(false);
    }

    void Cancel(DarkroomTuning tuning) override {
        ImageCanvas* c = canvas;
        canvas = nullptr;
        // The engine was started on the reduced copy's image, so it is ended before the view gives
        // that copy up.
        tuning == DarkroomTuning::BrightnessContrast ? brightnessContrast_.Cancel() : levels_.Abort();
        if (reduced_ && c && c->IsReducedPreview()) c->SetReducedPreview(false);
        reduced_ = false;
    }

private:
    BrightnessContrast brightnessContrast_;
    DarkroomLevels levels_;
    // Set by Begin and read by Commit and Cancel: true while the open tuning works on the view's
    // reduced copy.
    bool reduced_ = false;
};

namespace {

DarkroomWindow* g_darkroom = nullptr;  // UI thread only

// `tip` is the number of a text that ToolWindowText looks up, not the text itself.
struct ButtonSpec {
    int command;
    const char* label;
    unsigned tip;
};
// The one-click buttons and the picks, as the view's commands.
const ButtonSpec kButtons[] = {
    {kCmdAutoLevels, "Levels", 48011}, {kCmdAutoContrast, "Contrast", 48012},
    {kCmdReduceNoise, "Noise", 48010}, {kCmdSmartSharpen, "Sharpen", 48017},
    {kCmdBlur, "Blur", 48051},         {kCmdOldPhoto, "Old", 48018},
    {kCmdBlackAndWhite, "B/W", 48016}, {kCmdNegative, "Negative", 48014},
    {kCmdRedEye, "Red Eye", 47916},    {kCmdColorCast, "Cast", 48013},
};

struct SliderSpec {
    DarkroomSlider slider;
    const char* name;  // null: the value label names the slider (backlighting, fill flash)
    unsigned clickTip, slideTip;
};
// The order is that of the rows in the window. The controls are stored by the slider's own value,
// so rows can be moved here without touching sliders_, but Temperature must stay first of its
// group because the White Balance heading is added just before it.
const SliderSpec kSliders[] = {
    {DarkroomSlider::Backlight, nullptr, 48042, 48038},         {DarkroomSlider::FillFlash, nullptr, 48043, 48039},
    {DarkroomSlider::Brightness, "Brightness", 48035, 48033},   {DarkroomSlider::Contrast, "Contrast", 48036, 48034},
    {DarkroomSlider::Temperature, "Temperature", 48024, 48021}, {DarkroomSlider::Green, "Green", 48025, 48022},
};

}  // namespace

// Builds the controls from the two tables, connects the model to the engine, and installs the hook
// that settles an open tuning before other work on a picture.
DarkroomWindow::DarkroomWindow()
    : wxFrame(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxID_ANY, "Darkroom", wxDefaultPosition, wxDefaultSize,
              wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR | wxBORDER_SIMPLE | wxFRAME_FLOAT_ON_PARENT),
      engine_(std::make_unique<DarkroomEngine>()) {
    SetBackgroundColour(*wxBLACK);
    engine_->leave = [this] {
        // A call that arrives while the model is at work is ignored, so that a commit is not
        // started inside another operation.
        if (model_.Busy()) return;
        model_.CommitTuning();
        Sync();
    };
    model_.SetEngine(engine_.get());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(ToolWindowLabel(this, "Darkroom", wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE), 0, wxEXPAND | wxALL,
               4);

    sizer->Add(ToolWindowLabel(this, "Fix and Effect"), 0, wxLEFT | wxTOP, 6);
    auto* buttons = new wxGridSizer(5, 2, 2);
    for (const ButtonSpec& b : kButtons) {
        auto* button = new wxButton(this, wxID_ANY, b.label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        button->SetToolTip(ToolWindowText(b.tip));
        const int command = b.command;
        button->Bind(wxEVT_BUTTON, [this, command](wxCommandEvent&) { PressButton(command); });
        buttons->Add(button, 0, wxEXPAND);
    }
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 4);

    auto* tuningHead = new wxBoxSizer(wxHORIZONTAL);
    tuningHead->Add(ToolWindowLabel(this, "Tunning"), 1, wxALIGN_CENTRE_VERTICAL);
    undoTuning_ = new wxButton(this, wxID_ANY, "Undo");
    undoTuning_->SetToolTip(ToolWindowText(48020));
    undoTuning_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressUndoTuning(); });
    tuningHead->Add(undoTuning_, 0);
    sizer->Add(tuningHead, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);

    for (const SliderSpec& spec : kSliders) {
        if (spec.slider == DarkroomSlider::Temperature)
            sizer->Add(ToolWindowLabel(this, "White Balance"), 0, wxLEFT | wxTOP, 6);
        // Indexed by the slider's value, the same index that OnBar and Sync use to find these
        // controls again.
        SliderControls& c = sliders_[size_t(spec.slider)];
        const DarkroomRange range = RangeOf(spec.slider);
        auto* head = new wxBoxSizer(wxHORIZONTAL);
        if (spec.name) head->Add(ToolWindowLabel(this, spec.name), 1);
        c.label = ToolWindowLabel(this, wxString());
        // With a name in front the value label keeps its own width; without one it takes the whole
        // line.
        head->Add(c.label, spec.name ? 0 : 1);
        sizer->Add(head, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        c.bar = new orv::ui::CPercentageBar(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(160, 14)));
        // The bar has two parts, the value first and the rest second; OnBar reads the value back
        // from segment 0.
        const auto segments = BarSegments(spec.slider, range.initial);
        c.bar->AddSegment(segments.first, std::string(), kToolBarValueColour);
        c.bar->AddSegment(segments.second, std::string(), kToolBarRestColour);
        c.bar->SetStyle(0);
        c.bar->SetToolTip(ToolWindowText(spec.slideTip));
        c.bar->Bind(orv::ui::EVT_PERCENTAGE_CHANGED, &DarkroomWindow::OnBar, this);
        // The empty handler ends the event here; as a command event it would otherwise travel on
        // to the parent windows.
        c.bar->Bind(orv::ui::EVT_PERCENTAGE_DROP, [](wxCommandEvent&) {});
        row->Add(c.bar, 1, wxALIGN_CENTRE_VERTICAL);
        c.spin = new wxSpinButton(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_HORIZONTAL);
        c.spin->SetRange(range.min, range.max);
        c.spin->SetValue(range.initial);
        c.spin->SetToolTip(ToolWindowText(spec.clickTip));
        // Copied for the handler, which runs long after this loop has ended.
        const DarkroomSlider slider = spec.slider;
        c.spin->Bind(wxEVT_SPIN, [this, slider](wxSpinEvent& e) { MoveSlider(slider, e.GetPosition()); });
        row->Add(c.spin, 0, wxLEFT | wxALIGN_CENTRE_VERTICAL, 4);
        sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
    }
    sizer->AddSpacer(8);
    SetSizerAndFit(sizer);
    Sync();
    SeeThroughToolWindow(*this);
    // An ordinary close is vetoed and turned into hiding, so the window and its settings stay for
    // the next Toggle. A close that cannot be vetoed goes on to the default handling, which
    // destroys the window.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (!e.CanVeto()) {
            e.Skip();
            return;
        }
        e.Veto();
        PressClose();
    });
    // The picture is wanted for other work: the open tuning is kept first, unless the Darkroom
    // itself is rendering.
    ImageDocumentModel::SetBeforeWorkHook([](ImageDocumentModel&) {
        // The hook holds no window pointer of its own and looks at g_darkroom on each call, so it
        // does nothing once that is null.
        if (!g_darkroom || g_darkroom->model_.Tuning() == DarkroomTuning::None) return;
        g_darkroom->model_.BeforeWork();
        g_darkroom->Sync();
    });
}

DarkroomWindow::~DarkroomWindow() {
    // True when the window is deleted without DestroyWindow, for example together with its parent.
    // After DestroyWindow the pointer is null or names a newer window, whose hook must stay in
    // place.
    if (g_darkroom == this) {
        g_darkroom = nullptr;
        ImageDocumentModel::SetBeforeWorkHook(nullptr);
    }
    // A tuning still open is kept rather than dropped with its preview.
    model_.CommitTuning();
}

DarkroomWindow* DarkroomWindow::Existing() { return g_darkroom; }

// The window is created on first use and reused afterwards. A new frame starts hidden, so the
// first call goes on to place and show it.
void DarkroomWindow::Toggle() {
    if (!g_darkroom) g_darkroom = new DarkroomWindow();
    if (g_darkroom->IsShown()) {
        g_darkroom->PressClose();
        return;
    }
    PlacePictureToolWindow(*g_darkroom, orv::app::ToolWindow::Darkroom);
    g_darkroom->Show();
}

void DarkroomWindow::DestroyWindow() {
    if (!g_darkroom) return;
    DarkroomWindow* w = g_darkroom;
    // Committed while the window is still whole, since the frame itself may be deleted only later.
    w->model_.CommitTuning();
    // Destroy can put off deleting a top-level window until idle time; with the pointer cleared
    // first, a Toggle in between creates a new window instead of showing the dying one.
    g_darkroom = nullptr;
    ImageDocumentModel::SetBeforeWorkHook(nullptr);
    w->Destroy();
}

// Drops the open tuning if it belongs to this view, and does nothing for other views. The view
// must still be alive, because cancelling calls back into it to end its reduced preview.
void DarkroomWindow::Forget(ImageCanvas* canvas) {
    if (!g_darkroom || g_darkroom->engine_->canvas != canvas) return;
    // The view's pixels come back and its document records undo steps again.
    g_darkroom->model_.UndoTuning();
    g_darkroom->Sync();
}

wxString DarkroomWindow::Label(DarkroomSlider slider) const { return sliders_[size_t(slider)].label->GetLabel(); }

bool DarkroomWindow::UndoTuningEnabled() const { return undoTuning_->IsEnabled(); }

// Both the spin buttons and the bars end up here, so the switch between picture windows is handled
// in one place.
void DarkroomWindow::MoveSlider(DarkroomSlider slider, int value) {
    // A tuning open on another picture window is kept before this one's starts.
    if (engine_->canvas && engine_->canvas != ImageCanvas::Active()) model_.CommitTuning();
    model_.SetSlider(slider, value);
    Sync();
}

// Events that carry a number other than 0 are passed over. The bar that sent the event is found by
// comparing pointers, and its position in sliders_ is the slider.
void DarkroomWindow::OnBar(wxCommandEvent& e) {
    if (e.GetInt() != 0) return;
    for (int i = 0; i < kDarkroomSliders; ++i)
        if (sliders_[size_t(i)].bar == e.GetEventObject()) {
            const DarkroomSlider slider = DarkroomSlider(i);
            MoveSlider(slider, ValueFromBar(slider, sliders_[size_t(i)].bar->GetSegmentValue(0)));
            return;
        }
}

// The open tuning is committed first, so the command starts from the picture with the adjustment
// in it. With no active view only that commit happens.
void DarkroomWindow::PressButton(int command) {
    model_.CommitTuning();
    Sync();
    if (ImageCanvas* canvas = ImageCanvas::Active()) canvas->RunCommand(command);
}

// Drops only the tuning still open; one that was already committed is no longer the model's to
// take back.
void DarkroomWindow::PressUndoTuning() {
    model_.UndoTuning();
    Sync();
}

void DarkroomWindow::PressClose() {
    // Comes before hiding, so no preview is left open behind a window the user can no longer see.
    model_.CommitTuning();
    Sync();
    Hide();
    plat::AppProfile().WriteInt("Default", "darkroom", 0);
}

// Brings all the controls in line with the model, and is called after each operation that can
// change it. A control is written only when it differs, which spares needless repainting.
void DarkroomWindow::Sync() {
    const DarkroomTuning tuning = model_.Tuning();
    for (int i = 0; i < kDarkroomSliders; ++i) {
        const DarkroomSlider slider = DarkroomSlider(i);
        SliderControls& c = sliders_[size_t(i)];
        const int value = model_.Value(slider);
        const auto segments = BarSegments(slider, value);
        // A bar being dragged keeps its own segments (they follow the mouse).
        if (!c.bar->Model().Dragging() &&
            (c.bar->GetSegmentValue(0) != segments.first || c.bar->GetSegmentValue(1) != segments.second)) {
            c.bar->SetSegment(segments.first, std::string(), 0, kToolBarValueColour);
            c.bar->SetSegment(segments.second, std::string(), 1, kToolBarRestColour);
        }
        // Setting a spin button from code sends no wxEVT_SPIN, so this does not come back through
        // MoveSlider.
        if (c.spin->GetValue() != value) c.spin->SetValue(value);
        // The last argument is true for sliders of the open tuning, even at their initial value,
        // and for any slider that has been moved from it.
        const wxString label = orv::gui::ToolkitText(
            SliderLabel(slider, value, TuningOf(slider) == tuning || value != RangeOf(slider).initial));
        if (c.label->GetLabel() != label) c.label->SetLabel(label);
    }
    // Undo is offered only while a tuning is open, so it goes grey again after a commit.
    undoTuning_->Enable(tuning != DarkroomTuning::None);
}

}  // namespace photo
