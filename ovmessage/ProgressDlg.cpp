/*
 * Implements the progress window as a thin view over a ProgressModel. Messages reach Handle, which
 * changes the model; ShowView then copies the differences to the controls, at once for a sent
 * message and later, from the pump or the idle event, for a posted one. The Cancel and Pause
 * buttons go through the same model, so the caller learns of a cancel by asking for it. The window
 * and its caller's handle can end in either order: gone_ marks a window on its way out, and
 * handle_ is cleared once the caller has freed the handle.
 */
#include "ovmessage/ProgressDlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <mutex>

#include "ovmessage/core/MessageTexts.h"
#include "common/gui/ShownText.h"

// Declared at global scope because that is where the generated function lives; inside the
// namespace it would name a different function.
void InitOVMessageXmlResource();  // made by wxrc from resources/OVMessage/ovmessage.xrc

namespace orv::ovmessage {

namespace {

wxString Wx(const std::string& s) { return orv::gui::ShownText(s); }

template <typename T>
T* Child(wxWindow* dlg, const char* name) {
    // The search stays within `dlg`, and the cast also gives null for a control of another type,
    // so Build can test both cases with one check.
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, dlg));
}

}  // namespace

bool LoadLibraryResources() {
    // The static initializer runs the setup on the first call and not again, which keeps the
    // handlers and resources from being registered twice when both dialogs are used.
    static bool loaded = [] {
        // The icon is a PNG inside the library; the host may not have added the decoder.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        wxXmlResource::Get()->InitAllHandlers();
        InitOVMessageXmlResource();
        return true;
    }();
    return loaded;
}

// Makes the object without a toolkit window; that comes in Build, so a failure can be reported to
// Make.
ProgressDlg::ProgressDlg(const _PROGRESS_INIT& init, ProgressWindow* handle)
    : model_(init.nKind, LibraryText(kTextPleaseWait)), handle_(handle) {}

ProgressDlg* ProgressDlg::Make(const _PROGRESS_INIT& init, ProgressWindow* handle) {
    if (!wxTheApp || !LoadLibraryResources()) return nullptr;
    auto* dlg = new ProgressDlg(init, handle);
    if (!dlg->Build(init.pParentWnd, init.bShowPause != 0)) {
        if (dlg->GetHandle())
            dlg->Destroy();
        else
            delete dlg;
        return nullptr;
    }
    return dlg;
}

bool ProgressDlg::Build(wxWindow* parent, bool showPause) {
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "ProgressDlg")) return false;
    status_ = Child<wxStaticText>(this, "status");
    filePercent_ = Child<wxStaticText>(this, "filePercent");
    totalPercent_ = Child<wxStaticText>(this, "totalPercent");
    fileBar_ = Child<wxGauge>(this, "fileBar");
    totalBar_ = Child<wxGauge>(this, "totalBar");
    cancel_ = dynamic_cast<wxButton*>(FindWindow(wxID_CANCEL));
    pause_ = Child<wxButton>(this, "pause");
    // The other methods use these pointers unchecked, so all seven must be found. The test comes
    // before any handler is bound or the parent disabled, so a failed build leaves neither behind.
    if (!status_ || !filePercent_ || !totalPercent_ || !fileBar_ || !totalBar_ || !cancel_ || !pause_) return false;
    SetClientSize(ConvertDialogToPixels(wxSize(305, 85)));
    cancel_->SetToolTip(Wx(LibraryText(kTextTipCancel)));
    totalBar_->SetToolTip(Wx(LibraryText(kTextTipTotal)));
    fileBar_->SetToolTip(Wx(LibraryText(kTextTipFile)));
    pause_->Show(showPause);
    cancel_->SetDefault();
    cancel_->MoveBeforeInTabOrder(pause_);
    // Records the opening status as already shown, so ShowView leaves the label alone until the
    // model's status differs from it.
    shown_.status = model_.View().status;
    Bind(wxEVT_BUTTON, &ProgressDlg::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &ProgressDlg::OnPause, this, pause_->GetId());
    Bind(wxEVT_CLOSE_WINDOW, &ProgressDlg::OnCloseBox, this);
    Bind(wxEVT_IDLE, &ProgressDlg::OnIdle, this);
    // The session's end is announced to the application; the window listens while it lives.
    wxTheApp->Bind(wxEVT_QUERY_END_SESSION, &ProgressDlg::OnQueryEndSession, this);
    wxTheApp->Bind(wxEVT_END_SESSION, &ProgressDlg::OnEndSession, this);
    hooked_ = true;
    // Done last, when nothing can fail any more; a parent disabled earlier would stay so after a
    // failed build.
    if (parent) parent->Disable();
    return true;
}

