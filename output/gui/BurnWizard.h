// The Burn wizard: Welcome (the disc name), Options (drive, speed, UDF bridge, verify) and
// Status (the run), over the selection of a file list.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

class wxWindow;
class wxWizard;

namespace plat {
class Profile;
}

namespace orv::output::gui {

// Runs the wizard modally over the paths; false when there is nothing to burn. `onShown`, when
// set, is called with the wizard once it is up (tests).
bool RunBurnWizard(wxWindow* parent, plat::Profile& profile, const std::vector<std::filesystem::path>& paths,
                   const std::function<void(wxWizard*)>& onShown = {});

}  // namespace orv::output::gui
