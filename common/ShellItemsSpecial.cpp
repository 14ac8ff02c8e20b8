/*
 * Answers questions about places with a special role: the desktop, documents, network and trash
 * folders, and mounted drives. Drive questions begin with a path, taken from an id or from a drive
 * label, and reduce its mount to a DriveKind. That kind decides whether statvfs is asked and which
 * text is shown. Icon questions reduce a path or id to a name and a directory flag, with fixed
 * icons for the special places. The functions here keep no state of their own between calls.
 */
#include "common/ShellItemsSpecial.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <fstream>

#include "common/NameHelpers.h"
#include "common/ResourceText.h"
#include "platform/paths/XdgDirs.h"
#include "platform/shell/ContentTypes.h"

namespace orv {

using namespace plat::shell;

namespace {
constexpr unsigned kDesktopText = 65495;
constexpr unsigned kNetworkText = 27, kCdRomText = 35, kRemovableText = 54, kFixedText = 91, kRamDiskText = 95,
                   kSystemFolderText = 141;

// A path that is missing or cannot be examined counts as no directory; a link to a directory
// counts as one.
bool IsDir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// /sys/class/block/<dev>/removable, for the partition's own device or its disk.
bool IsRemovableDevice(const std::string& source) {
    // Mount sources that are not device nodes, such as "tmpfs", have no block device to look up.
    if (source.rfind("/dev/", 0) != 0) return false;
    std::string dev = std::string(GetFileNamePart(source));
    // The first round tries the name as mounted, the second the name with its partition suffix cut
    // off. If neither has a readable file, the device counts as not removable.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::ifstream in("/sys/class/block/" + dev + "/removable");
        char c = 0;
        if (in >> c) return c == '1';
        // A partition has no "removable" file: try the disk (sdb1 -> sdb, mmcblk0p1 -> mmcblk0).
        while (!dev.empty() && dev.back() >= '0' && dev.back() <= '9') dev.pop_back();
        if (!dev.empty() && dev.back() == 'p') dev.pop_back();
    }
    return false;
}

// The file system type is tested first, so a disc in a removable drive is still kCdRom, and sysfs
// is read just for types that do not settle the question.
DriveKind KindOf(const MountEntry& m) {
    const std::string& t = m.fsType;
    if (t == "iso9660" || t == "udf") return DriveKind::kCdRom;
    if (t == "nfs" || t == "nfs4" || t == "cifs" || t == "smb3" || t == "fuse.sshfs" || t == "9p")
        return DriveKind::kRemote;
    if (t == "tmpfs" || t == "ramfs") return DriveKind::kRamDisk;
    if (IsRemovableDevice(m.source)) return DriveKind::kRemovable;
    return DriveKind::kFixed;
}

// The mount path inside "label (/path)", or the text itself when it is a path.
std::string PathOfDriveName(std::string_view name) {
    if (!name.empty() && name[0] == '/') return std::string(name);
    const size_t open = name.rfind(" (");
    if (open == std::string_view::npos || name.back() != ')') return {};
    // Cuts off the " (" in front and the ")" behind. In "Data (/mnt/data)", 16 characters long,
    // the bracket is found at 4, so 9 characters are taken from position 6: "/mnt/data".
    return std::string(name.substr(open + 2, name.size() - open - 3));
}

int FreeSpace(const std::string& path, bool removableToo, uint64_t& out) {
    const DriveKind kind = GetDriveKindOfPath(path);
    // Kinds that are not wanted leave before statvfs, so a remote mount is not queried and `out`
    // stays as it was.
    if (!(kind == DriveKind::kFixed || (removableToo && kind == DriveKind::kRemovable))) return 0;
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return 0;
    // Widened before multiplying, so the product is computed in 64 bits. f_bfree includes the
    // blocks reserved for the superuser, so an ordinary user may be able to write less.
    out = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
    return 1;
}
}  // namespace

