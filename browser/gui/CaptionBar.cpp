#include "browser/gui/CaptionBar.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv {

CMyDialogBar::CMyDialogBar(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
    SetBackgroundColour(Background());
    // One line of bold text with a small icon cell in front: the bar stays as low as the text.
    icon_ = new wxStaticBitmap(this, 1545, wxNullBitmap, wxDefaultPosition, wxSize(16, 16));
    icon_->SetBackgroundColour(Background());
    text_ = new wxStaticText(this, 1542, wxString(), wxDefaultPosition, wxDefaultSize,
                             wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_START);
    text_->SetBackgroundColour(Background());
    text_->SetForegroundColour(Foreground());
    text_->SetFont(text_->GetFont().Bold());
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(icon_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 2);
    // The text reaches the bar's right edge whatever its width.
    sizer->Add(text_, 1, wxALIGN_CENTER_VERTICAL);
    SetSizer(sizer);
}

void CMyDialogBar::SetCaption(const std::string& text, const wxBitmap& icon) {
    text_->SetLabel(orv::gui::ShownText(text));
    if (icon.IsOk()) {
        icon_->SetBitmap(icon);
        icon_->Refresh();
        icon_->Update();
    }
    Layout();
}

std::string CMyDialogBar::Caption() const { return orv::gui::TextFromToolkit(text_->GetLabel()); }

}  // namespace orv
