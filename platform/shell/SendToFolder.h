#pragma once
// The Send To folder: a folder of the user's own in which application entries (".desktop" files
// of type Application) become programs that get the files, Link entries to folders and symbolic
// links to folders become folders the files are copied into, and real subfolders become submenus.
#include <cstdint>
#include <string>
#include <vector>

namespace plat::shell {

struct SendToEntry {
    enum class Kind : uint8_t { kApplication, kFolder, kSubmenu } kind = Kind::kApplication;
    std::string name;      // shown name (the entry's Name=, else the file name)
    std::string path;      // the entry's own path in the Send To folder
    std::string target;    // kFolder: the folder the files go into
    std::string iconName;  // themed icon name, or an icon file's path
    std::vector<SendToEntry> children;
};

inline constexpr int kSendToMaxDepth = 8;

// The entries of `folder`, sorted by name (case-insensitive, digits by value), dot-names and
// anything else left out; submenus are read down to `maxDepth` levels and never through a
// symbolic link (a link to a folder is a copy target, so a link to the Send To folder itself is
// only an entry). A broken desktop entry is left out.
std::vector<SendToEntry> ReadSendToFolder(const std::string& folder, int maxDepth = kSendToMaxDepth);

// The folder a Link entry's URL names (file URLs only); "" for anything else.
std::string LinkEntryFolder(const std::string& desktopFile);

}  // namespace plat::shell
