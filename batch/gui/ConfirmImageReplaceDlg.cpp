/*
 * Shows the original picture of a batch job beside the newly built one and asks whether to save
 * it. The constructor loads the dialog, builds the new image through Rebuild and then fills both
 * views; OnSettings repeats these two steps after the job was edited. OnSave writes the result and
 * ends the dialog with a code for saved or failed, while Skip and Cancel end it with codes of
 * their own. The new image can be null, and captions, views and OnSave each handle that case.
 */
#include "batch/gui/ConfirmImageReplaceDlg.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <system_error>

#include "batch/ImageManagerFiles.h"
#include "common/ByteSizeText.h"
#include "common/gui/HelpPages.h"
#include "imaging/DibImage.h"
#include "imaging/gui/DibDraw.h"
#include "photo/gui/ImagePreviewWnd.h"
#include "common/gui/ShownText.h"

// Declared at global scope on purpose: inside batch::gui the same line would declare a different
// function.
void InitImageManagerXmlResource();

namespace batch::gui {

namespace {

// A picture as it is shown: over a checkerboard where it has a mask.
wxBitmap ShownBitmap(const img::CDibImage& picture) {
    // If no composite can be made, the picture is drawn without the checkerboard.
    if (picture.HasMask())
        if (auto board = MakeCheckerboardComposite(picture)) return img::DibToBitmap(board->dib);
    return img::DibToBitmap(picture.dib, picture.GetPalette());
}

// A null picture gives the bare path; otherwise a second line adds width and height, such as
// "(320, 200)".
std::string SizeCaption(const std::string& path, const img::CDibImage* picture) {
    if (!picture) return path;
    return path + "\n(" + std::to_string(picture->GetWidth()) + ", " + std::to_string(picture->GetHeight()) + ")";
}

}  // namespace

void EnsureImageManagerXmlResource() {
    static bool loaded = false;
    if (loaded) return;
    wxXmlResource::Get()->InitAllHandlers();
    InitImageManagerXmlResource();
    loaded = true;
}

CConfirmImageReplaceDlg::CConfirmImageReplaceDlg(wxWindow* parent, FileJob& job, img::CDibImage& original)
    : job_(job), original_(original) {
    EnsureImageManagerXmlResource();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_CONFIRM_IMAGE_REPLACE");
    originalCaption_ = XRCCTRL(*this, "IDC_CIR_ORIGINAL_CAPTION", wxStaticText);
    newCaption_ = XRCCTRL(*this, "IDC_CIR_NEW_CAPTION", wxStaticText);
    originalView_ = new photo::CImagePreviewWnd(this, wxID_ANY, wxDefaultPosition, wxSize(320, 260));
    newView_ = new photo::CImagePreviewWnd(this, wxID_ANY, wxDefaultPosition, wxSize(320, 260));
    wxXmlResource::Get()->AttachUnknownControl("IDC_CIR_ORIGINAL", originalView_, this);
    wxXmlResource::Get()->AttachUnknownControl("IDC_CIR_NEW", newView_, this);
    // The settings of a run that cannot show them (the sound, Fix) have no button.
    if (job_.settings.operation == kOpSound || job_.settings.operation == kOpFix)
        XRCCTRL(*this, "IDC_CIR_SETTINGS", wxButton)->Hide();

    XRCCTRL(*this, "IDC_CIR_SAVE", wxButton)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(false); });
    XRCCTRL(*this, "IDC_CIR_SAVE_ALL", wxButton)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(true); });
    XRCCTRL(*this, "IDC_CIR_SKIP", wxButton)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kConfirmSkip); });
    XRCCTRL(*this, "IDC_CIR_SETTINGS", wxButton)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSettings(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kConfirmCancel); }, wxID_CANCEL);
    // Help: the page of the run's operation; the question stays open.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            const int op = job_.settings.operation;
            // An operation outside the table passes -1 as the topic instead of reading past its
            // ends.
            orv::ShowHelpTopic(this, op >= 0 && op < kOperationCount ? kOperationHelpTopics[op] : -1);
        },
        wxID_HELP);
    // Turns off the toolkit's own Escape handling, so that the hook below decides the result code;
    // it skips the other keys so that they work as usual.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE) return EndModal(kConfirmCancel);
        e.Skip();
    });

    Rebuild();
    ShowPictures();
    Fit();
    CentreOnParent();
}

