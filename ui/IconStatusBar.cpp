/*
 * Keeps an icon window fitted to the third status pane as the bar is resized, and gives a form and
 * its labels one background colour. The icon window is made when first needed and hidden, not
 * destroyed, when there is no icon or no room.
 */
#include "ui/IconStatusBar.h"

#include <wx/settings.h>
#include <wx/stattext.h>

namespace orv::ui {

CIconStatusBar::CIconStatusBar(wxWindow* parent, wxWindowID id) : wxStatusBar(parent, id, wxSTB_DEFAULT_STYLE) {
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        PlaceIcon();
        e.Skip();
    });
}

void CIconStatusBar::SetIcon(const wxBitmapBundle& icon) {
    icon_ = icon;
    PlaceIcon();
}

wxRect CIconStatusBar::IconRect() const {
    wxRect field;
    if (GetFieldsCount() < 3 || !GetFieldRect(2, field)) return {};
    // A field at (100, 2) with height 20 gives an 18 x 18 square at (101, 3); the floor of 0
    // covers heights below 2.
    const int side = std::max(0, field.height - 2);
    return {field.x + 1, field.y + 1, side, side};
}

void CIconStatusBar::PlaceIcon() {
    const wxRect r = IconRect();
    if (!icon_.IsOk() || r.IsEmpty()) {
        if (iconWindow_) iconWindow_->Hide();
        return;
    }
    if (!iconWindow_) iconWindow_ = new wxStaticBitmap(this, wxID_ANY, icon_);
    iconWindow_->SetBitmap(icon_);
    iconWindow_->SetSize(r);
    iconWindow_->Show();
}

CColorFormView::CColorFormView(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id), colour_(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)) {
    SetBackgroundColour(colour_);
}

void CColorFormView::SetBackgroundColor(const wxColour& colour) {
    colour_ = colour.IsOk() ? colour : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // Labels inherit the form's colours; text boxes and buttons never inherit a background.
    SetBackgroundColour(colour_);
    // Only direct children that exist now are recoloured; labels inside nested panels are not
    // reached.
    for (wxWindow* child : GetChildren())
        if (dynamic_cast<wxStaticText*>(child)) child->SetBackgroundColour(colour_);
}

void CIconStatusBar::DoUpdateStatusText(int number) {
    wxRect r;
    if (!GetFieldRect(number, r) || r.width <= 0 || r.height <= 0) return;
    if (paintDeferred_) {
        RefreshRect(r);
        return;
    }
    wxStatusBar::DoUpdateStatusText(number);
}

}  // namespace orv::ui
