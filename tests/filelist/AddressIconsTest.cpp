// The address box's icons by text, data and the mount table alone.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "filelist/AddressIcons.h"

using namespace orv;

TEST(AddressIcons, ByTextDataAndMountWithoutReadingTheItem) {
    // A made-up mount table: "/" local, a USB stick, an NFS share and a second local disk.
    const std::map<std::string, AddressMount> mounts = {
        {"/", {"/", false, false}},
        {"/media/u/STICK", {"/media/u/STICK", true, false}},
        {"/net/share", {"/net/share", false, true}},
        {"/data", {"/data", false, false}},
    };
    std::vector<std::string> asked;
    auto mountOf = [&](const std::string& path) -> std::optional<AddressMount> {
        asked.push_back(path);
        std::optional<AddressMount> best;
        for (const auto& [point, m] : mounts)
            if (point == "/" || path == point || path.starts_with(point + "/"))
                if (!best || point.size() > best->mountPoint.size()) best = m;
        return best;
    };
    struct Row {
        HistoryComboItem item;
        AddressIcon icon;
    };
    const Row rows[] = {
        {{"2 Folder(s)", "file:///a|file:///b|"}, AddressIcon::kFolder},
        {{"Trash", "trash:///"}, AddressIcon::kTrash},
        {{"Computer", "computer:///"}, AddressIcon::kComputer},
        {{"Desktop", ""}, AddressIcon::kDesktop},
        {{"Home", ""}, AddressIcon::kHome},
        {{"photos on host", "sftp://host/photos"}, AddressIcon::kRemote},
        {{"Search Results", ""}, AddressIcon::kFolder},
        {{"/home/u", ""}, AddressIcon::kHome},
        {{"/data", ""}, AddressIcon::kDrive},
        {{"/data/Photos", ""}, AddressIcon::kFolder},
        {{"/media/u/STICK", ""}, AddressIcon::kFolder},  // removable: the plain folder, even its root
        {{"/media/u/STICK/DCIM", ""}, AddressIcon::kFolder},
        {{"/net/share/x", ""}, AddressIcon::kFolder},
        {{"/", ""}, AddressIcon::kFolder},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AddressItemIcon(r.item, "/home/u", mountOf), r.icon) << r.item.text << " " << r.item.data;
    // Only paths go to the mount table.
    for (const std::string& path : asked) EXPECT_EQ(path.front(), '/') << path;
    EXPECT_STREQ(AddressIconName(AddressIcon::kRemote), "folder-remote");
    EXPECT_STREQ(AddressIconName(AddressIcon::kFolder), "folder");
}
