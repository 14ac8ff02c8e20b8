// What the Darkroom and the Navigator share: their place in the main window's client area, their
// look (white labels on black, half transparent) and the colours of their bars.
#pragma once

#include <wx/colour.h>
#include <wx/string.h>

#include "app/core/ToolWindowPlacement.h"

class wxStaticText;
class wxTopLevelWindow;
class wxWindow;

namespace photo {

// Moves the window to its place in the main window's client area (nothing without a main window).
void PlacePictureToolWindow(wxTopLevelWindow& window, orv::app::ToolWindow which);
// Half transparent where the desktop allows it.
void SeeThroughToolWindow(wxTopLevelWindow& window);
wxStaticText* ToolWindowLabel(wxWindow* parent, const wxString& text, long style = 0);
wxString ToolWindowText(unsigned id);
// The bars' segments: the value (light green) and the rest (grey).
extern const wxColour kToolBarValueColour;
extern const wxColour kToolBarRestColour;

}  // namespace photo
