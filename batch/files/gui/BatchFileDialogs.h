// The file batch tools as the file lists open them: Rename Files and Change File Properties
// (modal dialogs; without paths they open empty, where only their undo file can be loaded) and
// the Organize wizard.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/files/Organize.h"

class wxWindow;

namespace orv::batch::gui {

// Each returns when its window has closed.
void RunRenameFilesDialog(wxWindow* parent, const std::vector<std::string>& paths);
void RunChangeFilePropsDialog(wxWindow* parent, const std::vector<std::string>& paths);
void RunOrganizeWizard(wxWindow* parent, const std::vector<std::string>& paths);
// The wizard over items of a list: each run asks `recordOf` (on this thread, before the run
// starts) for every item's path and time; an item whose record is gone stops the run.
using OrganizeRecordQuery = std::function<std::optional<OrganizeRecord>(const std::string& item)>;
void RunOrganizeWizard(wxWindow* parent, const std::vector<std::string>& items, OrganizeRecordQuery recordOf);

// Whether the dialogs may open without a selection (an undo file of this run is there).
bool RenameUndoReady();
bool PropUndoReady();

}  // namespace orv::batch::gui
