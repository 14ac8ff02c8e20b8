/*
 * Finds two kinds of folder on disk and reports 1 or 0. One function creates its folder when
 * missing and leaves the path in the shared state, the other collects existing folders into the
 * caller's vector.
 */
#include "app/core/SpecialFolders.h"

#include <cstdlib>
#include <string_view>

#include "common/AppSharedState.h"
#include "common/UserFolders.h"

namespace orv::app {

int GetSendToFolderPath(AppSharedState& state) {
    const std::filesystem::path folder = orv::GetUserDataFolder() / "SendTo";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // This test decides, not the error of the creation; on 0 scratchPath keeps its old value.
    if (!std::filesystem::is_directory(folder, ec)) return 0;
    state.scratchPath = folder;
    return 1;
}

int GetProgramFilesDir(std::vector<std::filesystem::path>& out) {
    out.clear();
    const char* env = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = env && *env ? env : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        // Without the npos case, npos + 1 would wrap to 0 and the last entry would be scanned
        // forever.
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        // Relative entries are not folders of the data path (the specification ignores them).
        if (dir.empty() || dir.front() != '/') continue;
        const std::filesystem::path apps = std::filesystem::path(dir) / "applications";
        std::error_code ec;
        if (std::filesystem::is_directory(apps, ec)) out.push_back(apps);
    }
    return out.empty() ? 0 : 1;
}

}  // namespace orv::app
