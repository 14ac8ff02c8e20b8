/*
 * Builds the groups of the file-type menu from parallel lists of titles and names, giving each
 * item its command id.
 */
#include "app/core/FileTypeMenu.h"

#include <algorithm>

#include "app/core/FrameCommands.h"

namespace orv::app {

std::vector<FileTypeMenuGroup> BuildFileTypeMenuModel(std::span<const std::string> titles,
                                                      std::span<const std::vector<std::string>> names) {
    constexpr size_t kGroups = 6;
    std::vector<FileTypeMenuGroup> groups;
    // Stopping at the shorter list keeps both indexes valid.
    const size_t n = std::min({titles.size(), names.size(), kGroups});
    for (size_t i = 0; i < n; ++i) {
        FileTypeMenuGroup g;
        g.title = titles[i];
        // Names beyond the group's block are left out; item 3 of group 2 gets 45904 + 160 + 3 =
        // 46067.
        const size_t count = std::min(names[i].size(), static_cast<size_t>(cmd::kFileTypeCommandsPerGroup));
        for (size_t j = 0; j < count; ++j)
            g.items.push_back({cmd::kFirstFileTypeCommand + cmd::kFileTypeCommandsPerGroup * static_cast<int>(i) +
                                   static_cast<int>(j),
                               names[i][j]});
        groups.push_back(std::move(g));
    }
    return groups;
}

}  // namespace orv::app