CConfirmImageReplaceDlg::~CConfirmImageReplaceDlg() {
    // The views read the pictures only while shown; they go with the dialog.
    originalView_->SetBitmap(wxBitmap());
    newView_->SetBitmap(wxBitmap());
}

// Replaces the new image and the captions but not the views, so ShowPictures has to follow.
void CConfirmImageReplaceDlg::Rebuild() {
    newImage_ = BuildNewImage(job_, original_);
    UpdateCaptions();
}

void CConfirmImageReplaceDlg::UpdateCaptions() {
    // A format change is judged by file size, other operations by picture dimensions. The
    // error_code overload does not throw, and a size that cannot be read is shown as 0.
    if (job_.settings.operation == kOpChangeFormat) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(job_.source, ec);
        originalCaption_->SetLabel(
            orv::gui::ShownText(job_.source + " (" + orv::FormatSizeInKilobytes(ec ? 0 : size) + ")"));
        newCaption_->SetLabel(orv::gui::ShownText(job_.target));
    } else {
        originalCaption_->SetLabel(orv::gui::ShownText(SizeCaption(job_.source, &original_)));
        newCaption_->SetLabel(orv::gui::ShownText(SizeCaption(job_.target, newImage_.get())));
    }
}

void CConfirmImageReplaceDlg::ShowPictures() {
    originalView_->SetBitmap(ShownBitmap(original_));
    // An empty bitmap clears the view, so no earlier result stays visible after a failed build.
    newView_->SetBitmap(newImage_ ? ShownBitmap(*newImage_) : wxBitmap());
}

void CConfirmImageReplaceDlg::OnSave(bool all) {
    if (!newImage_) {
        wxMessageBox("Nothing to save", GetTitle(), wxOK | wxICON_INFORMATION, this);
        return;
    }
    // The callback runs before the save, so it has taken effect even if this picture then fails.
    // savedPath_ is set only after a successful save.
    if (all && onSaveAll) onSaveAll();
    const std::string why = SaveConfirmedImage(job_, original_, newImage_.get());
    if (!why.empty()) return EndModal(kConfirmFailed);
    savedPath_ = job_.target;
    EndModal(kConfirmSaved);
}

void CConfirmImageReplaceDlg::OnSettings() {
    static constexpr const char* kButtons[] = {"IDC_CIR_SAVE", "IDC_CIR_SAVE_ALL", "IDC_CIR_SKIP", "IDC_CIR_SETTINGS"};
    // The buttons stay disabled while the settings are edited, so the job cannot be saved or
    // skipped halfway. A hidden settings button is still found by name.
    for (const char* name : kButtons) FindWindow(name)->Disable();
    FindWindow(wxID_CANCEL)->Disable();
    const int formatBefore = job_.optimize.formatIndex;
    // Without an editor, or when it returns false, the current image and captions stay.
    if (editSettings && editSettings(job_)) {
        // A new format choice gives the target its extension.
        if (job_.settings.operation == kOpChangeFormat && job_.optimize.formatIndex != formatBefore)
            job_.target =
                ReplaceFileExtension(job_.target, ChangeFormatExtension(job_.source, job_.optimize.formatIndex));
        Rebuild();
        ShowPictures();
        if (!newImage_) wxMessageBox("Fail to create image", GetTitle(), wxOK | wxICON_WARNING, this);
    }
    for (const char* name : kButtons) FindWindow(name)->Enable();
    FindWindow(wxID_CANCEL)->Enable();
}

}  // namespace batch::gui
