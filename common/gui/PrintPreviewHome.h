// The one home of print previews: every viewer shows its preview frame through here, so the
// program knows when one is open (closing the program closes the preview first) and can close
// them all at its end.
#pragma once

#include <wx/string.h>

class wxPrintPreview;
class wxPreviewFrame;
class wxWindow;

namespace orv::gui {

// Shows the preview (which the frame takes) in a frame over `over`'s top-level window.
// appModal keeps the other windows disabled while it is open.
wxPreviewFrame* ShowPrintPreview(wxPrintPreview* preview, wxWindow* over, const wxString& title, bool appModal = true);
// True while a preview frame made here is open.
bool IsPrintPreviewOpen();
// Closes every open preview frame.
void CloseOpenPrintPreviews();

}  // namespace orv::gui
