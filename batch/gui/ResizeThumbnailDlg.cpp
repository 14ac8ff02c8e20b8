/*
 * Connects the controls of the resize dialog to a ResizeModel that does the calculating. An edit
 * or a new unit goes to the model first, then ShowModel writes the model's state back to the
 * controls, because one change can alter other fields. The showing_ flag keeps the text handlers
 * from taking these writes for user input. Quality, sharpening and radius bypass this loop: they
 * are set once from the settings and read again on OK, which checks the radius, stores everything
 * and closes the dialog.
 */
#include "batch/gui/ResizeThumbnailDlg.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "batch/ImageManagerSettings.h"
#include "batch/gui/PictureSettingsDialogs.h"
#include "common/Notifier.h"
#include "common/gui/HelpPages.h"
#include "platform/profile/Profile.h"
#include "common/gui/ToolkitText.h"

namespace batch::gui {

// The settings and the profile are kept by reference and must outlive the dialog.
CResizeThumbnailDlg::CResizeThumbnailDlg(wxWindow* parent, ResizeSettings& settings, plat::Profile& profile,
                                         int64_t width, int64_t height, uint64_t fileSize, int sizeFlag)
    : settings_(settings), profile_(profile), model_(width, height, fileSize, settings.resolution, sizeFlag) {
    EnsureBatchXmlResource();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_RESIZE_THUMBNAIL");
    width_ = XRCCTRL(*this, "IDC_RESIZE_WIDTH", wxTextCtrl);
    height_ = XRCCTRL(*this, "IDC_RESIZE_HEIGHT", wxTextCtrl);
    resolution_ = XRCCTRL(*this, "IDC_RESIZE_RESOLUTION", wxTextCtrl);
    radius_ = XRCCTRL(*this, "IDC_RESIZE_RADIUS", wxTextCtrl);
    widthUnit_ = XRCCTRL(*this, "IDC_RESIZE_WIDTH_UNIT", wxChoice);
    heightUnit_ = XRCCTRL(*this, "IDC_RESIZE_HEIGHT_UNIT", wxChoice);
    resolutionUnit_ = XRCCTRL(*this, "IDC_RESIZE_RESOLUTION_UNIT", wxChoice);
    constraint_ = XRCCTRL(*this, "IDC_RESIZE_CONSTRAINT", wxChoice);
    quality_ = XRCCTRL(*this, "IDC_RESIZE_QUALITY", wxChoice);
    sharpen_ = XRCCTRL(*this, "IDC_RESIZE_SHARPEN", wxCheckBox);
    estimate_ = XRCCTRL(*this, "IDC_RESIZE_ESTIMATE", wxStaticText);
    originalSize_ = XRCCTRL(*this, "IDC_RESIZE_ORIG_SIZE", wxStaticText);

    // The model has to be opened before the first ShowModel, which reads its texts, units and
    // constraint.
    model_.Open(settings);
    if (sizeFlag) {
        XRCCTRL(*this, "IDC_RESIZE_ORIG_WIDTH", wxStaticText)->SetLabel(wxString::Format("%lld", (long long)width));
        XRCCTRL(*this, "IDC_RESIZE_ORIG_HEIGHT", wxStaticText)->SetLabel(wxString::Format("%lld", (long long)height));
        originalSize_->SetLabel(model_.OriginalSizeText());
    } else {
        // Without picture facts there is nothing to show in these labels, so they are greyed, and
        // ShowModel leaves the estimate alone.
        for (const char* name :
             {"IDC_RESIZE_ORIG_WIDTH", "IDC_RESIZE_ORIG_HEIGHT", "IDC_RESIZE_ORIG_SIZE", "IDC_RESIZE_ESTIMATE"})
            FindWindow(name)->Disable();
    }
    // A stored value outside the list is brought to its nearest end: 7 selects entry 2, -1 selects
    // entry 0.
    quality_->SetSelection(std::clamp(settings.resampleQuality, 0, 2));
    sharpen_->SetValue(settings.sharpen != 0);
    radius_->ChangeValue(FormatRadius(settings.sharpenRadius));
    ShowModel();

    // The model's text is fetched before the edit, so that a refused entry can be replaced by the
    // last accepted one. The lambda captures just the dialog pointer, and the handlers keep their
    // own copies of it.
    auto onEdit = [this](wxTextCtrl* edit, bool isWidth) {
        if (showing_) return;
        const std::string previous = isWidth ? model_.WidthText() : model_.HeightText();
        const std::string text = orv::gui::TextFromToolkit(edit->GetValue());
        if (!(isWidth ? model_.EditWidth(text) : model_.EditHeight(text))) return Refuse(edit, previous);
        ShowModel();
    };
    width_->Bind(wxEVT_TEXT, [this, onEdit](wxCommandEvent&) { onEdit(width_, true); });
    height_->Bind(wxEVT_TEXT, [this, onEdit](wxCommandEvent&) { onEdit(height_, false); });
    resolution_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (showing_) return;
        model_.EditResolution(orv::gui::TextFromToolkit(resolution_->GetValue()));
        ShowModel();
    });
    widthUnit_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        model_.ChangeWidthUnit(widthUnit_->GetSelection());
        ShowModel();
    });
    heightUnit_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        model_.ChangeHeightUnit(heightUnit_->GetSelection());
        ShowModel();
    });
    resolutionUnit_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        model_.ChangeResolutionUnit(resolutionUnit_->GetSelection());
        ShowModel();
    });
    constraint_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // After a refusal, ShowModel still runs and puts the choice back to the constraint the
        // model holds.
        if (!model_.ChangeConstraint(constraint_->GetSelection())) {
            ++beeps_;
            wxBell();
        }
        ShowModel();
    });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { orv::ShowHelpTopic(this, kOperationHelpTopics[kOpResize]); },
        wxID_HELP);

    // Fitting comes after the labels have their texts, as these affect the size needed. The
    // position is restored before moves are being remembered.
    Fit();
    RestoreDialogPosition(*this, profile_, kImageSizeSection);
    RememberDialogPosition(*this, profile_, kImageSizeSection);
}

