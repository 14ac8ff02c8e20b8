// What the Properties window of a list item shows: name, kind, place, size, times, owner,
// permissions and link target, read without following the item if it is a link. A folder's
// size is counted separately (on a worker), never following links nor leaving its file system.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

struct ItemProperties {
    std::string name;
    std::string kind;        // the content type's description ("Folder", "PNG image", ...)
    std::string place;       // the folder that holds it
    std::string linkTarget;  // a link's target as stored; empty for other items
    std::string owner, group;
    std::string permissions;  // "drwxr-xr-x"
    uint64_t size = 0;
    bool isFolder = false;
    int64_t modified = 0, accessed = 0, changed = 0;  // UTC seconds
};

// nullopt when the item cannot be read.
std::optional<ItemProperties> ReadItemProperties(const std::string& path);

// "drwxr-xr-x" for a mode (with s, S, t and T as ls shows them).
std::string PermissionText(mode_t mode);

struct FolderTally {
    uint64_t bytes = 0, files = 0, folders = 0;
};
// Counts what a folder holds; stops (with what it has) when `stop` becomes true.
FolderTally CountFolder(const std::string& path, const std::atomic<bool>& stop);

// Several items in one Properties window: how many of them exist, how many of those are files
// and folders (links and other non-folders count as files), and the folder that holds them all
// (empty when they lie in several folders).
struct ItemsSummary {
    uint64_t items = 0, files = 0, folders = 0;
    std::string place;
};
ItemsSummary SummarizeItems(const std::vector<std::string>& paths);
// Counts the items and everything their folders hold (as CountFolder does for one folder):
// files and their bytes, and folders, the items themselves included.
FolderTally CountItems(const std::vector<std::string>& paths, const std::atomic<bool>& stop);

}  // namespace orv