void ProgressDlg::ShowRaised() {
    Show();
    Raise();
    // The default button takes the focus, so Enter cancels as Escape does.
    cancel_->SetFocus();
}

// Destroy deletes the window later, so the closing paths take the session handlers off the
// application themselves. hooked_ makes a repeated call, such as the one from the destructor, do
// nothing.
void ProgressDlg::Unhook() {
    if (!hooked_) return;
    hooked_ = false;
    if (wxTheApp) {
        wxTheApp->Unbind(wxEVT_QUERY_END_SESSION, &ProgressDlg::OnQueryEndSession, this);
        wxTheApp->Unbind(wxEVT_END_SESSION, &ProgressDlg::OnEndSession, this);
    }
}

void ProgressDlg::ShowView() {
    const ProgressView& v = model_.View();
    // The range goes first so that the new position fits: moving from 0-100 to 0-1000 at 500, the
    // position would be out of range the other way round.
    if (v.fileRange != shown_.fileRange) fileBar_->SetRange(v.fileRange);
    // Compared with the gauge itself and not with shown_, since setting a smaller range can
    // already have moved the bar.
    if (v.filePos != fileBar_->GetValue()) fileBar_->SetValue(v.filePos);
    if (v.totalRange != shown_.totalRange) totalBar_->SetRange(v.totalRange);
    if (v.totalPos != totalBar_->GetValue()) totalBar_->SetValue(v.totalPos);
    if (v.filePercent != shown_.filePercent)
        filePercent_->SetLabel(wxString::Format("%lld%%", (long long)v.filePercent));
    if (v.totalPercent != shown_.totalPercent)
        totalPercent_->SetLabel(wxString::Format("%lld%%", (long long)v.totalPercent));
    if (v.status != shown_.status) status_->SetLabelText(Wx(v.status));
    if (v.cancelEnabled != cancel_->IsEnabled()) cancel_->Enable(v.cancelEnabled);
    if (v.pauseEnabled != pause_->IsEnabled()) pause_->Enable(v.pauseEnabled);
    shown_ = v;
    viewPending_ = false;
}

void ProgressDlg::OnIdle(wxIdleEvent& event) {
    // Lets the toolkit's own idle work go on as well.
    event.Skip();
    ShowPending();
}

intptr_t ProgressDlg::Handle(uint32_t message, uintptr_t wParam, intptr_t lParam, const char* text, bool showNow) {
    if (gone_) return 0;
    // Only the low 32 bits count and they are read as signed, so a wParam of 0xFFFFFFFF arrives as
    // -1. For SET_STATUS this value is a cut pointer and is not used; the string comes in `text`.
    auto w = int32_t(uint32_t(wParam));
    auto l = int32_t(uint32_t(uint64_t(lParam)));
    intptr_t answer = 0;
    switch (message) {
    case WM_OV_PROGRESS_SET_POS: answer = model_.SetPos(w, l); break;
    case WM_OV_PROGRESS_SET_TOTAL_RANGE: answer = model_.SetTotalRange(w, l); break;
    case WM_OV_PROGRESS_SET_FILE_RANGE: answer = model_.SetFileRange(w, l); break;
    case WM_OV_PROGRESS_SET_STATUS: answer = model_.SetStatus(text ? text : "", l); break;
    // Returns before the display step, so a caller can poll this often without touching the
    // controls.
    case WM_OV_PROGRESS_IS_CANCELLED: return model_.IsCancelled();
    case WM_OV_PROGRESS_STOP: answer = model_.Stop(); break;
    default: return 0;
    }
    // Every control update costs a round through the toolkit: a burst of posts (one pair per
    // block of a transfer) is shown once, with its last values.
    if (showNow)
        ShowView();
    else
        viewPending_ = true;
    return answer;
}