void CResizeThumbnailDlg::ShowModel() {
    showing_ = true;
    auto set = [](wxTextCtrl* edit, const std::string& text) {
        // A field that already has the right text is left alone, since rewriting it would move the
        // caret while the user types.
        if (orv::gui::TextFromToolkit(edit->GetValue()) != text) edit->ChangeValue(orv::gui::ToolkitText(text));
    };
    set(width_, model_.WidthText());
    set(height_, model_.HeightText());
    set(resolution_, model_.ResolutionText());
    widthUnit_->SetSelection(model_.WidthUnit());
    heightUnit_->SetSelection(model_.HeightUnit());
    resolutionUnit_->SetSelection(model_.ResolutionUnit());
    constraint_->SetSelection(model_.Constraint());
    if (model_.SizeFlag()) estimate_->SetLabel(model_.EstimateText());
    showing_ = false;
}

// Beeps and puts the earlier text back, with the caret at its end so that typing can go on. The
// model is not told, as the text comes from it.
void CResizeThumbnailDlg::Refuse(wxTextCtrl* edit, const std::string& previous) {
    ++beeps_;
    wxBell();
    showing_ = true;
    edit->ChangeValue(orv::gui::ToolkitText(previous));
    edit->SetInsertionPointEnd();
    showing_ = false;
}

void CResizeThumbnailDlg::OnOk() {
    const double radius = ReadRealNumber(orv::gui::TextFromToolkit(radius_->GetValue()));
    // Both limits are accepted, so 0.1 and 250 pass while 0.05 does not. The negated form also
    // refuses a NaN, for which both comparisons are false. The dialog stays open with the entry
    // selected for retyping.
    if (!(radius >= 0.1 && radius <= 250)) {
        orv::GetNotifier().Show(orv::NoticeKind::Warning, "Please enter a number between 0.1 and 250.");
        radius_->SetFocus();
        radius_->SelectAll();
        return;
    }
    // These three values must reach the model before Store, which hands its state to the caller's
    // settings; Save then writes those to the profile.
    model_.quality = quality_->GetSelection();
    model_.sharpen = sharpen_->GetValue() ? 1 : 0;
    model_.sharpenRadius = radius;
    model_.Store(settings_);
    settings_.Save(profile_);
    EndModal(wxID_OK);
}

}  // namespace batch::gui
