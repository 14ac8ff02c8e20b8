// Which kind of drive a path lies on: a removable medium (a USB stick, a memory card, a floppy)
// or a fixed disk; how much may still be written on the medium; and formatting it. Spanned ZIP
// sets are written to removable media only, one volume a medium, the user changing media
// between volumes.
//
// The system's answers come from the mount table (GIO's unix mounts) and the kernel's facts on
// the block device below the mount: the "removable" flag, or a device on a USB or memory-card
// bus, as the desktop's volume monitor decides. Formatting goes through the disk service
// (UDisks2), which asks the user's authority (polkit); where there is none, or it refuses, the
// reason comes back and nothing is touched. Tests install their own layer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace plat {

struct RemovableMedium {
    std::filesystem::path root;  // where the medium is mounted
    std::string device;          // the block device ("/dev/sdb1"; empty when unknown)
};

class DriveTypes {
public:
    virtual ~DriveTypes() = default;
    // The removable medium that `path` (or its nearest existing folder) lies on; nullopt for a
    // fixed disk, a network share or a path on no mounted medium.
    virtual std::optional<RemovableMedium> RemovableMediumOf(const std::filesystem::path& path) = 0;
    // Bytes a new file may still take on the medium mounted at `root`; nullopt when unknown.
    virtual std::optional<uint64_t> FreeBytes(const std::filesystem::path& root) = 0;
    // Formats the medium mounted at `root` and mounts it there again (empty). False, with the
    // reason in `why`, when the user may not or it failed: its files are then as they were.
    virtual bool Format(const RemovableMedium& medium, std::string& why) = 0;
};

// The installed layer: the system's until a test installs its own. Thread-safe.
DriveTypes& GetDriveTypes();
// Installs a layer; nullptr puts the system's back. The caller keeps it alive while installed.
void SetDriveTypes(DriveTypes* layer);

// The system's layer (what GetDriveTypes() answers when none is installed).
DriveTypes& SystemDriveTypes();

}  // namespace plat
