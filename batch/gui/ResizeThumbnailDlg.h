// The Resize and Thumbnail dialog: a thin window over ResizeModel. The caller hands in the
// resize settings and the picture's facts; after OK the settings hold the texts, units and
// choices (also stored in the profile section "image size") and TargetWidth/TargetHeight the
// size in pixels.
#pragma once

#include <wx/dialog.h>

#include <cstdint>

#include "batch/ResizeModel.h"
#include "batch/ResizeSettings.h"

class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace plat {
class Profile;
}

namespace batch::gui {

class CResizeThumbnailDlg : public wxDialog {
public:
    // sizeFlag 0: only the texts and units are edited (no picture facts, no computed sizes).
    CResizeThumbnailDlg(wxWindow* parent, ResizeSettings& settings, plat::Profile& profile, int64_t width,
                        int64_t height, uint64_t fileSize, int sizeFlag);

    int64_t TargetWidth() const { return model_.Width(); }
    int64_t TargetHeight() const { return model_.Height(); }
    const ResizeModel& Model() const { return model_; }

    wxTextCtrl* WidthEdit() const { return width_; }
    wxTextCtrl* HeightEdit() const { return height_; }
    wxTextCtrl* ResolutionEdit() const { return resolution_; }
    wxTextCtrl* RadiusEdit() const { return radius_; }
    wxChoice* WidthUnit() const { return widthUnit_; }
    wxChoice* HeightUnit() const { return heightUnit_; }
    wxChoice* Constraint() const { return constraint_; }
    wxStaticText* EstimateText() const { return estimate_; }
    // How many refusals beeped (for the dialog's tests).
    int BeepCount() const { return beeps_; }

private:
    void ShowModel();
    void Refuse(wxTextCtrl* edit, const std::string& previous);
    void OnOk();

    ResizeSettings& settings_;
    plat::Profile& profile_;
    ResizeModel model_;
    wxTextCtrl *width_ = nullptr, *height_ = nullptr, *resolution_ = nullptr, *radius_ = nullptr;
    wxChoice *widthUnit_ = nullptr, *heightUnit_ = nullptr, *resolutionUnit_ = nullptr, *constraint_ = nullptr,
             *quality_ = nullptr;
    wxCheckBox* sharpen_ = nullptr;
    wxStaticText *estimate_ = nullptr, *originalSize_ = nullptr;
    bool showing_ = false;
    int beeps_ = 0;
};

}  // namespace batch::gui
