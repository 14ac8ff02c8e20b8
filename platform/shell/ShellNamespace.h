#pragma once
// The namespace from the desktop down: Desktop (Home, Computer, Trash, then the entries of the
// XDG desktop folder), Computer (mount points, "/" first), Trash (the freedesktop trash folders,
// read directly: no trash service needed), and other URIs through GIO.
#include <memory>
#include <string>
#include <vector>

#include "platform/shell/ShellFolder.h"

namespace plat::shell {

struct NamespaceRoots {
    std::string home;                    // $HOME
    std::string desktopDir;              // XDG desktop folder (may equal home)
    std::vector<std::string> trashDirs;  // "<dir>" holding files/ and info/
};

// The roots of this user: $HOME, the XDG desktop folder, $XDG_DATA_HOME/Trash and the
// .Trash/$uid or .Trash-$uid folders of the mounted file systems.
NamespaceRoots DefaultRoots();

struct MountEntry {
    std::string mountPoint;
    std::string fsType;
    std::string source;
    std::string device;  // "major:minor"
};
// The mounted file systems of /proc/self/mountinfo (escapes decoded), in table order.
std::vector<MountEntry> ReadMounts();
// The mount that holds a path (longest mount point that is a prefix); nullopt when none.
std::optional<MountEntry> MountOfPath(const std::string& path);

class ShellNamespace {
public:
    explicit ShellNamespace(NamespaceRoots roots);
    const NamespaceRoots& Roots() const { return roots_; }

    std::shared_ptr<ShellFolder> Desktop() const;
    // The folder an absolute id names; null when it is not a folder or cannot be reached.
    std::shared_ptr<ShellFolder> Bind(const ShellId& absolute) const;
    // Parses a path or URI from the desktop: "computer:///", "trash:///", file:// and other
    // URIs, absolute paths (below the home folder they go through Home, else Computer and "/").
    // nullopt when the item does not exist.
    std::optional<ShellId> Parse(std::string_view pathOrUri) const;
    // The file-system path of an absolute id ("" when it has none).
    std::string PathOf(const ShellId& absolute) const;
    // The display name of an absolute id (the desktop's own name for the empty list).
    std::optional<std::string> DisplayNameOf(const ShellId& absolute, NameKind kind) const;
    // Binds the parent of an absolute id and hands out the last item (the desktop for a one-item
    // list); null folder when the parent cannot be bound.
    std::shared_ptr<ShellFolder> BindParent(const ShellId& absolute, ShellId& lastItem) const;

private:
    NamespaceRoots roots_;
};

// Display names of the special roots.
inline constexpr const char* kHomeName = "Home";
inline constexpr const char* kComputerName = "Computer";
inline constexpr const char* kTrashName = "Trash";
inline constexpr const char* kDesktopName = "Desktop";

std::shared_ptr<ShellFolder> MakeGioFolder(const std::string& uri, ShellId absolute);

}  // namespace plat::shell
