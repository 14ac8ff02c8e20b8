// The Burn wizard: Welcome (the disc name), Options (drive, speed, UDF bridge, verify) and
// Status (the run), over the selection of a file list.
#pragma once

#include <filesystem>
#include <vector>

class wxWindow;

namespace plat {
class Profile;
}

namespace orv::output::gui {

// Runs the wizard modally over the paths; false when there is nothing to burn.
bool RunBurnWizard(wxWindow* parent, plat::Profile& profile, const std::vector<std::filesystem::path>& paths);

// Tests: the time between two looks for the disc (0: the program's own, 6 seconds).
void SetBurnMediumWaitForTest(int ms);

}  // namespace orv::output::gui
