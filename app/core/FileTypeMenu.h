// The "open as" file-type menu: one popup per opening-filter group, item j of group i numbered
// 45904 + 80 * i + j. A group holds at most 80 items here, so that no id runs into the next
// group's block (the command maps back to a file type by its block).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv::app {

struct FileTypeMenuItem {
    int command;
    std::string text;
};
struct FileTypeMenuGroup {
    std::string title;
    std::vector<FileTypeMenuItem> items;
};

// `titles` and `names` per group (at most six groups are used).
std::vector<FileTypeMenuGroup> BuildFileTypeMenuModel(std::span<const std::string> titles,
                                                      std::span<const std::vector<std::string>> names);

}  // namespace orv::app
