/*
 * Keeps the crop dialog and the histogram window, one of each, and the holder of the active tool.
 * The crop dialog's buttons act on the tool through PictureToolHolder, and the tool answers
 * through the hooks set in RegisterCrop, so neither keeps a pointer to the other. The histogram
 * window counts what its canvas shows, at once in ShowFor and later, through the event queue,
 * after Changed. Documents and canvases are not owned, so Forget has to be called before they go.
 */
#include "photo/gui/PictureTools.h"

#include <algorithm>
#include <mutex>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "app/core/FrameBars.h"
#include "common/Notifier.h"
#include "photo/CropTool.h"
#include "photo/ImageDocumentModel.h"
#include "photo/gui/DarkroomWindow.h"
#include "photo/gui/HistogramView.h"
#include "photo/gui/NavigatorWindow.h"
#include "photo/gui/ImageView.h"
#include "platform/profile/Profile.h"

// Declared outside the namespace because the generated function is global; inside photo this would
// name another function.
void InitPhotoToolsXmlResource();  // made by wxrc from resources/Orvix/phototools.xrc

namespace photo {

namespace {

ActiveToolHolder* g_holder = nullptr;
CropDialog* g_cropDialog = nullptr;
HistogramWindow* g_histogram = nullptr;

// Has to run before a window is loaded by name: the handlers build the controls and the second
// call registers the resources.
void InitResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        wxXmlResource::Get()->InitAllHandlers();
        InitPhotoToolsXmlResource();
    });
}

// The hooks look the dialog up at each call instead of capturing it, so they do nothing once it is
// destroyed and find a new one if it is made again.
void RegisterCrop(ActiveToolHolder& holder) {
    CropToolHooks hooks;
    hooks.cropType = [] { return CropDialog::CropType(); };
    hooks.dialogTool = [](bool holds) {
        if (CropDialog* d = CropDialog::Existing()) d->SetHoldsTool(holds);
    };
    hooks.hideDialog = [] {
        if (CropDialog* d = CropDialog::Existing()) d->Hide();
    };
    hooks.message = [](const std::string& text) { orv::GetNotifier().Show(orv::NoticeKind::Information, text); };
    RegisterCropTool(holder, std::move(hooks));
}

// Tool windows see through a little where the desktop allows it.
void SeeThrough(wxTopLevelWindow& window) {
    if (window.CanSetTransparent()) window.SetTransparent(150);
}

}  // namespace

ActiveToolHolder& PictureToolHolder() {
    static ActiveToolHolder own;
    static ActiveToolHolder* registered = nullptr;
    ActiveToolHolder& holder = g_holder ? *g_holder : own;
    // Remembers which holder was set up last, so the crop tool is registered again when
    // SetPictureToolHolder switches to another holder, but not on each call.
    if (registered != &holder) {
        RegisterCrop(holder);
        registered = &holder;
        orv::app::SetImageToolWindowsHook([] { DestroyPictureToolWindows(); });
    }
    return holder;
}

// The holder is not owned: pass null before it goes, and the next PictureToolHolder falls back to
// its own static one.
void SetPictureToolHolder(ActiveToolHolder* holder) { g_holder = holder; }

void DestroyPictureToolWindows() {
    // Comes first, while the crop dialog that the tool's hooks look up still exists.
    PictureToolHolder().FreeActiveTool();
    DarkroomWindow::DestroyWindow();
    NavigatorWindow::DestroyWindow();
    if (g_cropDialog) {
        // Destroy may delete the window only later, so the pointer is cleared at once and Get can
        // make a new dialog meanwhile.
        g_cropDialog->Destroy();
        g_cropDialog = nullptr;
    }
    if (g_histogram) {
        g_histogram->Destroy();
        g_histogram = nullptr;
    }
}

// ---- crop dialog ----

CropDialog& CropDialog::Get() {
    if (!g_cropDialog) g_cropDialog = new CropDialog();
    return *g_cropDialog;
}

CropDialog* CropDialog::Existing() { return g_cropDialog; }

CropDialog::CropDialog() {
    InitResources();
    wxXmlResource::Get()->LoadDialog(this, nullptr, "IDD_CROP");
    for (int i = 0; i < 6; ++i) {
        types_[i] = XRCCTRL(*this, ("IDC_CROP_TYPE" + std::to_string(i)).c_str(), wxRadioButton);
        types_[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { ChooseType(i); });
    }
    crop_ = XRCCTRL(*this, "IDC_CROP", wxButton);
    crop_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressCrop(); });
    XRCCTRL(*this, "IDC_CROP_CLOSE", wxButton)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressClose(); });
    // An ordinary close becomes PressClose, which halts the tool and stores the position; a close
    // that cannot be vetoed goes on to the default handling.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (!e.CanVeto()) {
            e.Skip();
            return;
        }
        e.Veto();
        PressClose();
    });
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        // Destroy events of child controls travel up to here too, hence the first test; the second
        // keeps a late event of an old dialog from clearing the pointer to a newer one.
        if (e.GetWindow() == this && g_cropDialog == this) g_cropDialog = nullptr;
        e.Skip();
    });
    const int type = CropType();
    // The profile can hold any number, so it is checked before it is used as an index; outside
    // 0..5 no button is set here.
    if (type >= 0 && type < 6) types_[type]->SetValue(true);
    SeeThrough(*this);
    UpdateCropButton();
}

