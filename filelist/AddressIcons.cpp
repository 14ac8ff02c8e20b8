/*
 * Works out an address item's icon by a chain of tests in which the first match wins, so their
 * order decides. Text tests come first and return before the mount lookup, which is left for
 * absolute paths. The icon is then turned into a theme name by a separate switch.
 */
#include "filelist/AddressIcons.h"

#include <string_view>

namespace orv {

AddressIcon AddressItemIcon(const HistoryComboItem& item, const std::string& home,
                            const std::function<std::optional<AddressMount>(const std::string&)>& mountOf) {
    // The folder sources' entry: its data lists the folders, each followed by "|".
    if (item.data.find('|') != std::string::npos) return AddressIcon::kFolder;
    const std::string& target = item.data.empty() ? item.text : item.data;
    const std::string_view t(target);
    if (t.starts_with("trash:")) return AddressIcon::kTrash;
    if (t.starts_with("computer:")) return AddressIcon::kComputer;
    if (t.find("://") != std::string_view::npos && !t.starts_with("file://")) return AddressIcon::kRemote;
    if (t.empty() || t.front() != '/') {
        if (item.text == "Desktop") return AddressIcon::kDesktop;
        if (item.text == "Home") return AddressIcon::kHome;
        if (item.text == "Trash") return AddressIcon::kTrash;
        if (item.text == "Computer") return AddressIcon::kComputer;
        return AddressIcon::kFolder;
    }
    const std::optional<AddressMount> mount = mountOf ? mountOf(target) : std::nullopt;
    // Comes before the home test: a home folder on a network mount gets the plain folder.
    if (mount && (mount->removable || mount->network)) return AddressIcon::kFolder;
    if (target == home) return AddressIcon::kHome;
    // With a fixed disk mounted at /mnt/data, that path is a drive and /mnt/data/x a folder; "/"
    // stays a folder although it is a mount point.
    if (mount && target == mount->mountPoint && target != "/") return AddressIcon::kDrive;
    return AddressIcon::kFolder;
}

const char* AddressIconName(AddressIcon icon) {
    switch (icon) {
    case AddressIcon::kHome: return "user-home";
    case AddressIcon::kDesktop: return "user-desktop";
    case AddressIcon::kTrash: return "user-trash";
    case AddressIcon::kComputer: return "computer";
    case AddressIcon::kDrive: return "drive-harddisk";
    case AddressIcon::kRemote: return "folder-remote";
    case AddressIcon::kFolder: break;
    }
    return "folder";
}

}  // namespace orv
