// The data a selection offers to other programs.
//  - Dragging out: the private "OV10DataFormat" block first (the program's own tree and lists
//    move items by their ids with it), text/uri-list second (every other program).
//  - Copy and Cut Selection: x-special/gnome-copied-files, text/uri-list and
//    application/x-kde-cutselection; the private block never goes on the clipboard.
#pragma once

#include <string>
#include <vector>

#include <wx/dataobj.h>

#include "common/FileDropList.h"
#include "platform/shell/ShellId.h"

namespace orv {

// Offers item-ID lists for a drag; both forms are made from the lists when asked.
wxDataObject* MakeShellIdListDataObject(const std::vector<plat::shell::ShellId>& lists, const FileDropList& paths);

// Offers a copied (or cut) selection to other programs' paste.
wxDataObject* MakeCopiedFilesDataObject(const FileDropList& paths, bool cut);

wxDataFormat PrivateDragFormat();

// The first path of the file list a drag carries ("" when it carries none): where the dragged
// files come from, for the drop effect.
std::string CopyFirstDroppedPath(const wxDataObject& data);

}  // namespace orv
