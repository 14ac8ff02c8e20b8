// Which kind of drive a path lies on: a removable medium (a USB stick, a memory card, a floppy)
// or a fixed disk; how much may still be written on the medium; and formatting it. Spanned ZIP
// sets are written to removable media only, one volume a medium, the user changing media
// between volumes.
//
// The system's answers come from the mount table (GIO's unix mounts) and the kernel's facts on
// the block device below the mount: the "removable" flag, or a device on a USB or memory-card
// bus, as the desktop's volume monitor decides. A medium is known by its file system's UUID,
// wherever the desktop mounts it (each stick under its own label or UUID). Formatting goes
// through the disk service (UDisks2), which asks the user's authority (polkit); where there is
// none, or it refuses, the reason comes back and nothing is touched. Tests install their own
// layer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct RemovableMedium {
    std::filesystem::path root;  // where the medium is mounted
    std::string device;          // the block device ("/dev/sdb1"; empty when unknown)
    // The medium itself: its file system's UUID; the device and the mount path where it has none.
    std::string id;
};

class DriveTypes {
public:
    virtual ~DriveTypes() = default;
    // The removable medium that `path` (or its nearest existing folder) lies on; nullopt for a
    // fixed disk, a network share or a path on no mounted medium.
    virtual std::optional<RemovableMedium> RemovableMediumOf(const std::filesystem::path& path) = 0;
    // Every removable medium mounted now.
    virtual std::vector<RemovableMedium> RemovableMedia() = 0;
    // Bytes a new file may still take on the medium mounted at `root`; nullopt when unknown.
    virtual std::optional<uint64_t> FreeBytes(const std::filesystem::path& root) = 0;
    // Formats the medium and mounts it again (empty); `medium` then says where it is mounted now
    // and its new identity (a fresh file system has a new UUID, and may be mounted at a new
    // path). False, with the reason in `why`, when the user may not or it failed: its files are
    // then as they were.
    virtual bool Format(RemovableMedium& medium, std::string& why) = 0;
};

// The installed layer: the system's until a test installs its own. Thread-safe.
DriveTypes& GetDriveTypes();
// Installs a layer; nullptr puts the system's back. The caller keeps it alive while installed.
void SetDriveTypes(DriveTypes* layer);

// Every mounted file system with a block device below it, removable or not, each known by its
// medium (`id`); a layer that stands in for "removable" picks its own from these.
std::vector<RemovableMedium> MountedMedia();

// The system's layer (what GetDriveTypes() answers when none is installed).
DriveTypes& SystemDriveTypes();

}  // namespace plat
