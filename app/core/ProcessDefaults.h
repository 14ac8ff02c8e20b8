// Process-wide start values that Orvix sets once, before the main frame exists: the locale's
// number characters, the file-type group names, the content search's connectors, the find
// form's last criteria, start options, split-frame layouts and the list sort.
//
// The values live in one ProcessDefaults object that the application owns and passes to whoever
// needs them (the find form, the split frames, the option pages), not in globals.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace plat {
class Profile;
}

namespace orv::app {

// Orientation and the opening and restore sizes of a two-pane split frame.
struct SplitLayout {
    int orientation = 0;
    int sizeX = 0, sizeY = 0;    // "... size1 x", "... size1 y"
    int sizeX1 = 0, sizeY1 = 0;  // "... size1 x1", "... size1 y1"
};

// The separators of the user's locale as UTF-8 texts (some locales use U+202F, several bytes).
struct LocaleSeparators {
    std::string decimal = ".";
    std::string thousands = ",";
};

struct ProcessDefaults {
    LocaleSeparators separators;
    std::array<std::string, 6> fileTypeGroupNames;
    std::string andConnector;  // ` "and" `
    std::string orConnector;   // ` "or" `

    // The find form's last criteria.
    std::string findFileName = "*.*";
    std::string findFolder;  // the user's home folder by default
    int64_t findSize = 0;    // bytes
    int findSizeUnit = 0;
    std::time_t findDateFrom = 0;
    std::time_t findDateTo = 0;
    uint16_t findFlags = 4;  // only bits 0x4 and 0x8 survive a load

    int listWorkingFlag1 = 0;  // working flags of the lists and the folder tree
    int listWorkingFlag2 = 1;
    int folderMode = 0;  // "Frame"/"folder mode"

    // The start options of the options page, section "Options".
    int startPartial = 0;  // "Start Partial"
    int startC = 1;        // "Start C:"
    int reload = 0;        // "Reload"
    int lastProject = 0;   // "Last Project"
    int notifyChange = 0;  // "Notify Change"
    int autoReload = 0;    // "Auto Reload"
    int rememberPos = 0;   // "Remember Pos"
    int dragdropEdit = 1;  // "Dragdrop Edit"

    int archiveWorkingValue1 = 0;
    int archiveWorkingValue2 = 0;
    SplitLayout htmlSplitLayout{1};
    SplitLayout resSplitLayout;
    uint16_t listSort = 0;  // "Default"/"sort"
    int listWorkingValue1 = 0;
    int listWorkingValue2 = 1;
    // The network folder's display name (set at start-up from the desktop's shell).
    std::string networkFolderName;
};

// Reads everything from the profile with the defaults above. `now` stamps both ends of the find
// form's date range; `home` is the default search folder.
//
// The seven start options are read back from "Options" with the defaults they had. The options
// page writes them there; never reading them would throw away the user's choice at every start.
ProcessDefaults InitProcessDefaults(const plat::Profile& profile, const LocaleSeparators& separators, std::time_t now,
                                    const std::filesystem::path& home);

}  // namespace orv::app