int CropDialog::CropType() { return plat::AppProfile().GetInt("crop", "type", kDefaultCropType); }

void CropDialog::SetHoldsTool(bool holds) {
    holdsTool_ = holds;
    UpdateCropButton();
}

bool CropDialog::CropEnabled() const { return crop_ && crop_->IsEnabled(); }

void CropDialog::UpdateCropButton() {
    if (crop_) crop_->Enable(holdsTool_);
}

void CropDialog::ChooseType(int type) {
    if (type < 0 || type > 5) return;
    // Needed when the call does not come from a click. SetValue sends no event, so this does not
    // call ChooseType again.
    if (!types_[type]->GetValue()) types_[type]->SetValue(true);
    // Written before the aspect is applied again, because the tool's cropType hook reads the type
    // back from the profile.
    plat::AppProfile().WriteInt("crop", "type", type);
    CropToolReapplyAspect(PictureToolHolder());
}

void CropDialog::PressCrop() { CropToolCommit(PictureToolHolder()); }

void CropDialog::PressClose() {
    if (ActiveCropData(PictureToolHolder()))
        CropToolHalt(PictureToolHolder());
    else
        Hide();
    Remember();
}

void CropDialog::Remember() {
    const wxPoint at = GetPosition();
    plat::AppProfile().WriteInt("Crop", "x", at.x);
    plat::AppProfile().WriteInt("Crop", "y", at.y);
}

void CropDialog::ShowNear() {
    plat::Profile& profile = plat::AppProfile();
    // -1 stands for a place not stored yet.
    const int x = profile.GetInt("Crop", "x", -1), y = profile.GetInt("Crop", "y", -1);
    if (x >= 0 && y >= 0) {
        Move(x, y);
    } else if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr) {
        // First time: beside the main window's right edge, clear of the picture's middle.
        const wxRect r = top->GetScreenRect();
        // With a right edge at 1919 and a width of 300, x is 1919 - 300 - 24 = 1595; the maximum
        // keeps a wide dialog from starting left of the main window.
        Move(std::max(r.GetLeft(), r.GetRight() - GetSize().x - 24), r.GetTop() + 140);
    }
    Show();
}

// ---- histogram window ----

HistogramWindow& HistogramWindow::Get() {
    if (!g_histogram) g_histogram = new HistogramWindow();
    return *g_histogram;
}

HistogramWindow* HistogramWindow::Existing() { return g_histogram; }

HistogramWindow::HistogramWindow() {
    InitResources();
    wxXmlResource::Get()->LoadFrame(this, wxTheApp ? wxTheApp->GetTopWindow() : nullptr, "IDD_HISTOGRAM");
    view_ = new HistogramView(this, wxID_ANY, true);
    // Puts the view in the place the resource reserves for it under this name.
    wxXmlResource::Get()->AttachUnknownControl("IDC_HISTOGRAM_VIEW", view_, this);
    // The 256 x 100 bars inside the view's one-pixel frame fill the client area.
    SetClientSize(view_->GetMinSize());
    // The window closes only with its toggle command or with the main frame.
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
        if (!e.CanVeto())
            e.Skip();
        else
            e.Veto();
    });
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        if (e.GetWindow() == this && g_histogram == this) g_histogram = nullptr;
        e.Skip();
    });
    SeeThrough(*this);
}

void HistogramWindow::ShowFor(ImageCanvas* canvas) {
    canvas_ = canvas;
    document_ = canvas ? canvas->ToolDocument() : nullptr;
    Recount();
    if (IsShown()) return;
    // Only the first showing places the window; later ones leave it where the user moved it.
    if (!placed_) {
        // First time: at the main window's right edge, below the crop dialog's place.
        placed_ = true;
        if (wxWindow* top = GetParent()) {
            const wxRect r = top->GetScreenRect();
            Move(std::max(r.GetLeft(), r.GetRight() - GetSize().x - 24), r.GetTop() + 420);
        }
    }
    Show();
}

void HistogramWindow::Changed(ImageDocumentModel* document) {
    HistogramWindow* w = g_histogram;
    // One recount serves a burst: three changes before the event loop runs again queue a single
    // call, as pending_ is set by the first.
    if (!w || w->document_ != document || !document || w->pending_) return;
    w->pending_ = true;
    w->CallAfter([w] {
        // Cleared before counting, so a change from here on queues a new recount.
        w->pending_ = false;
        w->Recount();
    });
}

void HistogramWindow::Forget(ImageDocumentModel* document) {
    if (g_histogram && g_histogram->document_ == document) {
        g_histogram->document_ = nullptr;
        // A recount still queued then finds no canvas and clears the counts instead of reading a
        // picture that is gone.
        g_histogram->canvas_ = nullptr;
        g_histogram->histogram_.Clear();
        g_histogram->view_->SetHistogram(nullptr);
        g_histogram->view_->Refresh();
    }
}

void HistogramWindow::Recount() {
    ++recounts_;
    img::CDibImage* shown = canvas_ ? canvas_->ShownPicture() : nullptr;
    if (shown)
        histogram_.CalculateImage(*shown);
    else
        histogram_.Clear();
    // The view gets a pointer to the member, not null as after Forget, so this has to be set again
    // each time.
    view_->SetHistogram(&histogram_);
    view_->Refresh();
}

}  // namespace photo