std::string InitNetworkFolderName() {
    // Stays in use when the query fails or returns an empty display name.
    std::string name = "Network Neighborhood";
    GFile* network = g_file_new_for_uri("network:///");
    if (GFileInfo* info = g_file_query_info(network, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME, G_FILE_QUERY_INFO_NONE,
                                            nullptr, nullptr)) {
        // The display name belongs to `info`, so it must be copied before the unref below.
        if (const char* shown = g_file_info_get_display_name(info); shown && *shown) name = shown;
        g_object_unref(info);
    }
    g_object_unref(network);
    return name;
}

int GetDesktopDirectoryPath(const ShellNamespace& ns, std::string& out) {
    if (ns.Roots().desktopDir.empty()) return 0;
    out = ns.Roots().desktopDir;
    return 1;
}

// `out` is overwritten even when the result is 0; it is then empty.
int GetDesktopDisplayName(std::string& out) {
    out = LoadResourceText(kDesktopText);
    return out.empty() ? 0 : 1;
}

// Falls back to the home folder when there is no documents folder, so the display name and tree
// path built on this then name the home folder.
int GetMyDocumentsPath(std::string& out) {
    std::string docs = plat::DocumentsFolder().string();
    if (docs.empty()) docs = plat::HomeFolder().string();
    if (docs.empty()) return 0;
    out = docs;
    return 1;
}

int GetMyDocumentsDisplayName(std::string& out) {
    std::string path;
    if (!GetMyDocumentsPath(path)) return 0;
    out = DisplayFileName(GetFileNamePart(StripTrailingSlash(path)));
    return 1;
}

std::string GetMyDocumentsTreePath() {
    std::string desktop, docs;
    if (!GetDesktopDisplayName(desktop) || !GetMyDocumentsDisplayName(docs) || docs.empty()) return {};
    // Both names are escaped before joining, so the backslash between them is the one separator.
    return EscapeTreeText(desktop) + "\\" + EscapeTreeText(docs);
}

int GetMyComputerDisplayName(std::string& out) {
    out = kComputerName;
    return 1;
}

int IsRecycleBinFolder(std::string_view folderPath) {
    std::string path = StripTrailingSlash(folderPath);
    if (GetFileNamePart(path) == "files") {
        const std::string parent = GetParentFolder(path);
        // Accepts the inner "files" folder as well: "Trash/files" is judged as "Trash" once an
        // "info" folder is found beside it. Without that sibling, the path is judged as given.
        if (IsDir(parent + "/info")) path = parent;
    }
    if (!IsDir(path + "/files") || !IsDir(path + "/info")) return 0;
    const std::string_view name = GetFileNamePart(path);
    // Copied into a string because the view would point into the temporary parent path; `name` can
    // remain a view since `path` outlives it.
    const std::string parentName(GetFileNamePart(GetParentFolder(path)));
    // The last test covers a folder inside ".Trash", such as ".Trash/1000", whose own name says
    // nothing about trash.
    return name == "Trash" || name.rfind(".Trash-", 0) == 0 || parentName == ".Trash" ? 1 : 0;
}

DriveKind GetDriveKindOfPath(const std::string& path) {
    auto mount = MountOfPath(path);
    return mount ? KindOf(*mount) : DriveKind::kNone;
}

// Includes removable drives, whereas the lookup by id below answers for fixed drives alone.
int GetDriveFreeSpaceByName(std::string_view name, uint64_t& freeBytes) {
    const std::string path = PathOfDriveName(name);
    if (path.empty()) return 0;
    return FreeSpace(path, true, freeBytes);
}

int GetDriveFreeSpaceByPidl(const ShellNamespace& ns, const ShellId& absolute, uint64_t& freeBytes) {
    const std::string path = ns.PathOf(absolute);
    return path.empty() ? 0 : FreeSpace(path, false, freeBytes);
}