void ProgressDlg::InitBatch(int totalFirst, int totalLast, int fileLow, int fileHigh, const std::string& caption) {
    // Unlike a posted message, a new batch is shown at once, title included.
    if (gone_) return;
    model_.Init(totalFirst, totalLast, fileLow, fileHigh);
    SetTitle(Wx(ToValidUtf8(caption)));
    ShowView();
}

void ProgressDlg::CloseFromCaller() {
    // CloseHandle has already deleted the handle, so it must be forgotten even when the window is
    // already going; otherwise the destructor would write into freed memory.
    handle_ = nullptr;
    // A window that is already gone has had its Destroy, and must not get a second.
    if (gone_) return;
    gone_ = true;
    Unhook();
    Destroy();
}

void ProgressDlg::DoCancel() {
    // The window stays open after a cancel; closing it remains the caller's task, through
    // WM_OV_PROGRESS_CLOSE.
    if (model_.Cancel()) ShowView();
}

void ProgressDlg::OnCancel(wxCommandEvent&) {
    if (!gone_) DoCancel();
}

void ProgressDlg::OnPause(wxCommandEvent&) {
    if (!gone_ && model_.Pause()) ShowView();
}

void ProgressDlg::OnCloseBox(wxCloseEvent& event) {
    if (!event.CanVeto()) {
        // The toolkit insists (the application is going away): the window goes, the handle stays
        // and answers 0 from now on.
        gone_ = true;
        Unhook();
        Destroy();
        return;
    }
    event.Veto();  // the window never closes itself
    // When the model sees nothing to ask about, the click on the close box has no effect.
    if (gone_ || !model_.CloseAsks()) return;
    wxMessageDialog box(this, Wx(LibraryText(kTextCloseQuestion)), Wx(LibraryText(kTextCaption)),
                        wxYES_NO | wxICON_QUESTION);
    if (box.ShowModal() == wxID_YES && !gone_) DoCancel();
}

void ProgressDlg::OnQueryEndSession(wxCloseEvent& event) {
    event.Skip();  // other windows of the application decide too
    if (gone_) return;
    unsigned warning = model_.QueryEndSession();
    // Zero means there is no objection; any other value is the ID of the warning text. If the
    // event cannot be vetoed, the warning is left out, as it could not stop the session's end.
    if (warning == 0 || !event.CanVeto()) return;
    wxMessageDialog box(this, Wx(LibraryText(warning)), Wx(LibraryText(kTextCaption)), wxOK | wxICON_WARNING);
    box.ShowModal();
    event.Veto();
    // Takes back the Skip from the top, so that no later handler processes the event after the
    // veto.
    event.Skip(false);
}

void ProgressDlg::OnEndSession(wxCloseEvent& event) {
    event.Skip();
    if (gone_) return;
    model_.EndSession();
    // Shown at once and not left to the idle event, which may not come again while the session is
    // ending.
    ShowView();
}

ProgressDlg::~ProgressDlg() {
    // However the window goes (the caller's CLOSE, or the toolkit at the application's end),
    // its handle stops reaching it.
    gone_ = true;
    Unhook();
    // Still set only if the caller has not closed the handle. The handle then outlives the window,
    // and its null dlg makes later messages answer 0 until the caller frees it.
    if (handle_) handle_->dlg = nullptr;
}

}  // namespace orv::ovmessage
