#pragma once
// CMyDialogBar: the caption bar at the top of a list pane: an icon and a bold text, light on the
// panes' dark grey.
#include <string>

#include <wx/bitmap.h>
#include <wx/panel.h>

class wxStaticBitmap;
class wxStaticText;

namespace orv {

class CMyDialogBar : public wxPanel {
public:
    explicit CMyDialogBar(wxWindow* parent, wxWindowID id = wxID_ANY);

    // The text, and the icon when one is given (the old one stays otherwise).
    void SetCaption(const std::string& text, const wxBitmap& icon = wxNullBitmap);
    std::string Caption() const;

    static wxColour Background() { return wxColour(88, 92, 98); }
    static wxColour Foreground() { return wxColour(239, 243, 255); }

private:
    wxStaticBitmap* icon_ = nullptr;
    wxStaticText* text_ = nullptr;
};

}  // namespace orv