int GetDriveCapacityByPidl(const ShellNamespace& ns, const ShellId& absolute, uint64_t& totalBytes) {
    const std::string path = ns.PathOf(absolute);
    if (path.empty() || GetDriveKindOfPath(path) != DriveKind::kFixed) return 0;
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return 0;
    totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    return 1;
}

int GetDriveTypeText(const ShellNamespace& ns, const ShellId& absolute, std::string& out) {
    const std::string path = ns.PathOf(absolute);
    // An item without a file system path has no mount to classify, so it gets the system folder
    // text and counts as a success.
    if (path.empty()) {
        out = LoadResourceText(kSystemFolderText);
        return 1;
    }
    unsigned id = 0;
    switch (GetDriveKindOfPath(path)) {
    case DriveKind::kRemovable: id = kRemovableText; break;
    case DriveKind::kFixed: id = kFixedText; break;
    case DriveKind::kRemote: id = kNetworkText; break;
    case DriveKind::kCdRom: id = kCdRomText; break;
    case DriveKind::kRamDisk: id = kRamDiskText; break;
    case DriveKind::kNone: out.clear(); return 0;
    }
    out = LoadResourceText(id);
    return 1;
}

int IsRemovableOrCdPath(std::string_view path) {
    // Turns away URIs and relative names before the mount lookup.
    if (path.empty() || path[0] != '/') return 0;
    const DriveKind k = GetDriveKindOfPath(std::string(path));
    return k == DriveKind::kRemovable || k == DriveKind::kCdRom ? 1 : 0;
}

// Works from the name and the directory bit without touching the disk here, so the item need not
// exist.
int GetSmallIconIndexByAttributes(std::string_view name, uint16_t fileAttributes) {
    return IconIndexForName(GetFileNamePart(name), (fileAttributes & kFileDirectory) != 0);
}

int GetOpenSmallIconIndexByAttributes(std::string_view name, uint16_t fileAttributes) {
    if (fileAttributes & kFileDirectory) return SystemIconIndexes().IndexOf("folder-open");
    return GetSmallIconIndexByAttributes(name, fileAttributes);
}

int GetSmallIconIndex(std::string_view existingPath) {
    struct stat st {};
    // Copied into a string because stat needs a terminated path. A missing file gives index 0.
    if (::stat(std::string(existingPath).c_str(), &st) != 0) return 0;
    return GetSmallIconIndexByAttributes(existingPath, S_ISDIR(st.st_mode) ? kFileDirectory : kFileNormal);
}

int GetOpenSmallIconIndex(std::string_view existingPath) {
    struct stat st {};
    if (::stat(std::string(existingPath).c_str(), &st) != 0) return 0;
    return GetOpenSmallIconIndexByAttributes(existingPath, S_ISDIR(st.st_mode) ? kFileDirectory : kFileNormal);
}

int GetShellIconIndex(const ShellNamespace& ns, const ShellId& absolute) {
    if (absolute.IsDesktop()) return SystemIconIndexes().IndexOf("user-desktop");
    // The special kinds are looked for in one-item ids. A longer id is given kFsChild here so that
    // it falls through to the parent lookup below.
    switch (absolute.ItemCount() == 1 ? absolute.FirstKind() : ItemKind::kFsChild) {
    case ItemKind::kHome: return SystemIconIndexes().IndexOf("user-home");
    case ItemKind::kComputer: return SystemIconIndexes().IndexOf("computer");
    case ItemKind::kTrash: return SystemIconIndexes().IndexOf("user-trash");
    default: break;
    }
    ShellId last;
    auto parent = ns.BindParent(absolute, last);
    if (!parent) return 0;
    const bool folder = parent->GetAttributes(last, kAttrFolder) != 0;
    // Tested before the name, so a mount gets the drive icon and not one chosen from its identity.
    if (last.FirstKind() == ItemKind::kMount) return SystemIconIndexes().IndexOf("drive-harddisk");
    return IconIndexForName(last.LastIdentity(), folder);
}

}  // namespace orv
