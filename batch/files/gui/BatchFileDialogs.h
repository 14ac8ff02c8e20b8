// The file batch tools as the file lists open them: Rename Files and Change File Properties
// (modal dialogs; without paths they open empty, where only their undo file can be loaded) and
// the Organize wizard.
#pragma once

#include <string>
#include <vector>

class wxWindow;

namespace orv::batch::gui {

// Each returns when its window has closed.
void RunRenameFilesDialog(wxWindow* parent, const std::vector<std::string>& paths);
void RunChangeFilePropsDialog(wxWindow* parent, const std::vector<std::string>& paths);
void RunOrganizeWizard(wxWindow* parent, const std::vector<std::string>& paths);

// Whether the dialogs may open without a selection (an undo file of this run is there).
bool RenameUndoReady();
bool PropUndoReady();

}  // namespace orv::batch::gui
