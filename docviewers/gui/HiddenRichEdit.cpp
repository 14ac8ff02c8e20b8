#include "docviewers/gui/HiddenRichEdit.h"

#include <wx/richtext/richtextctrl.h>

namespace orv::doc {

namespace {

// The toolkit's rich-text control keeps no length limit of its own: this one refuses text past
// the limit (cutting a longer insert short) and tells its owner as a plain text control does.
class LimitedRichTextCtrl : public wxRichTextCtrl {
public:
    LimitedRichTextCtrl(wxWindow* parent, long style)
        : wxRichTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, parent->GetClientSize(), style) {}

    void SetMaxLength(unsigned long len) override { limit_ = long(len); }

    void DoWriteText(const wxString& value, int flags = 0) override {
        if (limit_ <= 0) {
            wxRichTextCtrl::DoWriteText(value, flags);
            return;
        }
        const long room = limit_ - GetLastPosition();
        if (room <= 0 || long(value.length()) > room) {
            if (room > 0) wxRichTextCtrl::DoWriteText(value.Left(size_t(room)), flags);
            wxCommandEvent event(wxEVT_TEXT_MAXLEN, GetId());
            event.SetEventObject(this);
            event.SetString(value);
            ProcessWindowEvent(event);
            return;
        }
        wxRichTextCtrl::DoWriteText(value, flags);
    }

private:
    long limit_ = 0;
};

}  // namespace

wxRichTextCtrl* CreateHiddenRichEdit(wxWindow* parent) {
    if (!parent) return nullptr;
    // Created hidden: Hide() before Create would need two-step creation, which the subclass
    // constructor does not offer, so the control is hidden at once and never drawn.
    auto* ctrl = new LimitedRichTextCtrl(parent, wxRE_MULTILINE | wxRE_READONLY | wxVSCROLL | wxHSCROLL);
    ctrl->Hide();
    ctrl->SetMaxLength(kHiddenRichEditLimit);
    ctrl->Clear();
    return ctrl;
}

}  // namespace orv::doc
