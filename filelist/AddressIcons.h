#pragma once
// The icon of an address box item, worked out from its text and data alone: no item is read
// from the disk (a removable or network folder would wake its drive or wait on its server).
#include <functional>
#include <optional>
#include <string>

#include "filelist/HistoryComboList.h"

namespace orv {

enum class AddressIcon { kFolder, kHome, kDesktop, kTrash, kComputer, kDrive, kRemote };

// What the mount table says of the file system holding a path.
struct AddressMount {
    std::string mountPoint;
    bool removable = false;  // removable or optical media
    bool network = false;    // a network file system
};

// 1. a list of folder sources: a folder; 2. a root's name (Desktop, Home, Trash, Computer) or a
// URI (trash:, computer:, other locations: a remote folder); 3. a path on removable or network
// media: a folder; 4. the home folder, a mount point (a drive), else a folder.
AddressIcon AddressItemIcon(const HistoryComboItem& item, const std::string& home,
                            const std::function<std::optional<AddressMount>(const std::string& path)>& mountOf);
// The icon theme's name of an address icon.
const char* AddressIconName(AddressIcon icon);

}  // namespace orv
