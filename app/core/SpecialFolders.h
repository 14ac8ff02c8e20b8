// The program's Send To folder and the folders where installed programs are found, as Linux
// has them: Send To is a folder of ".desktop" entries in the user data folder; the programs are
// the "applications" folders of the XDG data folders.
#pragma once

#include <filesystem>
#include <vector>

namespace orv {
struct AppSharedState;
}

namespace orv::app {

// The Send To folder ("SendTo" in the user data folder, made when missing) into the shared
// path buffer; 1, or 0 when it cannot be made.
int GetSendToFolderPath(orv::AppSharedState& state);
// The "applications" folders of $XDG_DATA_DIRS (default "/usr/local/share:/usr/share") that
// exist, in order; 1 when there is at least one, else 0.
int GetProgramFilesDir(std::vector<std::filesystem::path>& out);

}  // namespace orv::app
