// The Darkroom: a floating, half-transparent tool window over the picture windows with one-click
// corrections (sent to the active picture view), the colour-cast and red-eye picks (the view's
// own), and four tunings previewed live on the active picture: white balance, brightness and
// contrast, backlighting and fill flash. A tuning is kept as one undo step as soon as the picture
// is wanted for anything else (ImageDocumentModel::BeforeWork), and Undo Tuning puts the pixels
// back. Made on first use; closing hides it; DestroyPictureToolWindows destroys it, keeping an
// open tuning first.
#pragma once

#include <array>
#include <memory>

#include <wx/frame.h>

#include "photo/DarkroomModel.h"

class wxButton;
class wxSpinButton;
class wxSpinEvent;
class wxStaticText;

namespace orv::ui {
class CPercentageBar;
}

namespace photo {

class ImageCanvas;
class DarkroomEngine;

class DarkroomWindow : public wxFrame {
public:
    // Shows the window (made on first use) at the top right of the main window, or closes it.
    static void Toggle();
    static DarkroomWindow* Existing();
    // Destroys the window, keeping an open tuning first.
    static void DestroyWindow();
    // A picture view goes: a tuning on it ends without touching it further.
    static void Forget(ImageCanvas* canvas);

    // The controls, for the window's events and for tests.
    void MoveSlider(DarkroomSlider slider, int value);  // as a spin click or a bar drag would
    void PressButton(int command);                      // a one-click button or a pick (view command id)
    void PressUndoTuning();
    void PressClose();
    const DarkroomModel& Model() const { return model_; }
    orv::ui::CPercentageBar* Bar(DarkroomSlider slider) const { return sliders_[size_t(slider)].bar; }
    wxSpinButton* Spin(DarkroomSlider slider) const { return sliders_[size_t(slider)].spin; }
    wxString Label(DarkroomSlider slider) const;
    bool UndoTuningEnabled() const;

private:
    DarkroomWindow();
    ~DarkroomWindow() override;
    void Sync();
    void OnBar(wxCommandEvent& e);

    struct SliderControls {
        orv::ui::CPercentageBar* bar = nullptr;
        wxSpinButton* spin = nullptr;
        wxStaticText* label = nullptr;
    };
    std::array<SliderControls, kDarkroomSliders> sliders_{};
    wxButton* undoTuning_ = nullptr;
    std::unique_ptr<DarkroomEngine> engine_;
    DarkroomModel model_;
};

}  // namespace photo
