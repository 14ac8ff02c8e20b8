#pragma once
// Shows a ShellMenu as a wxMenu (themed icons as bitmaps, mnemonics, the default entry in bold)
// and answers the chosen command id.
#include <memory>

#include <wx/gdicmn.h>

#include "browser/ShellContextMenu.h"

class wxMenu;
class wxWindow;

namespace orv {

// The wxMenu of a model; entries keep their ids.
std::unique_ptr<wxMenu> MakeShellWxMenu(const ShellMenu& menu);

// Pops the menu up at a screen point of `owner` (wxDefaultPosition: at the pointer) and answers
// the chosen id, 0 when the menu was closed without a choice.
int PopupShellMenu(wxWindow* owner, const ShellMenu& menu, const wxPoint& screen);

}  // namespace orv
