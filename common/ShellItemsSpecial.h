#pragma once
// Special folders, drives and icon indexes. Drives are mounted file systems: a "drive name" is the
// Computer folder's display name of a mount ("label (/mount/point)"), and the drive of a path is
// the mount that holds it.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ShellItems.h"

namespace orv {

enum class DriveKind { kNone, kRemovable, kFixed, kRemote, kCdRom, kRamDisk };

// The network folder's name: "Network Neighborhood", or the display name GIO gives
// "network:///" when a desktop service serves it. The program keeps it from start-up on.
std::string InitNetworkFolderName();

int GetDesktopDirectoryPath(const ShellNamespace& ns, std::string& out);
int GetDesktopDisplayName(std::string& out);
int GetMyDocumentsPath(std::string& out);
int GetMyDocumentsDisplayName(std::string& out);
// Desktop name, "\", documents name: the way the folder tree shows the documents folder.
std::string GetMyDocumentsTreePath();
int GetMyComputerDisplayName(std::string& out);
// 1 when the folder is a freedesktop trash folder (holding files/ and info/) or the files/
// folder of one.
int IsRecycleBinFolder(std::string_view folderPath);

// The kind of the mounted file system that holds a path.
DriveKind GetDriveKindOfPath(const std::string& path);
// Free bytes of the drive named "label (/mount)" (or a path); fixed and removable drives only.
int GetDriveFreeSpaceByName(std::string_view name, uint64_t& freeBytes);
int GetDriveFreeSpaceByPidl(const ShellNamespace& ns, const ShellId& absolute, uint64_t& freeBytes);
int GetDriveCapacityByPidl(const ShellNamespace& ns, const ShellId& absolute, uint64_t& totalBytes);
// The drive's type text (Local Disk, Removable Disk, ...); "System Folder" for items without a
// file-system path. 0 when the type has no text.
int GetDriveTypeText(const ShellNamespace& ns, const ShellId& absolute, std::string& out);
int IsRemovableOrCdPath(std::string_view path);

// Icon indexes of the system icon map (0 on failure); by-name versions never touch the disk.
int GetSmallIconIndexByAttributes(std::string_view name, uint16_t fileAttributes);
int GetOpenSmallIconIndexByAttributes(std::string_view name, uint16_t fileAttributes);
int GetSmallIconIndex(std::string_view existingPath);
int GetOpenSmallIconIndex(std::string_view existingPath);
int GetShellIconIndex(const ShellNamespace& ns, const ShellId& absolute);

}  // namespace orv
