// The tabs of the MDI area (a notebook on this toolkit): each tab shows the icon of its
// document's content type, as the desktop's icon theme draws it, before the tab's text; and the
// tab under a point, for the tabs' context menu.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <wx/gdicmn.h>

class wxMDIChildFrame;
class wxMDIParentFrame;

namespace orv::textavo {

// Puts the icon of the file's content type on the child's tab (sniffed from its bytes where the
// file exists, else from `fallbackType`, e.g. "text/html" for a new HTML document). The icon
// stays through later title changes, which give the tab a bare label again.
void ShowTabIcon(wxMDIChildFrame* child, const std::filesystem::path& file, const std::string& fallbackType);

// The names of the icon shown on the child's tab ("text-x-csrc text-x-generic ..."), empty when
// none shows; and the tab's text.
std::string TabIconNames(wxMDIChildFrame* child);
std::string TabLabelText(wxMDIChildFrame* child);

// Calls `onRightClick` (after the click's own event) with the child whose tab was right-clicked;
// a click beside the tabs is left to the toolkit.
void BindTabRightClick(wxMDIParentFrame* frame, std::function<void(wxMDIChildFrame*)> onRightClick);

// The child whose tab is under the point (screen coordinates), or null.
wxMDIChildFrame* ChildOfTabAt(wxMDIParentFrame* frame, const wxPoint& screen);
// The screen rectangle of the child's tab (empty when it is not shown).
wxRect TabScreenRect(wxMDIChildFrame* child);

}  // namespace orv::textavo
