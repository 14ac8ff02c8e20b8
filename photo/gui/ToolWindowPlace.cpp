/*
 * Places the picture tool windows over the main window and gives them their common look, with the
 * layout itself worked out by PlaceToolWindow.
 */
#include "photo/gui/ToolWindowPlace.h"

#include <wx/app.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include "common/ResourceText.h"
#include "common/gui/ToolkitText.h"

namespace photo {

void PlacePictureToolWindow(wxTopLevelWindow& window, orv::app::ToolWindow which) {
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (!top || top == &window) return;
    const wxRect client = top->GetClientRect();
    const wxPoint origin = top->ClientToScreen(client.GetPosition());
    orv::app::ToolWindowArea area;
    // Left, top, right and bottom in screen coordinates, as Move needs for a top-level window: an
    // origin of (100, 80) and a client size of 800 x 600 give 100, 80, 900, 680.
    area.frameClient = {origin.x, origin.y, origin.x + client.width, origin.y + client.height};
    const wxSize size = window.GetSize();
    const orv::app::Point p = orv::app::PlaceToolWindow(which, area, size.x, size.y);
    window.Move(p.x, p.y);
}

// The header's extern declarations make these constants visible to other files; they are built at
// start-up, so other static initialisers must not rely on them.
const wxColour kToolBarValueColour(132, 247, 57);
const wxColour kToolBarRestColour(192, 192, 192);

void SeeThroughToolWindow(wxTopLevelWindow& window) {
    if (window.CanSetTransparent()) window.SetTransparent(150);
}

wxStaticText* ToolWindowLabel(wxWindow* parent, const wxString& text, long style) {
    auto* s = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style);
    s->SetBackgroundColour(*wxBLACK);
    s->SetForegroundColour(*wxWHITE);
    return s;
}

wxString ToolWindowText(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }

}  // namespace photo
