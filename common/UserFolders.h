// Where the program keeps its own files.
//
//   program folder      the running program's folder, with its trailing "/" (read only)
//   user data folder    "Orvella" in the user's documents folder (xdg-user-dirs), else in the
//                       home folder; never the program folder, which is read-only when installed
//   its subfolders      Lists, Log, Color Tables, Optimize Scripts, Download, Levels Files:
//                       made (with the user data folder) when asked for; a folder that cannot
//                       be made is returned all the same, and the caller's file access fails
//                       with its own message
//   program temp folder the private per-process folder of TempFolder.h
#pragma once

#include <filesystem>

namespace orv {

// The folder of the running program, ending in "/": $ORVELLA_PROGRAM_DIR when it is set to an
// absolute path (tests, and a build tree's tools), else the folder of /proc/self/exe.
std::filesystem::path GetModuleFolder();

// The user data folder for a documents folder and a home folder (the lookup without the
// environment): documents/Orvella, or home/Orvella when `documents` is empty.
std::filesystem::path UserDataFolderFor(const std::filesystem::path& documents, const std::filesystem::path& home);
// The user data folder of this user (not created).
std::filesystem::path GetUserDataFolder();

// The subfolders of the user data folder, created first (no trailing "/").
std::filesystem::path GetListsFolder();
std::filesystem::path GetLogFolder();
std::filesystem::path GetColorTablesFolder();
std::filesystem::path GetOptimizeScriptsFolder();
std::filesystem::path GetDownloadFolder();
std::filesystem::path GetLevelsFilesFolder();
// Where GetDownloadFolder is, without making it: the default of the download setting, made
// only when something is downloaded there.
std::filesystem::path DownloadFolderPath();

// The program's private temporary folder (mode 0700, made on first use); empty when it cannot
// be made.
std::filesystem::path GetProgramTempFolder();

// Special folders by their classic numbers, as far as the desktop has them:
//   0, 16 desktop          2, 11 start menu (the user's application launchers)
//   5 documents            7 autostart      13 music   14 videos   39 pictures
//   26 settings (XDG config home)   28 local data (XDG data home)   40 home
// 1 and the folder in `out`; 0 (out cleared) for other numbers or a folder the desktop does
// not have.
int GetSpecialFolderPath(int csidl, std::filesystem::path& out);

// The folder of the user's application launchers ($XDG_DATA_HOME/applications), made when
// missing. 1 and the folder, or 0 when it cannot be had.
int GetStartMenuFolder(std::filesystem::path& out);
// The user's desktop folder. 1 and the folder, or 0 when the user has none.
int GetDesktopShortcutFolder(std::filesystem::path& out);

}  // namespace orv
